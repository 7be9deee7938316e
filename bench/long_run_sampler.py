#!/usr/bin/env python3
"""Runs the near program of a long session and samples it and its far side.

    long_run_sampler.py --exe TOLVEX --bytes N --far-time FILE --watch DIR...
                        --samples FILE [--timeout S] [--margin-kb K] -- NEAR_ARG...

NEAR_ARG... is run with standard input from /dev/null and standard output
inherited.  The far program is the descendant of the near one whose
executable is TOLVEX (found through /proc/PID/task/*/children).  Once a
second both are sampled: VmRSS and VmHWM from /proc/PID/status and the
number of entries in /proc/PID/fd, with the bytes moved so far (the growth
of the regular files in the watched directories).  The samples go to
--samples as tab-separated lines.

When the near program has ended, a table goes to standard error: bytes
moved, wall time, bytes/s, CPU seconds per MB of each side (the far side's
from the "USER SYSTEM" line that /usr/bin/time wrote to --far-time, the
near side's from the near program's rusage less the far side's), and for
each side the RSS at the start of the transfer (the first sample after a
byte has moved), after the first tenth of the bytes, and at the end (its
last sample), the peak (VmHWM), and the descriptors at the start and the
end.  Exits 1 if a side's RSS at the end exceeds its RSS after the first
tenth by more than --margin-kb (default 1024), if a side has more
descriptors at the end than at the start, if the near program failed or
ran out of time, or if a sample is missing.
"""
import argparse
import os
import signal
import sys
import time

SAMPLE_SECONDS = 1.0
EXIT_POLL_SECONDS = 0.05


def parse_arguments() -> argparse.Namespace:
    parser = argparse.ArgumentParser(usage=__doc__)
    parser.add_argument("--exe", required=True)
    parser.add_argument("--bytes", type=int, required=True)
    parser.add_argument("--far-time", required=True)
    parser.add_argument("--watch", action="append", default=[])
    parser.add_argument("--samples", required=True)
    parser.add_argument("--timeout", type=float, default=7200.0)
    parser.add_argument("--margin-kb", type=int, default=1024)
    parser.add_argument("near", nargs=argparse.REMAINDER)
    arguments = parser.parse_args()
    if arguments.near and arguments.near[0] == "--":
        arguments.near = arguments.near[1:]
    if not arguments.near:
        parser.error("no near command")
    return arguments


def children(pid: int) -> list[int]:
    """The children of every thread of pid (empty once it has gone)."""
    found = []
    try:
        for task in os.listdir(f"/proc/{pid}/task"):
            with open(f"/proc/{pid}/task/{task}/children") as f:
                found.extend(int(p) for p in f.read().split())
    except OSError:
        pass
    return found


def find_far(near: int, exe: str) -> int | None:
    """The first descendant of near running exe, breadth first."""
    queue = children(near)
    while queue:
        pid = queue.pop(0)
        try:
            if os.path.realpath(f"/proc/{pid}/exe") == exe:
                return pid
        except OSError:
            pass
        queue.extend(children(pid))
    return None


def memory_and_descriptors(pid: int) -> tuple[int, int, int] | None:
    """(VmRSS kB, VmHWM kB, open descriptors), or None once pid has no memory."""
    try:
        values = {}
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                key, _, rest = line.partition(":")
                if key in ("VmRSS", "VmHWM"):
                    values[key] = int(rest.split()[0])
        descriptors = len(os.listdir(f"/proc/{pid}/fd"))
    except (OSError, ValueError):
        return None
    if len(values) != 2:
        return None  # a zombie: no memory left to measure
    return values["VmRSS"], values["VmHWM"], descriptors


def watched_bytes(directories: list[str]) -> int:
    total = 0
    for directory in directories:
        try:
            with os.scandir(directory) as entries:
                for entry in entries:
                    if entry.is_file(follow_symlinks=False):
                        total += entry.stat(follow_symlinks=False).st_size
        except OSError:
            pass
    return total


class Side:
    """The samples of one process: (moved, rss, hwm, descriptors) each."""

    def __init__(self, name: str) -> None:
        self.name = name
        self.samples: list[tuple[int, int, int, int]] = []

    def first(self, moved_at_least: int) -> tuple[int, int, int, int] | None:
        return next((s for s in self.samples if s[0] >= moved_at_least), None)

    def last(self) -> tuple[int, int, int, int] | None:
        return self.samples[-1] if self.samples else None


