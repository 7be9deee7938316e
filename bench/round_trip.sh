#!/usr/bin/env bash
# The cost of one packet and its acknowledgment over a pseudo-terminal: two
# copies of tolvex moving a text file (SEND on the near copy, RECEIVE on the
# far one, its exec: line's program), beside tolvex_stop_and_wait, which
# does nothing but the same exchange (94-character packets, 6-character
# ACKs, as many rounds) with one read and one write a round on each side.
#
#   bench/round_trip.sh [TOLVEX] [ROUNDS]
#
# Both copies run the plain protocol (SET EXTENSIONS OFF): one packet, then
# its acknowledgment. The file is base64 text: no character needs a prefix, so each D packet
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
source "$here/bench_common.sh"
bench_tolvex "${1:-}"
rounds="${2:-20000}"
minimal="$(dirname "$tolvex")/tolvex_stop_and_wait"
[ -x "$minimal" ] || { echo "no executable at $minimal (build with -DTOLVEX_BENCH=ON)" >&2; exit 1; }
bench_need_gnu_time
bench_work
mkdir -p "$work/near" "$work/far"
bytes=$((rounds * 88))
head -c $((bytes * 3 / 4 + 3)) /dev/urandom | base64 -w 0 | head -c "$bytes" > "$work/near/text.txt"
t_rounds=$(((bytes + 87) / 88 + 4))

# Two copies of tolvex: prints "SECONDS NEAR_CPU FAR_CPU".
run_tolvex() {
  rm -f "$work/far/text.txt"
  (cd "$work/near" &&
   /usr/bin/time -f '%e %U %S' -o "$work/near.time" \
     "$tolvex" --com1="exec:cd $work/far && trap '' HUP && exec /usr/bin/time -f '%e %U %S' -o $work/far.time $tolvex --com1=stdio set extensions off,receive" \
     "set extensions off,send text.txt" < /dev/null > "$work/near.out")
  cmp -s "$work/near/text.txt" "$work/far/text.txt" || { echo "the file arrived changed" >&2; exit 1; }
  local wall nu ns fu fs
  read -r wall nu ns < <(tail -n 1 "$work/near.time")
  read -r _ fu fs < <(tail -n 1 "$work/far.time")
  awk -v w="$wall" -v nu="$nu" -v ns="$ns" -v fu="$fu" -v fs="$fs" \
    'BEGIN { printf "%s %.3f %.3f\n", w, nu + ns - fu - fs, fu + fs }'
}

# The minimal program, the same rounds on the same kind of line.
run_minimal() {
  python3 "$here/pty_pair.py" "exec $minimal receive $rounds $work/m_far.cpu" \
    "$minimal" send "$rounds" "$work/m_near.cpu" 2> "$work/minimal.time"
  echo "$(sed -n 's/.*wall=\([0-9.]*\).*/\1/p' "$work/minimal.time")" \
       "$(sed -n 's/cpu=//p' "$work/m_near.cpu")" "$(sed -n 's/cpu=//p' "$work/m_far.cpu")"
}

# Three runs of each, taking turns; the machine is shared, so the median
# of the three ratios is the figure.
echo "one 94-character packet and a 6-character ACK over a pseudo-terminal, µs per round"
printf '  %-4s %-22s %8s %10s %10s %10s\n' run "" rounds time "CPU near" "CPU far"
for run in 1 2 3; do
  read -r tw tn tf < <(run_tolvex)
  read -r mw mn mf < <(run_minimal)
  awk -v r="$run" -v tr="$t_rounds" -v mr="$rounds" -v tw="$tw" -v tn="$tn" -v tf="$tf" \
      -v mw="$mw" -v mn="$mn" -v mf="$mf" 'BEGIN {
    printf "  %-4s %-22s %8d %10.1f %10.1f %10.1f\n", r, "tolvex - tolvex", tr, 1e6 * tw / tr, 1e6 * tn / tr, 1e6 * tf / tr;
    printf "  %-4s %-22s %8d %10.1f %10.1f %10.1f\n", r, "minimal stop-and-wait", mr, 1e6 * mw / mr, 1e6 * mn / mr, 1e6 * mf / mr;
    printf "ratio %.4f %.4f %.4f %.4f\n", (tw / tr) / (mw / mr), ((tn + tf) / tr) / ((mn + mf) / mr),
      (tn / tr) / (mn / mr), (tf / tr) / (mf / mr) }'
done | tee "$work/runs" | grep -v '^ratio'
grep '^ratio' "$work/runs" | awk '{ for (i = 2; i <= 5; i++) v[i, NR] = $i }
  END { n = NR; m = int((n + 1) / 2)
    for (i = 2; i <= 5; i++) { for (a = 1; a <= n; a++) s[a] = v[i, a]
      for (a = 1; a <= n; a++) for (b = a + 1; b <= n; b++) if (s[b] < s[a]) { t = s[a]; s[a] = s[b]; s[b] = t }
      med[i] = s[m] }
    printf "  tolvex / minimal, median of %d runs: time per round %.2f, CPU per round %.2f (near %.2f, far %.2f)\n",
      n, med[2], med[3], med[4], med[5] }'
