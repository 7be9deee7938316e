#!/usr/bin/env bash
# Builds and runs the benchmarks: the emulator beside libvterm on the same
# bytes, and the CPU time of CONNECT while a host sends a large file.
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

cmake -S . -B build-bench -G Ninja -DTOLVEX_BENCH=ON -DTOLVEX_TESTS=OFF > /dev/null
cmake --build build-bench

echo "== emulator beside libvterm"
./build-bench/tolvex_emulator_comparison
echo
echo "== CONNECT receiving a large file"
bench/connect_cpu.sh build-bench/tolvex "${1:-20}" stream
bench/connect_cpu.sh build-bench/tolvex "${1:-20}" tmux
echo
echo "== a file between two copies over a pseudo-terminal, beside sz/rz"
bench/transfer_pty.sh build-bench/tolvex 8
echo; ./build-bench/tolvex_transfer_inprocess_bench 8
echo
echo "== paced 9600 baud transfers against the protocol's own limit"
bench/pace_efficiency.sh build-bench/tolvex 64
