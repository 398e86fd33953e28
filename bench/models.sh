#!/usr/bin/env bash
# spanscan's model families as a user runs them: a catalogue model's brute force beside crc32's in
# the same rounds, the other families', --stored after over 16 MiB, the whole catalogue with --stored
# after, and --each over three files of 16 MiB.
#
#   bash bench/models.sh [SPANSCAN] [ROUNDS]
#
# Each figure is the median of ROUNDS runs (default 5) of the whole process, output discarded.
set -euo pipefail
cd "$(dirname "$0")/.."
spanscan=$(realpath "${1:-build/ci/spanscan/spanscan}")
rounds=${2:-5}
dir=${TMPDIR:-/tmp}/spanscan-models
mkdir -p "$dir"
cd "$dir"

# 16 MiB of random data with a CRC-32 (little-endian) stored after a span from 1234567 to 9876542,
# and the first 1 MiB with one after 12345 to 654320.
python3 - <<'PY'
import os, random, struct, zlib
random.seed(15)
for name, size, first, last in (("r16m.bin", 16 << 20, 1234567, 9876542), ("r1m.bin", 1 << 20, 12345, 654320)):
    data = bytearray(random.getrandbits(8) for _ in range(size)) if size <= 1 << 20 else bytearray(os.urandom(size))
    data[last + 1:last + 5] = struct.pack("<I", zlib.crc32(data[first:last + 1]))
    open(name, "wb").write(data)
# Three files of 16 MiB, each with its own CRC-32 of the span 0x100..-0x40.
args = []
for i in range(3):
    data = os.urandom(16 << 20)
    open("each%d.bin" % i, "wb").write(data)
    args.append("each%d.bin:%08X" % (i, zlib.crc32(data[0x100:len(data) - 0x40 + 1])))
open("each.args", "w").write(" ".join(args))
PY

seconds() {
  local start=$EPOCHREALTIME
  "$@" > out.txt 2>&1 || true
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A runs=(
  [crc32]="$spanscan crc32 -t 12345678 -s r16m.bin"
  [crc-32]="$spanscan crc -m CRC-32/ISO-HDLC -t 12345678 -s r16m.bin"
  [crc-32c]="$spanscan crc -m CRC-32C -t 12345678 -s r16m.bin"
  [crc-32-mpeg2]="$spanscan crc -m CRC-32/MPEG-2 -t 12345678 -s r16m.bin"
  [crc-64-xz]="$spanscan crc -m CRC-64/XZ -t 12345678 -s r16m.bin"
  [stored-16m]="$spanscan crc -m CRC-32 --stored after r16m.bin"
  [all-stored-1m]="$spanscan crc -m all --min-width 24 --stored after r1m.bin"
  [modsum-16m]="$spanscan modsum --accumulator 32 --element 4 --stored after r16m.bin"
  [fletcher-32]="$spanscan fletcher -m Fletcher-32 -t 12345678 -s r16m.bin"
  [adler-32]="$spanscan fletcher -m Adler-32 -t 12345678 -s r16m.bin"
  [djb2]="$spanscan polyhash -m djb2 -t 12345678 -s r16m.bin"
  [crc-82]="$spanscan crc -m CRC-82/DARC -t 12345678 -s r16m.bin"
  [each-3x16m]="$spanscan crc32 --each $(cat each.args)"
)
order=(crc32 crc-32 crc-32c crc-32-mpeg2 crc-64-xz stored-16m all-stored-1m modsum-16m fletcher-32 adler-32 djb2
  crc-82 each-3x16m)
for tool in "${order[@]}"; do : > "times-$tool"; done
for ((round = 0; round < rounds; ++round)); do
  for tool in "${order[@]}"; do seconds ${runs[$tool]} >> "times-$tool"; done
done
# About n^2 / 2^33 spans of random data match a CRC-32 by chance: 32 K lines here, the span among them.
$spanscan crc -m CRC-32 --stored after r16m.bin > stored.txt
echo "stored-16m: $(wc -l < stored.txt) lines, span 12D687-96B43E $(grep -q 'addr:0012D687-0096B43E' stored.txt && echo found || echo MISSING)"
$spanscan crc -m all --min-width 24 --stored after r1m.bin > all.txt
echo "all-stored-1m: $(wc -l < all.txt) lines, span 3039-9FBF0 $(grep -q 'addr:00003039-0009FBF0 / CRC-32/ISO-HDLC' all.txt && echo found || echo MISSING)"
echo "each-3x16m: $($spanscan crc32 --each $(cat each.args) | tr '\n' ' ')"
base=$(median < times-crc32)
for tool in "${order[@]}"; do
  t=$(median < "times-$tool")
  awk -v n="$tool" -v t="$t" -v b="$base" 'BEGIN { printf "%-14s %7.3f s  %5.2f x crc32 -s\n", n, t, t / b }'
done
