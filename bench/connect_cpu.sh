#!/usr/bin/env bash
# CPU time of CONNECT while the host sends a large text file at full speed,
# against the time cat takes to push the same bytes through a pseudo-terminal
# to a reader that only discards them.
#
#   bench/connect_cpu.sh [TOLVEX] [MEGABYTES] [stream|tmux]
#
# stream: tolvex in stream mode, its console output to a file (the emulator,
#         the console and the screen buffer; nothing is drawn).
# tmux:   tolvex in a tmux window of 100 x 30 (the renderer draws the screen
#         too), and beside it the same file shown by cat in a tmux window of
#         the same size: the time until the last line is shown, and the CPU of
#         tolvex and tmux together against tmux's alone.
# The host is `exec:` running cat on a pseudo-terminal; tolvex's own user and
# system CPU (all its threads, not its children) is read from /proc when the
# last line of the file has been shown.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
tolvex="$(realpath "${1:-$here/../build/tolvex}")"
megabytes="${2:-20}"
mode="${3:-stream}"
[ -x "$tolvex" ] || { echo "no executable at $tolvex (build first)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'tmux -L tolvex-bench kill-server >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
cd "$work"

# Lines of plain text, ended by CR LF as a host sends them, then a marker.
lines=$((megabytes * 1024 * 1024 / 64))
awk -v n="$lines" 'BEGIN { for (i = 0; i < n; i++) printf "%08d the quick brown fox jumps over the lazy dog again.\r\n", i;
                           printf "END-OF-BENCHMARK\r\n" }' > big.txt
bytes=$(stat -c %s big.txt)
ticks=$(getconf CLK_TCK)

# The baseline: cat into a pseudo-terminal whose reader (script) discards everything.
script -qec "/usr/bin/time -f '%e' -o base.time cat big.txt" /dev/null > /dev/null
base=$(tail -n 1 base.time)

# The host waits for a line from the terminal, so that nothing is sent before
# CONNECT listens, then sends the file and stays on the line.
host="exec:read go; /usr/bin/time -f '%e' -o $work/cat.time cat $work/big.txt; sleep 600"

cpu_of() {  # user + system seconds of the process itself
    awk -v t="$ticks" '{ printf "%.2f", ($14 + $15) / t }' "/proc/$1/stat"
}

since() {  # seconds from $1 (date +%s.%N) to now
    awk -v a="$1" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }'
}

wait_for_marker() {  # $1: a command that prints what is shown
    for _ in $(seq 1 6000); do
        if $1 | grep -q END-OF-BENCHMARK; then return 0; fi
        sleep 0.05
    done
    echo "the marker never showed" >&2
    return 1
}

case "$mode" in
stream)
    mkfifo keys
    exec 3<> keys
    "$tolvex" --com1="$host" < keys > shown.out 2> /dev/null &
    pid=$!
    printf 'connect\r' >&3
    sleep 0.5
    start=$(date +%s.%N)
    printf '\n' >&3
    wait_for_marker "tail -c 200 shown.out"
    end=$(date +%s.%N)
    cpu=$(cpu_of "$pid")
    printf '\035cexit\r' >&3
    wait "$pid" || true
    exec 3>&-
    ;;
tmux)
    command -v tmux > /dev/null || { echo "tmux is not installed" >&2; exit 1; }
    t="tmux -L tolvex-bench"
    $t new-session -d -s keep "sleep 600"  # one server for both
    # The reference: the same bytes from cat shown in a tmux window.
    $t new-session -d -s ref -x 100 -y 30 "read go; cat $work/big.txt; sleep 600"
    sleep 0.5
    server=$($t display -p -t ref '#{pid}')
    server_before=$(cpu_of "$server")
    ref_start=$(date +%s.%N)
    $t send-keys -t ref C-j
    wait_for_marker "$t capture-pane -t ref -p"
    ref_time=$(since "$ref_start")
    ref_cpu=$(awk -v a="$(cpu_of "$server")" -v b="$server_before" 'BEGIN { printf "%.2f", a - b }')
    $t kill-session -t ref

    $t new-session -d -s main -x 100 -y 30 "exec $tolvex --com1=\"$host\""
    sleep 0.5
    pid=$($t display -p -t main '#{pane_pid}')
    $t send-keys -t main -l connect
    $t send-keys -t main Enter
    sleep 0.5
    server_before=$(cpu_of "$server")
    start=$(date +%s.%N)
    $t send-keys -t main C-j  # the line feed the host's read waits for
    wait_for_marker "$t capture-pane -t main -p"
    end=$(date +%s.%N)
    cpu=$(cpu_of "$pid")
    server_cpu=$(awk -v a="$(cpu_of "$server")" -v b="$server_before" 'BEGIN { printf "%.2f", a - b }')
    $t send-keys -t main C-]
    $t send-keys -t main -l cexit
    $t send-keys -t main Enter
    sleep 0.5
    ;;
*)
    echo "mode: stream or tmux" >&2
    exit 2
    ;;
esac

for _ in $(seq 1 100); do [ -s cat.time ] && break; sleep 0.05; done
cat_time=$(tail -n 1 cat.time)
session=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.2f", b - a }')

echo "CONNECT receiving $bytes bytes through exec:cat ($mode mode)"
echo "  cat into a pty, discarded:        ${base} s"
echo "  cat into a pty, tolvex reading:   ${cat_time} s (session until the last line shown: ${session} s)"
echo "  tolvex CPU (user + system):       ${cpu} s"
awk -v c="$cpu" -v b="$base" -v t="$cat_time" 'BEGIN {
    printf "  tolvex CPU / cat alone:           %.2f\n", c / b;
    printf "  cat with tolvex / cat alone:      %.2f\n", t / b }'
if [ "$mode" = tmux ]; then
    echo "  cat shown in tmux alone:          ${ref_time} s, tmux CPU ${ref_cpu} s"
    echo "  CONNECT in tmux:                  ${session} s, tmux CPU ${server_cpu} s"
    awk -v s="$session" -v r="$ref_time" -v c="$cpu" -v sc="$server_cpu" -v rc="$ref_cpu" 'BEGIN {
        printf "  CONNECT in tmux / cat in tmux:    time %.2f, CPU (tolvex + tmux) / tmux alone %.2f\n", s / r, (c + sc) / rc }'
fi
