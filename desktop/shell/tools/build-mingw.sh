#!/usr/bin/env bash
# Cross-builds the portable core and its unit tests for Windows with MinGW-w64. Running the
# tests needs Windows (or Wine); this proves the core compiles without POSIX.
set -euo pipefail
shell=$(cd "$(dirname "$0")/.." && pwd)
build="$(cd "$shell/../.." && pwd)/build/shell-mingw"
cmake -S "$shell" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$shell/cmake/mingw-w64.cmake" -DCMAKE_BUILD_TYPE=Release \
  -DZUL_BUILD_APP=OFF -DZUL_BUILD_TESTS=ON >/dev/null
cmake --build "$build" -j 2
ls -l "$build/tests/zul_core_tests.exe"
