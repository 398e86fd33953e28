#!/usr/bin/env bash
# Builds the page (the wasm preset) and drives it in headless Chromium against the native spanscan, byte for byte.
#
#   bash scripts/web-test.sh [NATIVE_SPANSCAN]
#
# NATIVE_SPANSCAN defaults to the ci build's. The test's one npm package (puppeteer-core, which drives Debian's
# chromium and downloads no browser) is installed from the lock file into web/test/node_modules.
set -euo pipefail
cd "$(dirname "$0")/.."
native=$(realpath "${1:-build/ci/spanscan/spanscan}")
[ -x "$native" ] || { echo "web-test: no native spanscan at $native (build the ci preset first)" >&2; exit 2; }
cmake --preset wasm
cmake --build --preset wasm -j "$(nproc)"
(cd web/test && npm ci --no-audit --no-fund --loglevel=error)
node web/test/page-test.mjs build/wasm/web "$native"
