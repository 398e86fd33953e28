#!/usr/bin/env bash
# Builds and checks what users install. deb: the Debian package from a release build: its contents,
# lintian, then installed on this machine and run from /usr/bin (needs the ci build's window probe).
# zip: the Windows zip from the mingw build (needs cmake --build --preset mingw first).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# The browser page both packages carry, built first where it is not.
page=$PWD/build/wasm/web/index.html
build_page() {
  [ -f "$page" ] && return
  cmake --preset wasm >/dev/null
  cmake --build --preset wasm -j "$jobs"
}

check_deb() {
  build_page
  cmake --preset release -DSPANSCAN_PAGE="$page" >/dev/null
  cmake --build --preset release -j "$jobs"
  rm -f build/release/checksum-tools_*.deb
  cpack --preset package
  local deb
  deb=$(echo build/release/checksum-tools_*.deb)

  local expected=(
    ./usr/bin/foldscan ./usr/bin/quadpoly ./usr/bin/spanscan ./usr/bin/wordpoly
    ./usr/share/applications/foldscan.desktop ./usr/share/applications/quadpoly.desktop
    ./usr/share/applications/wordpoly.desktop
    ./usr/share/bash-completion/completions/spanscan
    ./usr/share/doc/checksum-tools/README.md ./usr/share/doc/checksum-tools/changelog.gz
    ./usr/share/doc/checksum-tools/copyright
    ./usr/share/icons/hicolor/16x16/apps/checksum-tools.png
    ./usr/share/icons/hicolor/256x256/apps/checksum-tools.png
    ./usr/share/icons/hicolor/32x32/apps/checksum-tools.png
    ./usr/share/icons/hicolor/48x48/apps/checksum-tools.png
    ./usr/share/man/man1/foldscan.1.gz ./usr/share/man/man1/quadpoly.1.gz
    ./usr/share/man/man1/spanscan.1.gz ./usr/share/man/man1/wordpoly.1.gz
    ./usr/share/spanscan/spanscan.html
  )
  diff <(printf '%s\n' "${expected[@]}") <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sort) ||
    { echo "$deb: contents differ from the list above" >&2; exit 1; }
  dpkg-deb --field "$deb" Depends | grep -q libqt6widgets6 || { echo "$deb: no Qt dependency" >&2; exit 1; }
  # Errors fail the check; warnings are printed.
  lintian --fail-on error "$deb"

  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  # Another build on the machine may hold dpkg's lock for a while.
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --reinstall -o DPkg::Lock::Timeout=300 "./$deb"
  [ "$(/usr/bin/spanscan --version)" = "spanscan 1.0.0.1" ] || { echo "installed spanscan: wrong version" >&2; exit 1; }
  printf 123456789 >build/release/check.bin
  [ "$(/usr/bin/spanscan crc32 -r 0:8 build/release/check.bin)" = CBF43926 ] ||
    { echo "installed spanscan: wrong CRC-32" >&2; exit 1; }
  bash tests/packaging/open-and-close.sh /usr/bin/foldscan "Foldscan Ver1.00" build/ci/tests/packaging/plugins
}

check_zip() {
  build_page
  cmake --preset mingw -DSPANSCAN_PAGE="$page" >/dev/null
  rm -f build/mingw/checksum-tools-*.zip
  cpack --preset windows
  local zip top
  zip=$(echo build/mingw/checksum-tools-*.zip)
  top=$(basename "$zip" .zip)
  diff <(printf "$top/%s\n" LICENSE bin/foldscan.exe bin/quadpoly.exe bin/spanscan.exe bin/wordpoly.exe readme.txt \
    spanscan.html) \
    <(cmake -E tar tf "$zip" | grep -v '/$' | sort) ||
    { echo "$zip: contents differ from the list above" >&2; exit 1; }
  echo "$zip: the four programs, the page, readme.txt and LICENSE"
}

case "${1:-}" in
  deb) check_deb ;;
  zip) check_zip ;;
  *) echo "usage: $0 deb|zip" >&2; exit 2 ;;
esac
