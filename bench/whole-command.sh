#!/usr/bin/env bash
# spanscan as a user runs it: beside 7z and rhash over 1 GiB in the page cache, its line rate to /dev/null, its peak memory.
#
#   bash bench/whole-command.sh [SPANSCAN] [ROUNDS]
#
# The peers run in the same rounds, one after the other, so that load from other work on the
# machine falls on all of them alike; each figure is the median of ROUNDS runs (default 7).
# "idle" sleeps 3 s before every run, which is when a fresh buffer's pages cost most.
set -euo pipefail
cd "$(dirname "$0")/.."
spanscan=$(realpath "${1:-build/ci/spanscan/spanscan}")
rounds=${2:-7}
dir=${TMPDIR:-/tmp}/spanscan-whole-command
mkdir -p "$dir"
cd "$dir"

[ -f r1g.bin ] || head -c $((1 << 30)) /dev/urandom > r1g.bin
[ -f r4m.bin ] || head -c $((4 << 20)) r1g.bin > r4m.bin
[ -f z8k.bin ] || head -c $((8 << 10)) /dev/zero > z8k.bin
[ -f z16m.bin ] || truncate -s $((16 << 20)) z16m.bin
[ -f z4g8k.bin ] || truncate -s $(((1 << 32) + (8 << 10))) z4g8k.bin
cat r1g.bin > /dev/null  # into the page cache

# Seconds of one run, its output discarded; and its peak resident set in KiB.
seconds() {
  local start=$EPOCHREALTIME
  "$@" > /dev/null 2>&1
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", b - a }'
}
# The maximum resident set of one run (a run that finds no match exits 1, and says so first in time.txt).
peak_kib() { /usr/bin/time -o time.txt -f "%M" "$@" > /dev/null 2>&1 || true; tail -n 1 time.txt; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A runs=(
  [spanscan]="$spanscan crc32 -r 0:3FFFFFFF r1g.bin"
  [7z]="7z h -scrcCRC32 r1g.bin"
  [rhash]="rhash --crc32 r1g.bin"
)
for mode in back-to-back idle; do
  for tool in spanscan 7z rhash; do : > "times-$mode-$tool"; done
  for ((round = 0; round < rounds; ++round)); do
    for tool in spanscan 7z rhash; do
      [ "$mode" = idle ] && sleep 3
      # shellcheck disable=SC2086
      seconds ${runs[$tool]} >> "times-$mode-$tool"
    done
  done
done

echo "Whole command over 1 GiB in the page cache (median of $rounds, seconds):"
printf '  %-13s %9s %9s %9s   %s\n' mode spanscan 7z rhash "7z / spanscan (target >= 2)"
for mode in back-to-back idle; do
  s=$(median < "times-$mode-spanscan")
  z=$(median < "times-$mode-7z")
  r=$(median < "times-$mode-rhash")
  printf '  %-13s %9s %9s %9s   %s\n' "$mode" "$s" "$z" "$r" "$(awk -v s="$s" -v z="$z" 'BEGIN { printf "%.1f", z / s }')"
done

echo "Match lines through spanscan to /dev/null (median of 3; target >= 60 M lines/s):"
line_rate() {
  local lines time arg counted=()
  for arg in "$@"; do [[ $arg == --json ]] || counted+=("$arg"); done  # a count is one number, JSON or not
  lines=$("$spanscan" "${counted[@]}" --count | tail -1)
  time=$(for _ in 1 2 3; do seconds "$spanscan" "$@"; done | median)
  printf '  %-52s %10s lines %6s s %6.1f M lines/s\n' "$*" "$lines" "$time" \
    "$(awk -v l="$lines" -v s="$time" 'BEGIN { print l / s / 1e6 }')"
}
line_rate sum --scan-all --target 0 -r 0:1FFF z8k.bin
line_rate crc16 --scan-all --target 1234 -r 0:3FFFFF r4m.bin
# The same events as JSON Lines, and as text lines whose offsets pass 32 bits (sums over zeros placed past 4 GiB).
line_rate sum --scan-all --target 0 --json -r 0:1FFF z8k.bin
line_rate crc16 --scan-all --target 1234 --json -r 0:3FFFFF r4m.bin
line_rate sum --scan-all --target 0 -r 100000000:+2000 z4g8k.bin

echo "Peak memory of plain passes (maximum resident set; target < 32 MiB whatever the range):"
peak() { printf '  %-52s %8s KiB\n' "$*" "$(peak_kib "$spanscan" "$@")"; }
peak crc32 -r 0:3FFFFFFF r1g.bin
peak crc32 --pad -r 0:FFFFFFFF r1g.bin
peak crc16 --target 1234 -r 0:3FFFFFFF r1g.bin
peak sum --target 1234 -r 0:3FFFFFFF r1g.bin
peak sum --target 0 -r 0:FFFFFF z16m.bin
peak crc -m CRC-32 r1g.bin
peak crc -m CRC-64/XZ -t 1234 r1g.bin
peak modsum --accumulator 32 --element 4 r1g.bin
peak crc -m all r1g.bin
