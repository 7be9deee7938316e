#!/usr/bin/env bash
# How much of a paced 9600 baud line a transfer between two copies of tolvex
# turns into file data, for a random and a text file of 64 KB, and the CPU the
# sending copy takes meanwhile.
#
#   bench/pace_efficiency.sh [TOLVEX] [KILOBYTES]
#
# Both sides run with --pace (10 bits a byte, so baud/10 characters a second
# each way) and TIMER ON; the near copy has SET EXTENSIONS OFF, so that the
# sending copy serves it the plain protocol, whose limit is computed below. The far copy, the exec: line's program, sends; the
# near copy receives, then keeps the line open for 2 s (RUN sleep) so that the
# sender ends by itself. GNU time measures the sender alone: the rate is the
# file over its whole run, the CPU its own over the same time.
#
# The protocol's own limit: a D packet carries at most D = 88 encoded data
# characters (the sender's packet length 94, the receive length we announce,
# less LEN, SEQ, TYPE, a one-character check, and 2 kept back for the repeat
# prefix both sides agree on), and goes on the line as F = D + 6 = 94
# characters: mark, LEN, SEQ, TYPE, the data, the check and CR, as a trace of
# the writes shows. Each is answered by an ACK of A = 6 characters (mark,
# LEN, SEQ, TYPE, check, CR) before the next is sent. A file byte takes c
# characters on average: 1, plus 1 for a control character (low 7 bits below
# 32 or 127) and for the prefix characters # and ~ themselves; the line is 8
# bits wide, so no 8-bit prefix. c is counted over the file itself (about
# 1.27 for random data, 1.0 for text). Then
#     limit = (baud / 10) * (D / c) / (F + A)   file bytes a second
# and the share reported is the measured file bytes a second over the limit.
# D is the encoder's budget; a packet whose last byte needs a prefix carries
# one character more, so the share can read a little above 100 %.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
source "$here/bench_common.sh"
bench_tolvex "${1:-}"
kilobytes="${2:-64}"
baud=9600 D=88 F=94 A=6
bench_need_gnu_time
bench_work
mkdir -p "$work/near" "$work/far"
bytes=$((kilobytes * 1024))
head -c "$bytes" /dev/urandom > "$work/far/random.bin"
awk -v n="$bytes" 'BEGIN { for (i = 0; t < n; i++) {
    line = sprintf("line %06d: the quick brown fox jumps over the lazy dog.\r\n", i); t += length(line); printf "%s", line } }' \
    > "$work/far/text.big" && head -c "$bytes" "$work/far/text.big" > "$work/far/text.txt" && rm "$work/far/text.big"

chars_per_byte() {  # the mean encoded length c of a file's bytes
    od -An -v -tu1 "$1" | awk '{ for (i = 1; i <= NF; i++) { b = $i % 128; n++;
        c += 1 + (b < 32 || b == 127 || b == 35 || b == 126) } } END { printf "%.4f", c / n }'
}

echo "moving $bytes bytes between two copies at $baud baud, --pace on both sides"
printf '  %-11s %7s %9s %9s %9s %8s %10s  %s\n' file c "limit B/s" "got B/s" "share" seconds "CPU/core" arrived
for name in random.bin text.txt; do
    rm -f "$work/near/$name" "$work/sender.time"
    (cd "$work/near" &&
     timeout 600 "$tolvex" --pace --com1="exec:cd $work/far && /usr/bin/time -f '%e %U %S' -o $work/sender.time $tolvex --pace --com1=stdio set timer on,send $name" \
       "set extensions off,set timer on,receive,run sleep 2" < /dev/null > "$work/near.out")
    for _ in $(seq 1 100); do [ -s "$work/sender.time" ] && break; sleep 0.05; done
    [ -s "$work/sender.time" ] || { echo "the sender did not finish" >&2; exit 1; }
    read -r wall user sys < <(tail -n 1 "$work/sender.time")
    same=identical
    cmp -s "$work/far/$name" "$work/near/$name" || same=DIFFERENT
    c=$(chars_per_byte "$work/far/$name")
    awk -v n="$name" -v b="$bytes" -v c="$c" -v w="$wall" -v u="$user" -v s="$sys" -v same="$same" \
        -v baud="$baud" -v F="$F" -v D="$D" -v A="$A" 'BEGIN {
        limit = (baud / 10) * (D / c) / (F + A);
        got = b / w;
        printf "  %-11s %7.3f %9.1f %9.1f %8.1f%% %8.1f %9.2f%%  %s\n", n, c, limit, got, 100 * got / limit, w, 100 * (u + s) / w, same }'
done
