#!/usr/bin/env bash
# Builds and runs the benchmarks, each measured beside its reference in the
# same run: the emulator beside libvterm, the serial driver beside a plain
# read loop, CONNECT beside cat and beside tmux, transfers beside the raw line
# and beside sz/rz, batches of files beside sz, a terminal beside stream
# mode, the packet round trip beside a minimal stop-and-wait program, idle
# wake-ups, exit with a line beside without, paced transfers beside the
# protocol's own limit, and a long session through a server with both
# sides' memory sampled.
# libvterm (Debian's libvterm-dev) is installed here for the comparison
# only; nothing else in the project uses it.
#
#   bench/run.sh [MEGABYTES]
set -euo pipefail
cd "$(dirname "$0")/.."

need=()
pkg-config --exists vterm 2>/dev/null || need+=(libvterm-dev)
[ -e /usr/include/benchmark/benchmark.h ] || need+=(libbenchmark-dev)
command -v tmux > /dev/null || need+=(tmux)
if [ ${#need[@]} -gt 0 ]; then
  apt-get update -qq && apt-get install -y -qq "${need[@]}"
fi

generator=()
command -v ninja > /dev/null && generator=(-G Ninja)
cmake -S . -B build-bench "${generator[@]}" -DTOLVEX_BENCH=ON -DTOLVEX_TESTS=OFF > /dev/null
cmake --build build-bench --parallel

echo "== emulator beside libvterm"
./build-bench/tolvex_emulator_comparison
echo
echo "== the serial driver receiving over a pseudo-terminal, beside a plain read loop"
./build-bench/tolvex_serial_bench
echo
echo "== CONNECT receiving a large file; in tmux beside cat shown in tmux"
bench/connect_cpu.sh build-bench/tolvex "${1:-20}" stream
bench/connect_cpu.sh build-bench/tolvex "${1:-20}" tmux
echo
echo "== a file between two Programs in one process, beside the raw memory line"
./build-bench/tolvex_transfer_inprocess_bench 8
echo
echo "== a file between two copies over a pseudo-terminal, beside sz/rz"
bench/transfer_pty.sh build-bench/tolvex 8
echo
echo "== one packet and its acknowledgment, beside a minimal stop-and-wait program"
bench/round_trip.sh build-bench/tolvex 50000
echo
echo "== wake-ups while idle in each kind of wait"
bench/idle_wakeups.sh build-bench/tolvex 20
echo
echo "== start and EXIT with an exec: line, beside no line"
bench/exit_time.sh build-bench/tolvex 50
echo
echo "== XFER sz on an exec: line, beside sz and rz joined directly"
bench/xfer_pty.sh build-bench/tolvex 64
echo
echo "== send *.* of 100, 1000 and 3000 files of 1 KB, beside sz *"
bench/batch_send.sh build-bench/tolvex
echo
echo "== the near side's CPU for a GET drawn in a terminal, against stream mode"
bench/terminal_cpu.sh build-bench/tolvex 10 5
echo
echo "== paced 9600 baud transfers against the protocol's own limit"
bench/pace_efficiency.sh build-bench/tolvex 64
echo
echo "== a long session through a server (LONG_RUN_MB, default 64; 1024 for the README's figure)"
bench/long_run.sh build-bench/tolvex "${LONG_RUN_MB:-64}"
