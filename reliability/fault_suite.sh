#!/usr/bin/env bash
# Moves many random files between two copies of tolvex over fault_relay and
# prints a table. Byte error rates of 0.1 % and 1 % (drop, corruption and
# duplication together), and per packet as many whole-packet drops and as
# many duplicates; TIMER ON and one-second timeouts on both sides.
#
#   reliability/fault_suite.sh [FILES] [BUILD_DIR]
#
# FILES     files per rate in each of the CRC rows (default 200), in runs of
#           one to six files; the one-character-check rows get a quarter
# BUILD_DIR where tolvex and fault_relay are (default: build, built first)
# JOBS      runs at a time (default 6; a run mostly waits)
# EXTENSIONS  on (the default) or off: SET EXTENSIONS on both sides; off
#           leaves the plain protocol with the adaptive packet length alone
# ROWS      the families to run (default "spared faulted 1-char get")
# RATES     the byte error rates (default "0.001 0.01")
# KEEP      where to keep the directories of runs that went wrong
#           (default a new directory under /tmp)
# KEEP_FAILED  1: keep also the runs in which a file failed cleanly
# ONLY      run numbers to run alone (say "3 9", as in a kept run's name),
#           the others skipped: a run's files and seed are its number's
# TRACE     1: the relay writes what it carried into each kept run's
#           directory (fault_relay --trace)
# RESULTS   a file to write each run's line to: row, rate, files, the counts
#           as in the table, seconds, run number, packet length
# LONG      0: no runs with long packets (their runs take 94 instead, so
#           the other runs are as with them); 1 (the default): one run in
#           three agrees long packets
#
# Under each row a row " long" sums its runs with long packets; its last
# column is their seconds added up (the runs overlap), not a wall time.
#
# Every file must arrive byte for byte, or the near side must say "Failed"
# and the receiving side keep nothing of it. A file kept changed, one
# missing without "Failed" and one left over are "corrupted"; a run that
# does not end within its bound is "hung"; a run in which either side wrote
# anything on its standard error (a sanitizer's report, say) or the far side
# ended otherwise than by itself or by the line's hang-up (exit status 0 or
# 129) "crashed". All three must be 0, and "fell back" below, or the
# script fails.
#
# The rows:
#   crc, spared   SET BLOCK-CHECK-TYPE 3 on both sides; the relay lets the
#                 first packet of each direction (the Send-Init and its
#                 answer) through untouched.
#   crc, faulted  the same with faults from the first byte: a Send-Init or
#                 its answer damaged or lost, a damaged packet whose type
#                 reads S. The CRC must stay in force all the same: the relay
#                 counts the acknowledgments it sees under the one-character
#                 check, and a CRC run with any coming from the receiving
#                 side is counted under "fell back", which must be 0 like
#                 "corrupted".
#   1-char        the default one-character checksum, spared: about one
#                 damaged packet in 64 passes it. Shown for comparison; what
#                 goes wrong is counted under "changed, 1-char check".
#   get, crc      the far side a server, the near side fetching each file
#                 with its own GET, the CRC on both sides, faults from the
#                 first byte (the I, R and Send-Init packets too). One name
#                 in four has a run of three ("x1111.bin"), one a "#", one a
#                 "~", so that the R packet's name must be decoded. A file
#                 may be missing only when its own GET said "Failed" or
#                 "?Unable to receive initiate"; a GET that said "Completed"
#                 brought its file whole. "fell back" as for the CRC rows.
#
# Each run takes its settings from its number: three runs in four the near
# side sends and the far side receives, else the other way round (GET rows:
# always the far side's files); one in
# four moves all-256-values files with SET PARITY EVEN on both sides (8-bit
# prefixing); one in three uses a packet length from 30 to 94, one in three
# long packets (SET RECEIVE PACKET-LENGTH 4096, the start-up value, or 9024,
# the most, in turn; with extensions off these stay plain packets of 94),
# the others 94. The relay's seed is the run's number.
set -euo pipefail
cd "$(dirname "$0")/.."

