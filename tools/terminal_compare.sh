#!/usr/bin/env bash
# A program on an exec: line in CONNECT, beside the same program in a
# reference terminal (tmux, 80x24, TERM=vt102), driven by hand:
#
#   tools/terminal_compare.sh start 'vim file.txt'   start both, in this directory
#   tools/terminal_compare.sh keys Up C-f Enter      tmux key names, to both
#   tools/terminal_compare.sh type '/word'           literal text, to both
#   tools/terminal_compare.sh diff                   rows 1-24: "same", or a diff (reference first,
#                                                    its line drawing as this program draws it)
#                                                    and exit status 1
#   tools/terminal_compare.sh show | ref             ours (25 rows) | the reference's screen
#   tools/terminal_compare.sh stop
#
# TOLVEX names the executable (default build/tolvex beside this script);
# COMMANDS what it does first (default connect; e.g. 'set character-set utf-8,connect').
# After keys and type it waits until both screens have settled, at most 5 s.
set -euo pipefail

here="$(cd "$(dirname "$0")/.." && pwd)"
tolvex="${TOLVEX:-$here/build/tolvex}"
state="${TMPDIR:-/tmp}/terminal-compare-$(id -u)"
ours=(tmux -f /dev/null -L terminal-compare-ours)
reference=(tmux -f /dev/null -L terminal-compare-reference)

capture() { "$@" capture-pane -p; }

# The reference's screen with its line-drawing characters (which tmux keeps
# as the letters, shifted out) drawn as this program draws them.
reference_text() {
  "${reference[@]}" capture-pane -p -e | python3 -c '
import re, sys
graphics = dict(zip("_`abcdefghijklmnopqrstuvwxyz{|}~",
                    " \u2666\u2592\u2192\u2261\u25c4\u2193\u00b0\u00b1\u00b6\u2195\u2518\u2510\u250c\u2514\u253c"
                    "\u2500\u2500\u2500\u2500_\u251c\u2524\u2534\u252c\u2502\u2264\u2265\u03c0\u256a\u00a3\u00b7"))
shifted = False
for line in sys.stdin.read().split("\n")[:24]:
    out = ""
    for part in re.split("(\x0e|\x0f)", re.sub("\x1b\\[[0-9;]*m", "", line)):
        if part in ("\x0e", "\x0f"):
            shifted = part == "\x0e"
        else:
            out += "".join(graphics.get(c, c) for c in part) if shifted else part
    print(out.rstrip())
'
}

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
      "$tolvex --com1='exec:sh $state/host.sh' '${COMMANDS:-connect}'; sleep 3600"
    "${reference[@]}" new-session -d -x 80 -y 24 -c "$PWD" "sh $state/host.sh"
    for _ in $(seq 50); do  # until the program has drawn something
      capture "${reference[@]}" | grep -q '[^[:space:]]' && break
      sleep 0.1
    done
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
    diff <(reference_text) <(capture "${ours[@]}" | head -24) && echo same
    ;;
  show) capture "${ours[@]}" ;;
  ref) reference_text ;;
  stop)
    "${ours[@]}" kill-server 2>/dev/null || true
    "${reference[@]}" kill-server 2>/dev/null || true
    ;;
  *)
    sed -n '2,14p' "$0" >&2
    exit 2
    ;;
esac
