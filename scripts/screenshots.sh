#!/usr/bin/env bash
# Renders the three programs' windows, as they open, offscreen to docs/screenshots/<tool>.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target foldscan_screenshot wordpoly_screenshot quadpoly_screenshot
mkdir -p docs/screenshots
for tool in foldscan wordpoly quadpoly; do
  QT_QPA_PLATFORM=offscreen "build/release/backends/qt/${tool}_screenshot" "docs/screenshots/${tool}.png"
done