files_per_rate="${1:-200}"
jobs="${JOBS:-6}"
extensions="${EXTENSIONS:-on}"
rows="${ROWS:-spared faulted 1-char get}"
rates="${RATES:-0.001 0.01}"
case "$extensions" in on | off) ;; *) echo "EXTENSIONS is on or off" >&2; exit 2 ;; esac
if [ -z "${2:-}" ]; then
  cmake -S . -B build -G Ninja > /dev/null
  cmake --build build --target tolvex fault_relay > /dev/null
fi
build="$(realpath "${2:-build}")"
tolvex="$build/tolvex"
relay="$build/fault_relay"
[ -x "$tolvex" ] && [ -x "$relay" ] || { echo "no tolvex or fault_relay in $build" >&2; exit 1; }

work="$(mktemp -d)"
keep="${KEEP:-$(mktemp -d /tmp/fault-suite-kept-XXXXXX)}"
mkdir -p "$keep"
trap 'rm -rf "$work"' EXIT

# A file of `size` bytes of the given kind.
make_file() {
  local path="$1" kind="$2" size="$3"
  case "$kind" in
    bin) head -c "$size" /dev/urandom > "$path" ;;
    # The writers of these two end on SIGPIPE once head has enough.
    txt) { base64 -w 72 /dev/urandom | sed 's/$/\r/' | head -c "$size" > "$path"; } || true ;;
    run) { yes 'aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa' | tr -d '\n' | head -c "$size" > "$path"; } || true ;;
    all)
      local block="$path.256" i
      : > "$block"
      for i in $(seq 0 255); do printf "\\$(printf '%03o' "$i")" >> "$block"; done
      while [ "$(stat -c %s "$block")" -lt "$size" ]; do
        cat "$block" "$block" > "$block.2" && mv "$block.2" "$block"
      done
      head -c "$size" "$block" > "$path"
      rm -f "$block"
      ;;
  esac
}

# Sets `size`, empty to 1 MB: empty one time in ten, else spread evenly over
# the orders of magnitude from 10 bytes up. RANDOM is drawn here, in the
# run's own shell: a subshell's RANDOM is seeded afresh, and the sizes
# would differ from one running of the same run number to the next.
random_size() {
  size=0
  [ $((RANDOM % 10)) -eq 0 ] && return
  local seed="$RANDOM$RANDOM"
  size=$(awk -v r="$seed" 'BEGIN { srand(r); printf "%d\n", 10 ^ (1 + 5 * rand()) }')
}

