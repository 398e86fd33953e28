#!/usr/bin/env bash
# spanscan reverse as a user runs it: Adler-32, Fletcher-32, djb2 and FNV-1a/64 (and CRC-32 beside
# them) from three samples of 301 / 1,001 / 4,003 bytes, each family alone, the sums and hashes
# together, and every family at once; on all the CPUs the process may use, then on two.
#
#   bash bench/reverse.sh [SPANSCAN] [ROUNDS]
#
# Each figure is the median of ROUNDS runs (default 11) of the whole process, output discarded;
# the cases take turns within each round, so that load from other work on the machine falls on all
# of them alike. It also checks that each run names the checksum its samples came from.
set -euo pipefail
cd "$(dirname "$0")/.."
spanscan=$(realpath "${1:-build/ci/spanscan/spanscan}")
rounds=${2:-11}
dir=${TMPDIR:-/tmp}/spanscan-reverse
mkdir -p "$dir"
cd "$dir"

# The samples, and each one's Adler-32, Fletcher-32 (16-bit little-endian words, an odd last byte
# read with a zero after it), djb2 and CRC-32.
python3 - <<'PY'
import random, zlib
random.seed(21)
def fletcher32(b):
    b = b + b"\0" * (len(b) % 2)
    a = s = 0
    for i in range(0, len(b), 2):
        a = (a + (b[i] | b[i + 1] << 8)) % 65535
        s = (s + a) % 65535
    return s << 16 | a
def djb2(b):
    h = 5381
    for x in b:
        h = (h * 33 + x) & 0xFFFFFFFF
    return h
def fnv1a64(b):
    h = 0xCBF29CE484222325
    for x in b:
        h = ((h ^ x) * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h
with open("values.txt", "w") as out:
    for n in (301, 1001, 4003):
        data = bytes(random.getrandbits(8) for _ in range(n))
        open(f"s{n}.bin", "wb").write(data)
        out.write(f"s{n}.bin {zlib.adler32(data):08X} {fletcher32(data):08X} {djb2(data):08X} {zlib.crc32(data):08X} "
                  f"{fnv1a64(data):016X}\n")
PY
samples() { awk -v k="$1" '{ printf "%s:%s ", $1, $k }' values.txt; }

seconds() {
  local start=$EPOCHREALTIME
  "$@" > out.txt 2>&1 || true
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.4f\n", b - a }'
}
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

names=(adler32 fletcher32 djb2 fnv1a64 sums-hashes crc32 all)
declare -A runs=(
  [adler32]="reverse -f fletcher $(samples 2)"
  [fletcher32]="reverse -f fletcher $(samples 3)"
  [djb2]="reverse -f polyhash $(samples 4)"
  [fnv1a64]="reverse -f polyhash $(samples 6)"
  [sums-hashes]="reverse -f modsum -f fletcher -f polyhash $(samples 2)"
  [crc32]="reverse -f crc --width 32 $(samples 5)"
  [all]="reverse $(samples 2)"
)
declare -A what=([adler32]="-f fletcher, Adler-32" [fletcher32]="-f fletcher, Fletcher-32" [djb2]="-f polyhash, djb2"
  [fnv1a64]="-f polyhash, FNV-1a/64" [sums-hashes]="-f modsum -f fletcher -f polyhash, Adler-32"
  [crc32]="-f crc --width 32, CRC-32" [all]="every family, Adler-32")
declare -A expect=([adler32]=Adler-32 [fletcher32]=Fletcher-32 [djb2]=djb2 [fnv1a64]=FNV-1a/64
  [sums-hashes]=Adler-32 [crc32]=CRC-32/ISO-HDLC [all]=Adler-32)
for name in "${names[@]}"; do
  # shellcheck disable=SC2086
  "$spanscan" ${runs[$name]} 2> /dev/null | grep -q "  ${expect[$name]}" || echo "warning: $name did not find ${expect[$name]}"
done

cpus=$(nproc)
for cores in all 2; do
  # Two CPUs: this shell's affinity, which every run inherits (taskset in front would add its own exec).
  [ "$cores" = 2 ] && taskset -pc 0,1 $$ > /dev/null
  for name in "${names[@]}" startup; do : > "times-$cores-$name"; done
  for ((round = 0; round < rounds; ++round)); do
    seconds "$spanscan" --version >> "times-$cores-startup"
    for name in "${names[@]}"; do
      # shellcheck disable=SC2086
      seconds "$spanscan" ${runs[$name]} >> "times-$cores-$name"
    done
  done
done

echo "spanscan reverse from three samples of 301 / 1,001 / 4,003 bytes (median of $rounds whole runs, seconds):"
printf '  %-46s %9s %9s\n' "reverse ..., the samples' checksum" "$cpus CPUs" "2 CPUs"
printf '  %-46s %9s %9s\n' "(spanscan --version: the process alone)" "$(median < times-all-startup)" \
  "$(median < times-2-startup)"
for name in "${names[@]}"; do
  printf '  %-46s %9s %9s\n' "${what[$name]}" "$(median < "times-all-$name")" "$(median < "times-2-$name")"
done
