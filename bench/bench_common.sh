# What the benchmark scripts share before they measure, sourced by each
# after it has set $here to its own directory: the tolvex binary to run,
# the tools a script compares with or times by (installed when missing),
# and a work directory removed at exit.

# $tolvex: the binary at $1 (empty: build-bench's), which must be executable.
bench_tolvex() {
  tolvex="$(realpath "${1:-$here/../build-bench/tolvex}")"
  [ -x "$tolvex" ] || { echo "no executable at $tolvex (build first)" >&2; exit 1; }
}

bench_install() { apt-get update -qq && apt-get install -y -qq "$@" > /dev/null; }

# sz and rz, the reference transfer.
bench_need_lrzsz() {
  command -v sz > /dev/null && command -v rz > /dev/null || bench_install lrzsz
}
# GNU time, which reports each side's wall clock and CPU.
bench_need_gnu_time() { [ -x /usr/bin/time ] || bench_install time; }
bench_need_tmux() { command -v tmux > /dev/null || bench_install tmux; }

# $work: a new directory, removed at exit. A script with more to clean up at
# exit sets its own trap after this.
bench_work() {
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
}
