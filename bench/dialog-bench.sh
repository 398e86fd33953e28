#!/usr/bin/env bash
# Runs the dialog benchmarks on the platforms the programs use: the Linux programs on xcb in an
# Xvfb display, the Windows programs under Wine. Builds the ci and mingw presets first.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-6}
cmake --preset ci >/dev/null
cmake --build --preset ci -j "$jobs" --target dialog_bench
cmake --preset mingw >/dev/null
cmake --build --preset mingw -j "$jobs"
source scripts/wine-session.sh
QT_QPA_PLATFORM=xcb build/ci/bench/dialog_bench "$@" 2>/dev/null
(cd build/mingw && wine bench/win32/dialog_bench.exe bin spanscan\\spanscan.exe "$@")
