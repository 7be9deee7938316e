#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for SECONDS on its seed
# corpus, at most FUZZ_JOBS (default 7) at once. New corpus entries, crash
# inputs and logs go to a scratch directory (FUZZ_SCRATCH, or a new one under
# TMPDIR, removed afterwards when nothing failed). Prints one line per target
# and fails when any target crashed, timed out or ran out of memory.
#   fuzz/run.sh SECONDS [TARGET...]     TARGET: packet_reader, decoder, ...
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(packet_reader decoder send_init file_names emulator parser command_file)
if [ $# -lt 1 ] || ! [[ $1 =~ ^[0-9]+$ ]]; then
  echo "usage: $0 SECONDS [TARGET...]  (targets: ${all_targets[*]})" >&2
  exit 2
fi
seconds=$1
shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")
for t in "${targets[@]}"; do
  [ -d "fuzz/corpus/$t" ] || { echo "unknown target: $t" >&2; exit 2; }
done
command -v clang++ >/dev/null || { echo "clang++ is needed for the fuzz targets" >&2; exit 2; }

build=${FUZZ_BUILD:-build-fuzz}
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
CC=clang CXX=clang++ cmake -S . -B "$build" "${generator[@]}" -DTOLVEX_FUZZ=ON -DTOLVEX_TESTS=OFF >/dev/null
cmake --build "$build" --parallel --target "${targets[@]/#/fuzz_}" >/dev/null

if [ -n "${FUZZ_SCRATCH:-}" ]; then
  scratch=$FUZZ_SCRATCH
  keep=1
else
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/tolvex-fuzz.XXXXXX")
  keep=0
fi

# One target: the scratch corpus first (new entries go there), the seeds
# second. Its exit status is left in the target's directory.
run_one() {
  local t=$1 dir="$scratch/$1" status=0
  mkdir -p "$dir/corpus" "$dir/tmp"
  TMPDIR="$dir/tmp" "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$dir/" \
    "$dir/corpus" "fuzz/corpus/$t" >"$dir/log" 2>&1 || status=$?
  echo "$status" >"$dir/status"
}

for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "${FUZZ_JOBS:-7}" ]; do wait -n || true; done
  run_one "$t" &
done
wait

failed=0
for t in "${targets[@]}"; do
  status=$(cat "$scratch/$t/status" 2>/dev/null || echo missing)
  log="$scratch/$t/log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]* ft: [0-9]*' "$log" | tail -1)
  if [ "$status" = 0 ]; then
    echo "fuzz_$t: ok, ${runs:-?} runs in ${seconds}s, ${cov:-no coverage line}"
  else
    failed=1
    artifact=$(ls "$scratch/$t"/{crash,timeout,oom,leak}-* 2>/dev/null | head -1 || true)
    echo "fuzz_$t: FAILED (status $status) ${artifact:+input $artifact}, log $log"
  fi
done

if [ "$failed" -ne 0 ] || [ "$keep" -eq 1 ]; then
  echo "scratch directory: $scratch"
else
  rm -rf "$scratch"
fi
exit "$failed"