def run_and_sample(arguments, near_side: Side, far_side: Side, samples_file):
    """Runs the near program to its end; returns (status, wall, rusage, timed_out)."""
    baseline = watched_bytes(arguments.watch)
    start = time.monotonic()
    near = os.fork()
    if near == 0:
        devnull = os.open("/dev/null", os.O_RDONLY)
        os.dup2(devnull, 0)
        os.close(devnull)
        os.execvp(arguments.near[0], arguments.near)
    far = None
    next_sample = start
    timed_out = False
    samples_file.write("seconds\tmoved\tnear_rss\tnear_hwm\tnear_fds\tfar_rss\tfar_hwm\tfar_fds\n")
    while True:
        done, status, usage = os.wait4(near, os.WNOHANG)
        if done == near:
            return status, time.monotonic() - start, usage, timed_out
        now = time.monotonic()
        if now - start > arguments.timeout and not timed_out:
            timed_out = True
            os.kill(near, signal.SIGTERM)
        if now >= next_sample:
            next_sample += SAMPLE_SECONDS
            if far is None:
                far = find_far(near, arguments.exe)
            moved = watched_bytes(arguments.watch) - baseline
            row = [f"{now - start:.1f}", str(moved)]
            for side, pid in ((near_side, near), (far_side, far)):
                sample = memory_and_descriptors(pid) if pid else None
                if sample:
                    side.samples.append((moved, *sample))
                    row.extend(str(v) for v in sample)
                else:
                    row.extend("-" * 3)
            samples_file.write("\t".join(row) + "\n")
            samples_file.flush()
        time.sleep(EXIT_POLL_SECONDS)


def far_cpu_seconds(path: str) -> float | None:
    """The user + system seconds on the last line /usr/bin/time wrote."""
    try:
        with open(path) as f:
            user, system = f.read().split()[-2:]
        return float(user) + float(system)
    except (OSError, ValueError):
        return None


def main() -> int:
    arguments = parse_arguments()
    arguments.exe = os.path.realpath(arguments.exe)
    near_side, far_side = Side("near"), Side("far")
    with open(arguments.samples, "w") as samples_file:
        status, wall, usage, timed_out = run_and_sample(arguments, near_side, far_side,
                                                        samples_file)
    megabytes = arguments.bytes / 1048576
    both_cpu = usage.ru_utime + usage.ru_stime  # the near program and all it waited for
    far_cpu = far_cpu_seconds(arguments.far_time)
    problems = []
    if timed_out:
        problems.append(f"the near program ran out of time ({arguments.timeout:.0f} s)")
    elif not os.WIFEXITED(status) or os.WEXITSTATUS(status) != 0:
        problems.append(f"the near program ended with wait status {status}")
    if far_cpu is None:
        problems.append(f"no CPU time of the far side in {arguments.far_time}")

    def cpu_per_mb(seconds):
        return f"{seconds / megabytes:.4f}" if seconds is not None and megabytes else "-"

    rows = {"CPU s/MB": [cpu_per_mb(both_cpu - far_cpu if far_cpu is not None else None),
                         cpu_per_mb(far_cpu)]}
    labels = ("RSS start kB", "RSS after 1/10 kB", "RSS end kB", "RSS peak kB",
              "descriptors start", "descriptors end")
    for label in labels:
        rows[label] = []
    for side in (near_side, far_side):
        start, tenth, end = side.first(1), side.first(arguments.bytes // 10), side.last()
        if not (start and tenth and end):
            problems.append(f"{side.name}: too few samples (the transfer was too short to watch)")
            for label in labels:
                rows[label].append("-")
            continue
        peak = max(s[2] for s in side.samples)
        for label, value in zip(labels, (start[1], tenth[1], end[1], peak, start[3], end[3])):
            rows[label].append(str(value))
        if end[1] > tenth[1] + arguments.margin_kb:
            problems.append(f"{side.name}: RSS grew from {tenth[1]} kB after the first tenth "
                            f"to {end[1]} kB at the end")
        if end[3] > start[3]:
            problems.append(f"{side.name}: descriptors grew from {start[3]} to {end[3]}")

    out = sys.stderr
    print(f"  moved            {megabytes:12.2f} MB ({arguments.bytes} bytes)", file=out)
    print(f"  wall time        {wall:12.1f} s", file=out)
    print(f"  bytes/s          {arguments.bytes / wall:12.0f}", file=out)
    print(f"  {'':17}{'near':>12}{'far':>12}", file=out)
    for label, values in rows.items():
        print(f"  {label:17}" + "".join(f"{v:>12}" for v in values), file=out)
    for problem in problems:
        print(f"FAILED: {problem}", file=out)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
