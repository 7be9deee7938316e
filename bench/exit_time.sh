#!/usr/bin/env bash
# How long tolvex takes to start and EXIT with an exec: line (its program
# started, told to hang up and waited for), beside the same with no line.
#
#   bench/exit_time.sh [TOLVEX] [RUNS]
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/bench_common.sh"
bench_tolvex "${1:-}"
runs="${2:-50}"

# ms per run of "$@", RUNS times in a row.
per_run() {
  local start end
  start=$(date +%s%N)
  for _ in $(seq "$runs"); do "$@" < /dev/null > /dev/null; done
  end=$(date +%s%N)
  awk -v ns=$((end - start)) -v n="$runs" 'BEGIN { printf "%.2f", ns / n / 1e6 }'
}

with=$(per_run "$tolvex" "--com1=exec:exec cat" exit)
without=$(per_run "$tolvex" exit)
echo "start and EXIT, ms per run over $runs runs"
printf '  %-22s %8s\n' "with an exec: line" "$with" "no line" "$without"
awk -v a="$with" -v b="$without" 'BEGIN { printf "  with / without: %.2f\n", a / b }'
