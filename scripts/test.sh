#!/usr/bin/env bash
# Sets up a Debian 12 machine, passes every test suite of the project and builds and checks both packages.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
jobs=$(nproc)

# The house layout (.clang-format) holds for every C++ file.
bash scripts/check-format.sh

cmake --preset ci
cmake --build --preset ci -j "$jobs"
ctest --preset ci -j "$jobs"

# The page (web/): built with emscripten and driven in headless Chromium against the ci build's spanscan.
bash scripts/web-test.sh

# The Debian package, installed and run; its window check uses the ci build's probe.
bash scripts/package.sh deb

cmake --preset asan
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

# The brute force's worker threads under ThreadSanitizer: races the other runs do not see.
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"
ctest --preset tsan -j "$jobs"

bash scripts/fuzz.sh 40

# The Windows programs, cross-built and driven under Wine, then zipped.
(
  source scripts/wine-session.sh
  cmake --preset mingw
  cmake --build --preset mingw -j "$jobs"
  ctest --preset mingw -j "$jobs"
)
bash scripts/package.sh zip
