#!/usr/bin/env bash
# Two copies of tolvex moving files through fault_relay without faults, at a
# line's pace and with a one-way delay, beside sz/rz moving the same files
# through the same relay, and the time the line itself needs for them.
#
#   bench/transfer_relay.sh TOLVEX FAULT_RELAY BPS DELAY_MS KILOBYTES [KIND...]
#
# BPS       the relay's --bps (ten bits a byte); DELAY_MS its --delay-ms, each
#           way (the round trip is twice it)
# KIND      random (the default) and/or text: the file moved, KILOBYTES long
# EXTRA     more commands for both tolvex sides (say ",set extensions off")
#
# tolvex: the near copy sends, TIMER ON on both sides; its exec: line runs
#         the relay, which runs the far copy (receiving) with pipes.
# sz/rz:  pty_pair.py joins sz and the relay by a pseudo-terminal; the relay
#         runs rz with pipes.
# Each program runs under GNU time of its own: the CPU (user and system) of
# the sender and of the receiver, each its own, the relay's left out (the
# near copy's figure less the relay and the far copy under it, as it waits
# for them; sz's is pty_pair.py's figure less the relay and rz under it). The line's time is the file's bytes at the pace
# plus one round trip. Each received file is compared with the one sent.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/bench_common.sh"
bench_tolvex "$1"
relay="$(realpath "$2")"
bps="$3" delay="$4" kilobytes="$5"
shift 5
kinds=("$@")
[ ${#kinds[@]} -gt 0 ] || kinds=(random)
extra="${EXTRA:-}"
[ -x "$relay" ] || { echo "no executable at $relay (build first)" >&2; exit 1; }
bench_need_lrzsz
bench_need_gnu_time
bench_work
trap '[ -n "${KEEPWORK:-}" ] || rm -rf "$work"' EXIT
bytes=$((kilobytes * 1024))
line_args="--bps $bps --delay-ms $delay"
cpu() { awk '{ s = $2 + $3 } END { printf "%.3f", s }' "$1"; }
wall() { awk '{ w = $1 } END { printf "%.3f", w }' "$1"; }

echo "moving $bytes bytes through fault_relay $line_args"
printf '  %-8s %-14s %9s %9s %9s %9s %9s %9s  %s\n' file "" seconds "/ line" "CPU send" "CPU recv" "time /" "CPU /" arrived
printf '  %-8s %-14s %9s %9s %9s %9s %9s %9s\n' "" "" "" "" "" "" "sz-rz's" "sz-rz's"
for kind in "${kinds[@]}"; do
  rm -rf "$work/near" "$work/far" "$work/far-rz" && mkdir -p "$work/near" "$work/far" "$work/far-rz"
  name="file.${kind:0:3}"
  case "$kind" in
    random) head -c "$bytes" /dev/urandom > "$work/near/$name" ;;
    text) { base64 -w 72 /dev/urandom | sed 's/$/\r/' | head -c "$bytes" > "$work/near/$name"; } || true ;;
    *) echo "kind: random or text" >&2; exit 2 ;;
  esac

  # tolvex to tolvex.
  far="cd $work/far && trap '' HUP && exec /usr/bin/time -f '%e %U %S' -o $work/far.time $tolvex --com1=stdio 'set timer on$extra,receive'"
  (cd "$work/near" &&
   /usr/bin/time -f '%e %U %S' -o "$work/near.time" timeout 3600 "$tolvex" \
     --com1="exec:exec /usr/bin/time -f '%e %U %S' -o $work/relay.time $relay $line_args -- sh -c \"$far\"" \
     "set timer on$extra,send $name" < /dev/null > "$work/near.out")
  for _ in $(seq 1 100); do [ -s "$work/far.time" ] && [ -s "$work/relay.time" ] && break; sleep 0.05; done
  t_wall=$(wall "$work/near.time")
  t_far=$(cpu "$work/far.time")
  # The near copy waits for its line's program, so its figure holds the
  # relay's (and the far copy's under it): taken off.
  t_near=$(awk -v a="$(cpu "$work/near.time")" -v r="$(cpu "$work/relay.time")" \
             'BEGIN { printf "%.3f", a - r }')
  t_same=identical
  cmp -s "$work/near/$name" "$work/far/$name" || t_same=DIFFERENT

  # sz to rz.
  (cd "$work/near" &&
   timeout 3600 python3 "$here/pty_pair.py" \
     "cd $work/far-rz && exec /usr/bin/time -f '%e %U %S' -o $work/relay-rz.time $relay $line_args -- /usr/bin/time -f '%e %U %S' -o $work/rz.time rz -b -y -q" \
     sz -b -q "$name" 2> "$work/sz.report")
  r_wall=$(sed -n 's/.*wall=\([0-9.]*\).*/\1/p' "$work/sz.report")
  r_all=$(sed -n 's/.*cpu=\([0-9.]*\).*/\1/p' "$work/sz.report")
  r_far=$(cpu "$work/rz.time")
  r_near=$(awk -v a="$r_all" -v r="$(cpu "$work/relay-rz.time")" 'BEGIN { printf "%.3f", a - r }')
  r_same=identical
  cmp -s "$work/near/$name" "$work/far-rz/$name" || r_same=DIFFERENT

  awk -v n="$kind" -v b="$bytes" -v bps="$bps" -v d="$delay" -v tw="$t_wall" -v tn="$t_near" \
      -v tf="$t_far" -v ts="$t_same" -v rw="$r_wall" -v rn="$r_near" -v rf="$r_far" \
      -v rs="$r_same" 'BEGIN {
      line = b * 10 / bps + 2 * d / 1000;
      ours = tn + tf; theirs = rn + rf;
      printf "  %-8s %-14s %9.2f %9.3f %9.3f %9.3f %9.3f %9.3f  %s\n", n, "tolvex-tolvex", tw, tw / line, tn, tf, tw / rw, (theirs > 0 ? ours / theirs : 0), ts;
      printf "  %-8s %-14s %9.2f %9.3f %9.3f %9.3f %9s %9s  %s\n", n, "sz-rz", rw, rw / line, rn, rf, "", "", rs;
      printf "  %-8s %-14s %9.2f\n", n, "the line", line }'
  [ "$t_same" = identical ] && [ "$r_same" = identical ]
done
