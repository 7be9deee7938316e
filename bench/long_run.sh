#!/usr/bin/env bash
# A long session: MEGABYTES of random files through a copy of tolvex in
# server mode, in one session of the near copy, with both sides' memory and
# descriptors watched the whole time.
#
#   bench/long_run.sh [TOLVEX] [MEGABYTES]        (default 1024)
#
# Files of up to 128 MB (a quarter of the total below 256 MB) and four small
# ones (0, 1, 1000 and 100000 bytes), together MEGABYTES; every other one
# starts on the far side.  The near copy, in stream mode, has the far one
# in server mode on its exec: line and SENDs or GETs them in turn, small
# ones first, then BYE.  long_run_sampler.py samples both once a second and
# prints the table (the near copy's own output is only searched for the
# outcome of each transfer); the run fails if a side's RSS grew after the first tenth
# of the bytes, its descriptors grew, a transfer did not complete or a file
# differs.  LONG_RUN_SAMPLES=FILE keeps the samples.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
tolvex="$(realpath "${1:-$here/../build-bench/tolvex}")"
megabytes="${2:-1024}"
[ -x "$tolvex" ] || { echo "no executable at $tolvex (build first)" >&2; exit 1; }
[ -x /usr/bin/time ] || { apt-get update -qq && apt-get install -y -qq time > /dev/null; }

mib=1048576
small_sizes=(0 1 1000 100000)
small_total=101001
total=$((megabytes * mib))
[ "$total" -gt "$small_total" ] || { echo "MEGABYTES must be at least 1" >&2; exit 1; }
chunk=$((megabytes >= 256 ? 128 * mib : (megabytes >= 4 ? megabytes / 4 * mib : mib)))

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/near" "$work/far"

# Each file in turn: created on the side it starts from, and the command
# that moves it to the other side.
commands="set timer on,set send timeout 2"
names=()
add_file() {  # NAME BYTES INDEX
  local side=near verb=send
  if [ $(($3 % 2)) -eq 1 ]; then side=far verb=get; fi
  head -c "$2" /dev/urandom > "$work/$side/$1"
  commands+=",$verb $1"
  names+=("$1")
}
index=0
for size in "${small_sizes[@]}"; do
  add_file "s$index.bin" "$size" "$index"
  index=$((index + 1))
done
left=$((total - small_total))
big=1
while [ "$left" -gt 0 ]; do
  size=$((left > chunk ? chunk : left))
  add_file "big$big.bin" "$size" "$index"
  left=$((left - size))
  big=$((big + 1))
  index=$((index + 1))
done
commands+=",bye"

# The far side ignores SIGHUP, as under nohup, so that /usr/bin/time
# still writes its CPU time when the near copy hangs up after BYE.
far_side="cd $work/far && trap '' HUP && exec /usr/bin/time -f '%U %S' -o $work/far.time"
far_side+=" $tolvex --com1=stdio set timer on, server"

echo "long run: ${#names[@]} files, $total bytes, through a server in one session"
set +e
exec 3>&1  # the table, on standard output beside the pipe
(cd "$work/near" &&
 python3 "$here/long_run_sampler.py" --exe "$tolvex" --bytes "$total" \
   --far-time "$work/far.time" --watch "$work/near" --watch "$work/far" \
   --samples "$work/samples.tsv" --timeout $((600 + megabytes * 10)) -- \
   "$tolvex" --com1="exec:$far_side" "$commands" 2>&3 3>&-) |
  grep -ao 'Completed\|Interrupted\|Failed' > "$work/outcomes"
sampler_status=${PIPESTATUS[0]}
set -e
[ -z "${LONG_RUN_SAMPLES:-}" ] || cp "$work/samples.tsv" "$LONG_RUN_SAMPLES"

status=$sampler_status
completed=$(grep -c '^Completed$' "$work/outcomes" || true)
if [ "$completed" -ne "${#names[@]}" ]; then
  echo "FAILED: $completed of ${#names[@]} transfers completed ($(sort "$work/outcomes" | uniq -c | xargs))"
  status=1
fi
different=0
for name in "${names[@]}"; do
  cmp -s "$work/near/$name" "$work/far/$name" || { echo "FAILED: $name differs"; different=$((different + 1)); }
done
[ "$different" -eq 0 ] && echo "  files            ${#names[@]} identical" || status=1
exit "$status"
