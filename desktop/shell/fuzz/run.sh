#!/usr/bin/env bash
# Builds the shell's fuzz targets with clang (libFuzzer, AddressSanitizer with leak checks,
# UndefinedBehaviorSanitizer) and runs each for ZUL_FUZZ_SECONDS (60 by default):
#   dispatch_fuzz  the command decoder and dispatcher
#   bridge_fuzz    the bridge envelope as the page posts it, deep nesting included
set -euo pipefail
shell=$(cd "$(dirname "$0")/.." && pwd)
root=$(cd "$shell/../.." && pwd)
build="$root/build/shell-fuzz"
seconds=${ZUL_FUZZ_SECONDS:-60}

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g -O1"
cmake -S "$shell" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DZUL_BUILD_APP=OFF -DZUL_BUILD_TESTS=OFF -DZUL_BUILD_FUZZ=ON -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j 2 --target dispatch_fuzz bridge_fuzz >/dev/null

for target in dispatch bridge; do
  # The corpus grows in the build folder; the checked-in seeds stay as they are.
  corpus="$build/corpus-$target"
  mkdir -p "$corpus"
  cp -n "$shell/fuzz/seeds-$target/"* "$corpus/"
  log="$build/$target-fuzz.log"
  (cd "$build" && ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" \
    -print_final_stats=1 "$corpus" 2>"$log") || { tail -n 40 "$log" >&2; exit 1; }
  grep -E '^stat::number_of_executed_units|^Done' "$log" || true
  echo "fuzz: ${target}_fuzz ran ${seconds}s without a crash, leak or unanswered input"
done
