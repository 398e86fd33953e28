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
# The page's build and its browser test (scripts/web-test.sh), without what they recommend (a desktop's worth):
# emscripten (which brings Debian's nodejs where no node is installed) and Debian's chromium; Debian's npm only
# where the machine has no npm of its own, since it conflicts with a node installed from elsewhere.
web_packages=(emscripten chromium)
command -v npm >/dev/null || web_packages+=(npm)
case "${1:-}" in
  "") web_packages=() ;;
  --tests) packages+=("${test_packages[@]}") ;;
  *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac
SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
updated=false
# Installs those of the packages after the apt options that are missing.
install_missing() {
  local options=() missing=() p
  while [[ "${1:-}" == --* ]]; do options+=("$1"); shift; done
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  $updated || $SUDO apt-get update -qq
  updated=true
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${options[@]}" "${missing[@]}"
}
install_missing "${packages[@]}"
install_missing --no-install-recommends "${web_packages[@]}"
