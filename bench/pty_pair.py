#!/usr/bin/env python3
"""Runs two commands joined by a pseudo-terminal, as an exec: line joins them.

    pty_pair.py FAR_SHELL_COMMAND NEAR_ARG...

The far command runs through /bin/sh with the raw slave side as its standard
input and output; the near command gets the master side as both.  When both
have ended, one line goes to standard error:
    wall=SECONDS cpu=SECONDS status=NEAR_STATUS,FAR_STATUS
where cpu is the user + system time of both commands and all they waited for.
"""
import os
import resource
import sys
import time
import tty


def main() -> int:
    if len(sys.argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    far_command, near_argv = sys.argv[1], sys.argv[2:]
    master, slave = os.openpty()
    tty.setraw(slave)
    start = time.monotonic()
    far = os.fork()
    if far == 0:
        os.setsid()
        os.close(master)
        os.dup2(slave, 0)
        os.dup2(slave, 1)
        os.close(slave)
        os.execv("/bin/sh", ["sh", "-c", far_command])
    near = os.fork()
    if near == 0:
        os.close(slave)
        os.dup2(master, 0)
        os.dup2(master, 1)
        os.close(master)
        os.execvp(near_argv[0], near_argv)
    os.close(slave)
    os.close(master)
    _, near_status = os.waitpid(near, 0)
    _, far_status = os.waitpid(far, 0)
    wall = time.monotonic() - start
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    print(f"wall={wall:.3f} cpu={used.ru_utime + used.ru_stime:.3f} "
          f"status={os.waitstatus_to_exitcode(near_status)},{os.waitstatus_to_exitcode(far_status)}",
          file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
