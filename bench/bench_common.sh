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

# The reference: sz sends $work/near/big.bin to rz over a pseudo-terminal
# pair into $work/far-rz. Sets $r_wall, $r_cpu (both sides) and $r_same
# (identical or DIFFERENT).
bench_sz_to_rz() {
  (cd "$work/near" &&
   timeout 3600 python3 "$here/pty_pair.py" "cd $work/far-rz && exec rz -b -y -q" sz -b -q big.bin \
     2> "$work/rz.time")
  r_wall=$(sed -n 's/.*wall=\([0-9.]*\).*/\1/p' "$work/rz.time")
  r_cpu=$(sed -n 's/.*cpu=\([0-9.]*\).*/\1/p' "$work/rz.time")
  r_same=identical
  cmp -s "$work/near/big.bin" "$work/far-rz/big.bin" || r_same=DIFFERENT
}
