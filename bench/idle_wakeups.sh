#!/usr/bin/env bash
# Wake-ups of an idle tolvex: how often it is woken while nothing happens,
# waiting at the prompt, in CONNECT, in a dial-script wait, in RECEIVE and
# as a server, its line a program that sends nothing. Counted from
# /proc/PID/task/*/status (voluntary and involuntary context switches of all
# its threads) and /proc/PID/task/*/stat (CPU), over SECONDS each.
#
#   bench/idle_wakeups.sh [TOLVEX] [SECONDS]
#
# Each copy runs in stream mode with its input a FIFO held open and silent,
# so it waits as it would for a person who types nothing.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
tolvex="$(realpath "${1:-$here/../build-bench/tolvex}")"
seconds="${2:-20}"
[ -x "$tolvex" ] || { echo "no executable at $tolvex (build first)" >&2; exit 1; }

work="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2> /dev/null && wait "$pid" 2> /dev/null
  exec 3>&- 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/plain" "$work/dial"
printf 'W"x"' > "$work/dial/&PHONE.SPT"  # CONNECT there waits for an "x" first
ticks=$(getconf CLK_TCK)

# Context switches and CPU ticks of all of the process's threads.
switches() { cat /proc/"$1"/task/*/status 2> /dev/null |
  awk '/ctxt_switches/ { n += $2 } END { print n + 0 }'; }
cputicks() { cat /proc/"$1"/task/*/stat 2> /dev/null |
  awk '{ sub(/.*\) /, ""); n += $12 + $13 } END { print n + 0 }'; }

# measure NAME DIRECTORY KEYS [ARGS...]: KEYS typed, then silence.
measure() {
  local name="$1" dir="$work/$2" keys="$3"
  shift 3
  rm -f "$work/in"
  mkfifo "$work/in"
  (cd "$dir" && exec "$tolvex" "$@" < "$work/in" > /dev/null 2>&1) &
  pid=$!
  exec 3> "$work/in"
  printf '%b' "$keys" >&3
  sleep 1  # settled in its wait
  local s0 c0 s1 c1
  s0=$(switches "$pid")
  c0=$(cputicks "$pid")
  sleep "$seconds"
  s1=$(switches "$pid")
  c1=$(cputicks "$pid")
  [ -d /proc/"$pid" ] || { echo "  $name: the program ended early" >&2; exit 1; }
  kill "$pid"
  wait "$pid" 2> /dev/null || true
  pid=""
  exec 3>&-
  awk -v n="$name" -v s=$((s1 - s0)) -v c=$((c1 - c0)) -v t="$seconds" -v hz="$ticks" 'BEGIN {
    printf "  %-22s %10.2f %12.3f\n", n, s / t, 100 * c / hz / t }'
}

silent="--com1=exec:exec sleep 100000"
echo "idle for $seconds s each: wake-ups per second, % of one core"
printf '  %-22s %10s %12s\n' "" "wake-ups/s" "CPU %"
measure "at the prompt" plain ""
measure "in CONNECT" plain 'connect\r' "$silent"
measure "dial-script wait" dial 'connect\r' "$silent"
measure "in RECEIVE" plain 'receive\r' "$silent"
measure "RECEIVE, TIMER ON" plain 'set timer on\rreceive\r' "$silent"
measure "as a server" plain 'server\r' "$silent"
