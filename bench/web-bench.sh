#!/usr/bin/env bash
# The page in headless Chromium against the native spanscan on one thread (bench/web-bench.mjs): CRC-32 of a
# 256 MiB file, and CRC-32 brute force over 1 MiB with a target.
#
#   bash bench/web-bench.sh [NATIVE_SPANSCAN] [ROUNDS]
#
# Both run in the same rounds, one after the other, so that load from other work on the machine falls on both
# alike; each figure is the median of ROUNDS (default 7). Builds the page first; the native program defaults to the
# ci build's.
set -euo pipefail
cd "$(dirname "$0")/.."
native=$(realpath "${1:-build/ci/spanscan/spanscan}")
rounds=${2:-7}
[ -x "$native" ] || { echo "web-bench: no native spanscan at $native (build the ci preset first)" >&2; exit 2; }
cmake --preset wasm >/dev/null
cmake --build --preset wasm -j 6
(cd web/test && npm ci --no-audit --no-fund --loglevel=error)
node bench/web-bench.mjs build/wasm/web "$native" "$rounds"
