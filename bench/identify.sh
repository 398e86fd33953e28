#!/usr/bin/env bash
# spanscan identify as a user runs it: every model and family over 1 MiB of random data with a CRC-32 planted after
# a span, on all the CPUs the process may use; beside it one model's --stored after search, which each candidate is.
#
#   bash bench/identify.sh [SPANSCAN] [ROUNDS]
#
# Each figure is the median of ROUNDS whole-process runs (default 5), output discarded; the peak memory is the
# maximum resident set of one run. The goal: identify within 10 s.
set -euo pipefail
cd "$(dirname "$0")/.."
spanscan=$(realpath "${1:-build/ci/spanscan/spanscan}")
rounds=${2:-5}
dir=${TMPDIR:-/tmp}/spanscan-identify
mkdir -p "$dir"
cd "$dir"

# 1 MiB of random data with the CRC-32 of 40 .. FFFBB stored little-endian after it.
python3 - <<'PY'
import random, struct, zlib
random.seed(7)
data = bytearray(random.getrandbits(8) for _ in range(1 << 20))
first, last = 0x40, (1 << 20) - 0x45
data[last + 1:last + 5] = struct.pack("<I", zlib.crc32(data[first:last + 1]))
open("planted1m.bin", "wb").write(data)
PY

seconds() {
  local start=$EPOCHREALTIME
  "$@" > out.txt 2>&1 || true
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f\n", b - a }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A runs=(
  [identify]="$spanscan identify planted1m.bin"
  [one-model]="$spanscan crc -m CRC-32/ISO-HDLC --stored after --threads 1 planted1m.bin"
)
order=(identify one-model)
for tool in "${order[@]}"; do : > "times-$tool"; done
for ((round = 0; round < rounds; ++round)); do
  for tool in "${order[@]}"; do seconds ${runs[$tool]} >> "times-$tool"; done
done

$spanscan identify --top 1 planted1m.bin > first.txt 2> notes.txt || true
echo "CPUs the process may use: $(nproc); load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "first candidate: $(head -1 first.txt) $(grep -q 'stored after:little' first.txt && grep -q '00000040-000FFFBB' first.txt && echo '(the planted span)' || echo '(NOT the planted CRC)')"
for tool in "${order[@]}"; do
  printf '%-10s %7.3f s\n' "$tool" "$(median < "times-$tool")"
done
/usr/bin/time -o time.txt -f "%M" $spanscan identify planted1m.bin > /dev/null 2>&1 || true
echo "identify peak memory: $(cat time.txt) KiB"
