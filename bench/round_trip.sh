#!/usr/bin/env bash
# The cost of one packet and its acknowledgment over a pseudo-terminal: two
# copies of tolvex moving a text file (SEND on the near copy, RECEIVE on the
# far one, its exec: line's program), beside tolvex_stop_and_wait, which
# does nothing but the same exchange (94-character packets, 6-character
# ACKs, as many rounds) with one read and one write a round on each side.
#
#   bench/round_trip.sh [TOLVEX] [ROUNDS]
#
# The file is base64 text: no character needs a prefix, so each D packet
# carries 88 file bytes and goes on the line as 94 characters, and its ACK
# as 6. Rounds for tolvex: the D packets plus S, F, Z and B. Time per round:
# the whole run (both programs' start and end included) over the rounds.
# CPU per round: each side's own, from GNU time (the near side's figure
# includes the far side it waited for, which is taken off; the far side's
# time ignores the hang-up the near one ends the line with, so that it
# lives to report) and, for the minimal program, from each side's own
# getrusage.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
tolvex="$(realpath "${1:-$here/../build-bench/tolvex}")"
rounds="${2:-20000}"
minimal="$(dirname "$tolvex")/tolvex_stop_and_wait"
[ -x "$tolvex" ] || { echo "no executable at $tolvex (build first)" >&2; exit 1; }
[ -x "$minimal" ] || { echo "no executable at $minimal (build with -DTOLVEX_BENCH=ON)" >&2; exit 1; }
[ -x /usr/bin/time ] || { apt-get update -qq && apt-get install -y -qq time > /dev/null; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/near" "$work/far"
bytes=$((rounds * 88))
head -c $((bytes * 3 / 4 + 3)) /dev/urandom | base64 -w 0 | head -c "$bytes" > "$work/near/text.txt"
t_rounds=$(((bytes + 87) / 88 + 4))

# Two copies of tolvex.
(cd "$work/near" &&
 /usr/bin/time -f '%e %U %S' -o "$work/near.time" \
   "$tolvex" --com1="exec:cd $work/far && trap '' HUP && exec /usr/bin/time -f '%e %U %S' -o $work/far.time $tolvex --com1=stdio receive" \
   "send text.txt" < /dev/null > "$work/near.out")
cmp -s "$work/near/text.txt" "$work/far/text.txt" || { echo "the file arrived changed" >&2; exit 1; }
read -r t_wall n_user n_sys < <(tail -n 1 "$work/near.time")
read -r _ f_user f_sys < <(tail -n 1 "$work/far.time")

# The minimal program, the same rounds on the same kind of line.
python3 "$here/pty_pair.py" "exec $minimal receive $rounds $work/m_far.cpu" \
  "$minimal" send "$rounds" "$work/m_near.cpu" 2> "$work/minimal.time"
m_wall=$(sed -n 's/.*wall=\([0-9.]*\).*/\1/p' "$work/minimal.time")
m_near=$(sed -n 's/cpu=//p' "$work/m_near.cpu")
m_far=$(sed -n 's/cpu=//p' "$work/m_far.cpu")

awk -v tr="$t_rounds" -v mr="$rounds" -v tw="$t_wall" -v nu="$n_user" -v ns="$n_sys" \
    -v fu="$f_user" -v fs="$f_sys" -v mw="$m_wall" -v mn="$m_near" -v mf="$m_far" 'BEGIN {
  far = fu + fs; near = nu + ns - far;
  printf "one 94-character packet and a 6-character ACK over a pseudo-terminal, µs per round\n";
  printf "  %-22s %8s %10s %10s %10s\n", "", "rounds", "time", "CPU near", "CPU far";
  printf "  %-22s %8d %10.1f %10.1f %10.1f\n", "tolvex - tolvex", tr, 1e6 * tw / tr, 1e6 * near / tr, 1e6 * far / tr;
  printf "  %-22s %8d %10.1f %10.1f %10.1f\n", "minimal stop-and-wait", mr, 1e6 * mw / mr, 1e6 * mn / mr, 1e6 * mf / mr;
  printf "  tolvex / minimal: time per round %.2f, CPU per round %.2f (near %.2f, far %.2f)\n",
    (tw / tr) / (mw / mr), ((near + far) / tr) / ((mn + mf) / mr), (near / tr) / (mn / mr), (far / tr) / (mf / mr) }'
