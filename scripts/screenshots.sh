#!/usr/bin/env bash
# Renders the three programs' windows, as they open, offscreen to docs/screenshots/<tool>.png.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$(nproc)" --target foldscan_screenshot wordpoly_screenshot quadpoly_screenshot
mkdir -p docs/screenshots
for tool in foldscan wordpoly quadpoly; do
  QT_QPA_PLATFORM=offscreen "build/ci/backends/qt/${tool}_screenshot" "docs/screenshots/${tool}.png"
done
