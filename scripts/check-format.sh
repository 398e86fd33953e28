#!/usr/bin/env bash
# Fails when a C++ file of the tree departs from .clang-format (clang-format 14, as Debian 12 has it).
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format-14 --dry-run -Werror
