#!/usr/bin/env bash
# A program on an exec: line in CONNECT, beside the same program in a
# reference terminal (tmux, 80x24, TERM=vt102), driven by hand:
#
#   tools/terminal_compare.sh start 'vim file.txt'   start both, in this directory
#   tools/terminal_compare.sh keys Up C-f Enter      tmux key names, to both
#   tools/terminal_compare.sh type '/word'           literal text, to both
#   tools/terminal_compare.sh diff                   rows 1-24: "same", or a diff (reference first)
#   tools/terminal_compare.sh show | ref             ours (25 rows) | the reference's screen
#   tools/terminal_compare.sh stop
#
# TOLVEX names the executable (default build/tolvex beside this script).
# After keys and type it waits until both screens have settled, at most 5 s.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
tolvex="${TOLVEX:-$here/build/tolvex}"
state="${TMPDIR:-/tmp}/terminal-compare-$(id -u)"
ours=(tmux -f /dev/null -L terminal-compare-ours)
reference=(tmux -f /dev/null -L terminal-compare-reference)

capture() { "$@" capture-pane -p; }

# Waits until two captures of both screens 100 ms apart agree.
settle() {
  local before="" now
  for _ in $(seq 50); do
    now="$(capture "${ours[@]}")$(capture "${reference[@]}")"
    [ "$now" = "$before" ] && return 0
    before="$now"
    sleep 0.1
  done
}

case "${1:-}" in
  start)
    [ $# -eq 2 ] || { echo "usage: $0 start COMMAND" >&2; exit 2; }
    "${ours[@]}" kill-server 2>/dev/null || true
    "${reference[@]}" kill-server 2>/dev/null || true
    mkdir -p "$state"
    printf '%s\n' "stty sane; export TERM=vt102; printf '\\033[H\\033[J'; $2; echo ENDED; sleep 3600" \
      > "$state/host.sh"
    "${ours[@]}" new-session -d -x 80 -y 25 -c "$PWD" \
      "$tolvex --com1='exec:sh $state/host.sh' connect; sleep 3600"
    "${reference[@]}" new-session -d -x 80 -y 24 -c "$PWD" "sh $state/host.sh"
    settle
    ;;
  keys)
    shift
    "${ours[@]}" send-keys "$@"
    "${reference[@]}" send-keys "$@"
    settle
    ;;
  type)
    shift
    "${ours[@]}" send-keys -l "$*"
    "${reference[@]}" send-keys -l "$*"
    settle
    ;;
  diff)
    if diff <(capture "${reference[@]}" | head -24) <(capture "${ours[@]}" | head -24); then echo same; fi
    ;;
  show) capture "${ours[@]}" ;;
  ref) capture "${reference[@]}" ;;
  stop)
    "${ours[@]}" kill-server 2>/dev/null || true
    "${reference[@]}" kill-server 2>/dev/null || true
    ;;
  *)
    sed -n '2,12p' "$0" >&2
    exit 2
    ;;
esac