# One run: family, rate, run number, number of files. Appends one line to
# the results: family rate files identical failed corrupted changed hung
# crashed fell-back faults seconds.
one_run() {
  set +e  # a run goes to its end and reports whatever happened; it runs in its own subshell
  local family="$1" rate="$2" n="$3" count="$4"
  local dir="$work/$family-$rate-$n"
  mkdir -p "$dir/near" "$dir/far"
  RANDOM=$n
  local near_sends=1 parity="" length=94 check=3 spare=1 sender receiver i kind name size
  local -a names=()
  [ $((n % 4)) -eq 3 ] && near_sends=0
  [ $((n % 4)) -eq 1 ] && parity=",set parity even"
  [ $((n % 3)) -eq 2 ] && length=$((30 + RANDOM % 65))
  if [ "${LONG:-1}" = 1 ] && [ $((n % 3)) -eq 0 ]; then
    [ $((n % 6)) -eq 0 ] && length=9024 || length=4096
  fi
  [ "$family" = faulted ] && spare=0
  [ "$family" = 1-char ] && check=1
  [ "$family" = get ] && near_sends=0 spare=0
  if [ $near_sends -eq 1 ]; then sender=near receiver=far; else sender=far receiver=near; fi
  for ((i = 0; i < count; i++)); do
    if [ -n "$parity" ]; then kind=all; else
      case $((RANDOM % 3)) in 0) kind=bin ;; 1) kind=txt ;; *) kind=run ;; esac
      [ $((RANDOM % 8)) -eq 0 ] && kind=all
    fi
    case "$family-$((i % 4))" in
      get-1) name="x${i}111.$kind" ;;
      get-2) name="a#$i.$kind" ;;
      get-3) name="t~$i.$kind" ;;
      *) name="f$i.$kind" ;;
    esac
    names+=("$name")
    random_size
    make_file "$dir/$sender/$name" "$kind" "$size"
  done
  local setup="set timer on,set send timeout 1,set receive timeout 1,set block-check-type $check"
  setup+=",set receive packet-length $length$parity,set extensions $extensions"
  local far_cmds="$setup,receive" near_cmds="$setup,send *.*"
  [ $near_sends -eq 0 ] && far_cmds="$setup,send *.*" near_cmds="$setup,receive"
  if [ "$family" = get ]; then
    # The server ends when the line does, once the near side has gone.
    far_cmds="$setup,server" near_cmds="$setup"
    for name in "${names[@]}"; do near_cmds+=",get $name"; done
  fi
  local far="cd '$dir/far' && exec '$tolvex' --com1=stdio '$far_cmds' 2> ../far.err"
  local line="exec '$relay' --seed $n --byte-error-rate $rate --packet-drop-rate $rate"
  line+=" --packet-duplicate-rate $rate --spare-packets $spare --log '$dir/relay.log'"
  [ "${TRACE:-0}" = 1 ] && line+=" --trace '$dir/trace'"
  line+=" -- sh -c \"$far\""
  # A run that has not ended by then counts as hung: two minutes, and a
  # second for every 2000 bytes (a 1 MB file at 0.1 % takes about 80 s, a
  # megabyte of all 256 values with 8-bit prefixing three times as long).
  local bytes limit start end status=0
  bytes=$(cat "$dir/$sender"/* /dev/null | wc -c)
  limit=$((120 + bytes / 2000))
  start=$(date +%s.%N)
  (cd "$dir/near" && timeout -k 5 $limit "$tolvex" "--com1=exec:$line" "$near_cmds" \
     < /dev/null > "$dir/console" 2> "$dir/near.err") || status=$?
  end=$(date +%s.%N)

  local identical=0 failed=0 wrong=0 hung=0 crashed=0 said_failed=0 fell_back=0 f faults
  local acks far_status
  grep -q Failed "$dir/console" && said_failed=1
  # GET: what each GET's own progress screen said, one letter a GET in the
  # order of the files: C completed, F failed, ? neither or both.
  local outcomes=""
  if [ "$family" = get ]; then
    outcomes=$(awk 'BEGIN { RS = "Return retries" } NR > 1 {
        c = index($0, "Completed") > 0; f = index($0, "Failed") > 0 ||
                                           index($0, "?Unable to receive initiate") > 0
        printf "%s", c == f ? "?" : c ? "C" : "F" }' "$dir/console")
    [ ${#outcomes} -eq $count ] || wrong=$((wrong + 1))
  fi
  [ $status -eq 0 ] || hung=1
  far_status=$(sed -n 's/^command-status=//p' "$dir/relay.log")
  case "$far_status" in 0|129) ;; *) crashed=1 ;; esac
  [ -s "$dir/near.err" ] || [ -s "$dir/far.err" ] && crashed=1
  faults=$(grep -o 'total=[0-9]*' "$dir/relay.log" | awk -F= '{ s += $2 } END { print s + 0 }')
  # Bare acknowledgments travel from the receiving side only: in the data's
  # direction a damaged packet can read as one by chance.
  acks=$(grep "^$receiver-to-$sender " "$dir/relay.log" | grep -o 'one-char-check-acks=[0-9]*' |
           awk -F= '{ s += $2 } END { print s + 0 }')
  [ "$acks" -gt 0 ] && fell_back=1
  for ((i = 0; i < count; i++)); do
    name="${names[$i]}"
    f="$dir/$sender/$name"
    local outcome="${outcomes:$i:1}"
    if [ "$family" = get ] && [ "$outcome" = "?" ]; then
      wrong=$((wrong + 1))
    elif [ ! -e "$dir/$receiver/$name" ]; then
      if [ "$family" = get ]; then
        [ "$outcome" = F ] && failed=$((failed + 1)) || wrong=$((wrong + 1))
      else
        [ $said_failed -eq 1 ] && failed=$((failed + 1)) || wrong=$((wrong + 1))
      fi
    elif cmp -s "$f" "$dir/$receiver/$name"; then identical=$((identical + 1))
    else wrong=$((wrong + 1)); fi
  done
  for f in "$dir/$receiver"/*; do
    [ -e "$f" ] || continue
    [ -e "$dir/$sender/$(basename "$f")" ] || wrong=$((wrong + 1))
  done
  local corrupted=$wrong changed=0
  if [ $check -eq 1 ]; then corrupted=0 changed=$wrong fell_back=0; fi
  if [ $corrupted -gt 0 ] || [ $hung -gt 0 ] || [ $crashed -gt 0 ] || [ $fell_back -gt 0 ] ||
     { [ "${KEEP_FAILED:-0}" = 1 ] && [ $failed -gt 0 ]; }; then
    cp -r "$dir" "$keep/"
    echo "kept: $keep/$(basename "$dir") (exit status $status, far side's ${far_status:-unknown}," \
         "$corrupted corrupted)" >&2
  fi
  rm -rf "$dir"
  echo "$family $rate $count $identical $failed $corrupted $changed $hung $crashed $fell_back" \
       "$faults" \
       "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }') $n $length" >> "$work/results"
}

# All runs of one row, JOBS at a time; then the row's wall time.
run_row() {
  local family="$1" rate="$2" files=0 left="$3" n=0 count start
  start=$(date +%s)
  while [ "$left" -gt 0 ]; do
    n=$((n + 1))
    count=$((1 + (n * 7) % 6))
    [ $count -gt "$left" ] && count=$left
    left=$((left - count))
    if [ -n "${ONLY:-}" ] && [[ " $ONLY " != *" $n "* ]]; then continue; fi
    files=$((files + count))
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
    one_run "$family" "$rate" "$n" "$count" &
  done
  wait
  echo "$family $rate $files $(($(date +%s) - start))" >> "$work/rows"
}

: > "$work/results"
: > "$work/rows"
for rate in $rates; do
  for family in $rows; do
    if [ "$family" = 1-char ]; then
      run_row 1-char "$rate" $(((files_per_rate + 3) / 4))
    else
      run_row "$family" "$rate" "$files_per_rate"
    fi
  done
done

echo "extensions $extensions"
awk -v rows="$work/rows" '
  BEGIN {
    while ((getline line < rows) > 0) {
      split(line, w, " "); k = w[1] " " w[2]; order[++n] = k; asked[k] = w[3]; wall[k] = w[4]
    }
    name["spared"] = "crc, spared"; name["faulted"] = "crc, faulted"; name["1-char"] = "1-char"
    name["get"] = "get, crc"
  }
  # Each row, and apart the runs of it with long packets (their seconds summed, not a wall time).
  function add(k) {
    runs[k]++; files[k] += $3; same[k] += $4; failed[k] += $5; bad[k] += $6
    changed[k] += $7; hung[k] += $8; crashed[k] += $9; fell[k] += $10; faults[k] += $11
    seconds[k] += $12
  }
  { add($1 " " $2); if ($14 > 94) add($1 " " $2 " long") }
  function show(k, label, time) {
    split(k, w, " ")
    printf "%-6s %-13s %5d %6d %10d %8d %10d %8d %6s %6d %8d %9d %7s\n", label,
           name[w[1]], runs[k], files[k], same[k], failed[k], bad[k], changed[k],
           w[1] == "1-char" ? "-" : fell[k], hung[k], crashed[k], faults[k], time
  }
  END {
    printf "%-6s %-13s %5s %6s %10s %8s %10s %8s %6s %6s %8s %9s %7s\n", "rate", "check", "runs",
           "files", "identical", "failed", "corrupted", "changed", "fell", "hung", "crashed",
           "faults", "wall s";
    printf "%-6s %-13s %5s %6s %10s %8s %10s %8s %6s %6s %8s %9s %7s\n", "", "", "", "", "",
           "cleanly", "", "1-char", "back", "", "", "injected", "";
    for (i = 1; i <= n; i++) {
      k = order[i]; split(k, w, " ")
      show(k, (w[2] * 100) " %", wall[k])
      if ((k " long") in runs) show(k " long", " long", sprintf("(%d)", seconds[k " long"]))
      if (files[k] != asked[k]) { printf "  (%d files asked for: a run was lost)\n", asked[k]; lost = 1 }
      worst += bad[k] + hung[k] + crashed[k] + fell[k]
    }
    exit (worst > 0 || lost) }' "$work/results" || status=$?
[ -z "${RESULTS:-}" ] || cp "$work/results" "$RESULTS"
exit "${status:-0}"
