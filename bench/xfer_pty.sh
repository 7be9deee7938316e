#!/usr/bin/env bash
# XFER sz on an exec: line with rz as the line's program, beside sz and rz
# joined by a pseudo-terminal without tolvex (pty_pair.py), moving the same
# random file: what handing the line over costs.
#
#   bench/xfer_pty.sh [TOLVEX] [MEGABYTES]
#
# GNU time reports the tolvex run with everything it waited for (sz, rz and
# the shell of the exec: line), pty_pair.py both sides of the reference.
# Each received file is compared with the one sent.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/bench_common.sh"
bench_tolvex "${1:-}"
megabytes="${2:-64}"
bench_need_lrzsz
bench_need_gnu_time
bench_work
mkdir -p "$work/near" "$work/far-xfer" "$work/far-rz"
head -c $((megabytes * 1024 * 1024)) /dev/urandom > "$work/near/big.bin"
bytes=$(stat -c %s "$work/near/big.bin")

(cd "$work/near" &&
 /usr/bin/time -f '%e %U %S' -o "$work/xfer.time" \
   timeout 3600 "$tolvex" --com1="exec:cd $work/far-xfer && exec rz -b -y -q" "xfer sz -b -q big.bin" \
   < /dev/null > "$work/xfer.out")
read -r x_wall x_user x_sys < <(tail -n 1 "$work/xfer.time")
x_cpu=$(awk -v u="$x_user" -v s="$x_sys" 'BEGIN { printf "%.3f", u + s }')
x_same=identical
cmp -s "$work/near/big.bin" "$work/far-xfer/big.bin" || x_same=DIFFERENT

bench_sz_to_rz

echo "moving $bytes random bytes with sz and rz over a pseudo-terminal"
awk -v b="$bytes" -v xw="$x_wall" -v xc="$x_cpu" -v rw="$r_wall" -v rc="$r_cpu" \
    -v xs="$x_same" -v rs="$r_same" 'BEGIN {
    mb = b / 1048576;
    printf "  %-14s %12s %10s %12s  %s\n", "", "bytes/s", "seconds", "CPU s/MB", "file";
    printf "  %-14s %12.0f %10.2f %12.3f  %s\n", "XFER sz", b / xw, xw, xc / mb, xs;
    printf "  %-14s %12.0f %10.2f %12.3f  %s\n", "sz-rz", b / rw, rw, rc / mb, rs;
    printf "  XFER / sz-rz: bytes/s %.4g, CPU per MB %.4g\n", (b / xw) / (b / rw), (xc / mb) / (rc / mb) }'
[ "$x_same" = identical ] && [ "$r_same" = identical ]
