#!/usr/bin/env bash
# The near copy's CPU for a GET of a random file from a server over a
# pseudo-terminal, with the progress screen drawn on a terminal (a tmux pane
# of 100 x 30) against stream mode (standard input and output not a
# terminal: nothing drawn), runs alternating.
#
#   bench/terminal_cpu.sh [TOLVEX] [MEGABYTES] [RUNS]
#
# The far copy is the exec: line's program (SERVER) under GNU time of its
# own, which ignores the hang-up so that it can report; the near copy's GNU
# time covers both, so near = all - far. Each received file is compared with
# the one sent. The ratio is of the medians.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/bench_common.sh"
bench_tolvex "${1:-}"
megabytes="${2:-10}"
runs="${3:-3}"
bench_need_tmux
bench_need_gnu_time
bench_work
t="tmux -L tolvex-terminal-cpu"
trap '$t kill-server > /dev/null 2>&1 || true; rm -rf "$work"' EXIT
mkdir -p "$work/far"
head -c $((megabytes * 1024 * 1024)) /dev/urandom > "$work/far/big.bin"

# One GET; prints "near far" CPU seconds.
get() {  # $1: stream or terminal
    local run="$work/run"
    rm -rf "$run" && mkdir -p "$run/near"
    cat > "$run/near.sh" << EOF
cd $run/near
/usr/bin/time -f '%e %U %S' -o $run/all.time $tolvex \
  --com1="exec:cd $work/far && trap '' HUP TERM; exec /usr/bin/time -f '%U %S' -o $run/far.time $tolvex --com1=stdio server" \
  'set timer on,get big.bin,finish'
touch $run/done
EOF
    if [ "$1" = stream ]; then
        sh "$run/near.sh" < /dev/null > /dev/null 2>&1
    else
        $t new-session -d -s bench -x 100 -y 30 "sh $run/near.sh"
        for _ in $(seq 1 12000); do [ -e "$run/done" ] && break; sleep 0.05; done
        $t kill-server > /dev/null 2>&1 || true
    fi
    [ -s "$run/far.time" ] || { echo "the far copy did not report" >&2; exit 1; }
    cmp -s "$work/far/big.bin" "$run/near/big.bin" || { echo "$1: the file arrived DIFFERENT" >&2; exit 1; }
    read -r _ user sys < <(tail -n 1 "$run/all.time")
    read -r fuser fsys < <(tail -n 1 "$run/far.time")
    awk -v u="$user" -v s="$sys" -v fu="$fuser" -v fs="$fsys" \
        'BEGIN { printf "%.3f %.3f\n", u + s - fu - fs, fu + fs }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: > "$work/stream" && : > "$work/terminal"
echo "GET of $megabytes MB over a pseudo-terminal, CPU seconds (near, far)"
for i in $(seq 1 "$runs"); do
    for mode in stream terminal; do
        read -r near far < <(get "$mode")
        echo "$near" >> "$work/$mode"
        printf '  run %d  %-9s near %6.3f  far %6.3f\n' "$i" "$mode" "$near" "$far"
    done
done
s=$(median < "$work/stream")
m=$(median < "$work/terminal")
awk -v s="$s" -v m="$m" 'BEGIN {
    printf "  near CPU, medians: stream %.3f s, terminal %.3f s; terminal / stream %.3f\n", s, m, m / s }'
