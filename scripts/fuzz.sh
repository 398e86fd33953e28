#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time from its committed corpus; fails on any crash.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-40}
cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"
for target in hexfield engine modeltext modelengine; do
  # New inputs go to a scratch folder; the committed corpus is only read.
  scratch=build/fuzz/corpus/$target
  mkdir -p "$scratch"
  # 4 KiB inputs: single passes long enough to cross the engines' block and chunk sizes.
  build/fuzz/fuzz/fuzz_$target -max_total_time="$seconds" -max_len=4096 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ "$scratch" "fuzz/corpus/$target"
done
