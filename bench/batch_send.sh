#!/usr/bin/env bash
# `send *.*` of N files of 1 KB each between two copies over a pseudo-terminal,
# for N = 100, 1000 and 3000 (or the counts given), with `sz *` to rz over the
# same kind of line beside it: the time a file takes, and whether that time
# stays the same as the batch grows.
#
#   bench/batch_send.sh [TOLVEX] [N...]
#
# tolvex: the near copy sends, the far one (the exec: line's program, under
#         GNU time of its own, which ignores the hang-up so that it can
#         report) receives; both with TIMER ON. The near copy's
#         GNU time covers both, so near = all - far.
# sz/rz:  pty_pair.py, both sides' CPU together.
# Every received directory is compared with the one sent.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/bench_common.sh"
bench_tolvex "${1:-}"
shift || true
counts=("$@")
[ ${#counts[@]} -gt 0 ] || counts=(100 1000 3000)
bench_need_lrzsz
bench_need_gnu_time
bench_work

cpu() { awk '{ printf "%.3f", $1 + $2 }' "$1"; }

printf '  %6s  %-8s %10s %12s %12s %12s  %s\n' N who "s total" "ms/file" "CPU ms/file" "(near, far)" received
declare -A per_file
for n in "${counts[@]}"; do
    run="$work/$n"
    mkdir -p "$run/near" "$run/far" "$run/rz"
    for i in $(seq 1 "$n"); do head -c 1024 /dev/urandom > "$run/near/$(printf 'f%05d.dat' "$i")"; done

    (cd "$run/near" &&
     /usr/bin/time -f '%e %U %S' -o "$run/all.time" timeout 3600 "$tolvex" \
       --com1="exec:cd $run/far && trap '' HUP TERM; exec /usr/bin/time -f '%U %S' -o $run/far.time $tolvex --com1=stdio set timer on,receive" \
       'set timer on,send *.*' < /dev/null > /dev/null)
    read -r wall user sys < <(tail -n 1 "$run/all.time")
    all=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')
    far=$(cpu <(tail -n 1 "$run/far.time"))
    same=identical
    diff -rq "$run/near" "$run/far" > /dev/null || same=DIFFERENT
    per_file[$n]=$(awk -v w="$wall" -v n="$n" 'BEGIN { printf "%.4f", w * 1000 / n }')
    awk -v n="$n" -v w="$wall" -v a="$all" -v f="$far" -v s="$same" 'BEGIN {
        printf "  %6d  %-8s %10.2f %12.3f %12.3f %5.3f, %5.3f  %s\n", n, "tolvex", w, w * 1000 / n,
               a * 1000 / n, (a - f) * 1000 / n, f * 1000 / n, s }'

    (cd "$run/near" && timeout 3600 python3 "$here/pty_pair.py" "cd $run/rz && exec rz -b -y -q" \
       sz -b -q -- *.dat 2> "$run/rz.time")
    r_wall=$(sed -n 's/.*wall=\([0-9.]*\).*/\1/p' "$run/rz.time")
    r_cpu=$(sed -n 's/.*cpu=\([0-9.]*\).*/\1/p' "$run/rz.time")
    r_same=identical
    diff -rq "$run/near" "$run/rz" > /dev/null || r_same=DIFFERENT
    awk -v n="$n" -v w="$r_wall" -v c="$r_cpu" -v s="$r_same" 'BEGIN {
        printf "  %6d  %-8s %10.2f %12.3f %12.3f %12s  %s\n", n, "sz-rz", w, w * 1000 / n, c * 1000 / n, "", s }'
    rm -rf "$run"
done
first=${counts[0]}
last=${counts[${#counts[@]}-1]}
awk -v a="${per_file[$first]}" -v b="${per_file[$last]}" -v f="$first" -v l="$last" 'BEGIN {
    printf "  tolvex time per file at %d / at %d: %.2f\n", l, f, b / a }'
