#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds the Linux programs and opens one: foldscan, or the tool named.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-foldscan}
case "$tool" in
  foldscan | wordpoly | quadpoly) ;;
  *) echo "usage: $0 [foldscan|wordpoly|quadpoly]" >&2; exit 2 ;;
esac
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release -j "$(nproc)" --target "$tool" spanscan
exec "build/release/backends/qt/$tool"
