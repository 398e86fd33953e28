#!/usr/bin/env bash
# --group as a user runs it: the brute force of a 16-bit CRC over 16 MiB of random data, whose 2.1e9 chance
# matches come as 65536 group lines, beside the same brute force's count (-n) in the same rounds; also a 32- and a
# 64-bit model (radix-sorted keys) and a modular sum with --group.
#
#   bash bench/group.sh [SPANSCAN] [ROUNDS]
#
# Each figure is the median of ROUNDS runs (default 5) of the whole process, output to /dev/null, on every CPU.
set -euo pipefail
cd "$(dirname "$0")/.."
spanscan=$(realpath "${1:-build/ci/spanscan/spanscan}")
rounds=${2:-5}
dir=${TMPDIR:-/tmp}/spanscan-group
mkdir -p "$dir"
cd "$dir"
[ -s r16m.bin ] || head -c $((16 << 20)) /dev/urandom > r16m.bin

seconds() {
  local start=$EPOCHREALTIME
  "$@" > /dev/null 2>&1 || true
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A runs=(
  [crc16-group]="$spanscan crc -m CRC-16/ARC -s -t 1234 --group r16m.bin"
  [crc16-count]="$spanscan crc -m CRC-16/ARC -s -t 1234 -n r16m.bin"
  [crc16-group-json]="$spanscan crc -m CRC-16/ARC -s -t 1234 --group -j r16m.bin"
  [crc32-group]="$spanscan crc -m CRC-32 -s -t 12345678 --group r16m.bin"
  [crc64-group]="$spanscan crc -m CRC-64/XZ -s -t 12345678 --group r16m.bin"
  [modsum16-group]="$spanscan modsum --accumulator 16 --element 2 -s -t 1234 --group r16m.bin"
)
order=(crc16-group crc16-count crc16-group-json crc32-group crc64-group modsum16-group)
for tool in "${order[@]}"; do : > "times-$tool"; done
for ((round = 0; round < rounds; ++round)); do
  for tool in "${order[@]}"; do seconds ${runs[$tool]} >> "times-$tool"; done
done
for tool in "${order[@]}"; do printf '%-18s %7.3f s\n' "$tool" "$(median < "times-$tool")"; done
# What the groups stand for, and what they take to print.
summary=$(${runs[crc16-group-json]} | tail -n 1)
echo "crc16-group: $(${runs[crc16-group]} | wc -l) lines, $(${runs[crc16-group]} | wc -c) bytes; $summary"
echo "crc16-count: $(${runs[crc16-count]})"
