#!/usr/bin/env bash
# Cross-builds the shell for Windows with MinGW-w64: the portable core, the Windows backend and
# their tests (the executable too where the WebView2 SDK is found). The tests run under Wine
# through tools/test-windows.sh; this alone proves the core and the backend compile for Windows.
# With --configure FOLDER it only configures FOLDER (the lint reads its compile commands).
set -euo pipefail
shell=$(cd "$(dirname "$0")/.." && pwd)
root=$(cd "$shell/../.." && pwd)
build="$root/build/shell-mingw"
configure_only=""
if [[ ${1:-} == --configure ]]; then
  configure_only=1
  build=$(realpath -m "${2:?usage: build-mingw.sh [--configure FOLDER]}")
fi
toolchain="$shell/cmake/mingw-w64.cmake"
jobs=$(nproc)

# One run at a time in a build folder (two CMake runs in one folder would spoil it).
mkdir -p "$(dirname "$build")"
exec {lock}>"$build.lock"
flock "$lock"

# GoogleTest for Windows, built once from Debian's sources into the build folder and kept apart
# from the shell's build, so a fresh shell build (or a changed one) does not build it again.
gtest="$root/build/mingw-googletest"
gtest_key=$({
  dpkg-query -W -f='${Version}' googletest 2>/dev/null || true
  x86_64-w64-mingw32-g++-posix -dumpfullversion
  cat "$toolchain"
} | sha256sum | cut -d' ' -f1)
if [[ -z $configure_only && $(cat "$gtest/key" 2>/dev/null) != "$gtest_key" ]]; then
  rm -rf "$gtest"
  cmake -S /usr/src/googletest -B "$gtest/build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$gtest/build" -j "$jobs" >/dev/null
  cmake --install "$gtest/build" >/dev/null
  rm -rf "$gtest/build"
  echo "$gtest_key" >"$gtest/key"
fi
# A folder only configured is only read (by the lint): GoogleTest's sources give the same headers.
prebuilt=""
[[ -z $configure_only && -f $gtest/key ]] && prebuilt=$gtest
# The build compiles each target's sources as one (a unity build): they share the Windows, JSON and
# GoogleTest headers and their templates, so it takes half the processor time of one compile per
# source. Each source still compiles on its own in the Linux build and in the lint, whose compile
# commands come from a folder only configured, one per source.
unity=ON
[[ -n $configure_only ]] && unity=OFF

if ! configured=$(cmake -S "$shell" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DZUL_BUILD_APP=ON -DZUL_BUILD_TESTS=ON -DCMAKE_CROSSCOMPILING_EMULATOR=wine \
  -DZUL_PREBUILT_GTEST="$prebuilt" -DCMAKE_UNITY_BUILD=$unity -DCMAKE_UNITY_BUILD_BATCH_SIZE=0 2>&1); then
  echo "$configured" >&2
  exit 1
fi
grep -E 'WebView2' <<<"$configured" || true  # whether the WebView2 host is built, and why
[[ -n $configure_only ]] && exit 0
cmake --build "$build" -j "$jobs"
ls -l "$build/tests/zul_core_tests.exe" "$build/tests/zul_windows_tests.exe"
