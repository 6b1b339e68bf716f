#!/usr/bin/env bash
# Cross-builds the shell for Windows with MinGW-w64: the portable core, the Windows backend and
# their tests (the executable too where the WebView2 SDK is found). The tests run under Wine
# through tools/test-windows.sh; this alone proves the core and the backend compile for Windows.
# With --configure it only configures (the lint reads the compile commands).
set -euo pipefail
shell=$(cd "$(dirname "$0")/.." && pwd)
build="$(cd "$shell/../.." && pwd)/build/shell-mingw"
if ! configured=$(cmake -S "$shell" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$shell/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DZUL_BUILD_APP=ON -DZUL_BUILD_TESTS=ON -DCMAKE_CROSSCOMPILING_EMULATOR=wine 2>&1); then
  echo "$configured" >&2
  exit 1
fi
grep -E 'WebView2' <<<"$configured" || true  # whether the WebView2 host is built, and why
# --configure: the build folder and its compile commands only (for the lint).
[[ ${1:-} == --configure ]] && exit 0
cmake --build "$build" -j 2
ls -l "$build/tests/zul_core_tests.exe" "$build/tests/zul_windows_tests.exe"
