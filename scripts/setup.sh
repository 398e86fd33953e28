#!/usr/bin/env bash
# Installs, on Debian 12, what building and running the Linux programs needs; with --tests, also what the tests add.
set -euo pipefail
# Building and running foldscan, wordpoly, quadpoly and spanscan on Linux (python3 draws the menu icons).
packages=(
  cmake g++ make pkg-config git python3
  qt6-base-dev qt6-qpa-plugins qt6-translations-l10n fonts-ipafont-gothic
  libcli11-dev libfontconfig-dev
)
# What the test command adds: the suites and benchmarks with their peers, the sanitizer and fuzzing
# compiler and the layout check, the Windows cross build and Wine in an X display, and the packages' checks.
test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libisal-dev libntl-dev rhash p7zip-full
  clang-14 libclang-rt-14-dev clang-format-14
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 xvfb
  dpkg-dev lintian nlohmann-json3-dev
  imagemagick zip xz-utils
)
case "${1:-}" in
  "") ;;
  --tests) packages+=("${test_packages[@]}") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
