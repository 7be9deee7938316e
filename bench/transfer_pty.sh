#!/usr/bin/env bash
# Two copies of tolvex moving one random file over a pseudo-terminal at full
# speed, beside sz/rz (lrzsz, installed here for this comparison only) moving
# the same file over the same kind of line.
#
#   bench/transfer_pty.sh [TOLVEX] [MEGABYTES]
#
# tolvex: the near copy sends, the far one is its exec: line's program and
#         receives, TIMER ON on both sides.  Each side runs under GNU time of
#         its own (the far side's ignores the hang-up the near one ends the
#         line with, so that it lives to report); the near side's figure
#         includes the far side it waited for, which is taken off.
# sz/rz:  pty_pair.py runs rz on the raw slave side of a pseudo-terminal and
#         sz on the master side, and reports the CPU of both together.
# Each received file is compared with the one sent.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/bench_common.sh"
bench_tolvex "${1:-}"
megabytes="${2:-8}"
bench_need_lrzsz
bench_need_gnu_time
bench_work
mkdir -p "$work/near" "$work/far-tolvex" "$work/far-rz"
head -c $((megabytes * 1024 * 1024)) /dev/urandom > "$work/near/big.bin"
bytes=$(stat -c %s "$work/near/big.bin")

# tolvex to tolvex.
(cd "$work/near" &&
 /usr/bin/time -f '%e %U %S' -o "$work/tolvex.time" \
   timeout 3600 "$tolvex" --com1="exec:cd $work/far-tolvex && trap '' HUP && exec /usr/bin/time -f '%e %U %S' -o $work/far.time $tolvex --com1=stdio set timer on,receive" \
   "set timer on,send big.bin" < /dev/null > "$work/tolvex.out")
read -r t_wall t_user t_sys < <(tail -n 1 "$work/tolvex.time")
read -r _ f_user f_sys < <(tail -n 1 "$work/far.time")
t_cpu=$(awk -v u="$t_user" -v s="$t_sys" 'BEGIN { printf "%.3f", u + s }')
t_far=$(awk -v u="$f_user" -v s="$f_sys" 'BEGIN { printf "%.3f", u + s }')
t_same=identical
cmp -s "$work/near/big.bin" "$work/far-tolvex/big.bin" || t_same=DIFFERENT

# sz to rz.
bench_sz_to_rz

echo "moving $bytes random bytes over a pseudo-terminal, both sides on this machine"
awk -v b="$bytes" -v tw="$t_wall" -v tc="$t_cpu" -v tf="$t_far" -v rw="$r_wall" -v rc="$r_cpu" \
    -v ts="$t_same" -v rs="$r_same" 'BEGIN {
    mb = b / 1048576;
    printf "  %-14s %12s %10s %12s %12s %12s  %s\n", "", "bytes/s", "seconds", "CPU s/MB", "near", "far", "file";
    printf "  %-14s %12.0f %10.2f %12.3f %12.3f %12.3f  %s\n", "tolvex-tolvex", b / tw, tw, tc / mb, (tc - tf) / mb, tf / mb, ts;
    printf "  %-14s %12.0f %10.2f %12.3f %12s %12s  %s\n", "sz-rz", b / rw, rw, rc / mb, "", "", rs;
    printf "  tolvex / sz-rz: bytes/s %.4g, CPU per MB %.4g\n", (b / tw) / (b / rw), (tc / mb) / (rc / mb) }'
[ "$t_same" = identical ] && [ "$r_same" = identical ]
