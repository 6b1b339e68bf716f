#!/usr/bin/env bash
# Builds the command dispatcher's fuzz target with clang (libFuzzer, AddressSanitizer with
# leak checks, UndefinedBehaviorSanitizer) and runs it for ZUL_FUZZ_SECONDS (60 by default).
set -euo pipefail
shell=$(cd "$(dirname "$0")/.." && pwd)
root=$(cd "$shell/../.." && pwd)
build="$root/build/shell-fuzz"
seconds=${ZUL_FUZZ_SECONDS:-60}

flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -g -O1"
cmake -S "$shell" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug \
  -DZUL_BUILD_APP=OFF -DZUL_BUILD_TESTS=OFF -DZUL_BUILD_FUZZ=ON -DCMAKE_CXX_FLAGS="$flags" >/dev/null
cmake --build "$build" -j 2 --target dispatch_fuzz >/dev/null

# The corpus grows in the build folder; the checked-in seeds stay as they are.
corpus="$build/corpus"
mkdir -p "$corpus"
cp -n "$shell/fuzz/seeds/"* "$corpus/"
cd "$build"
ASAN_OPTIONS=detect_leaks=1 "$build/fuzz/dispatch_fuzz" -max_total_time="$seconds" -print_final_stats=1 "$corpus" \
  2>"$build/fuzz.log" || { tail -n 40 "$build/fuzz.log" >&2; exit 1; }
grep -E '^stat::number_of_executed_units|^Done' "$build/fuzz.log" || true
echo "fuzz: dispatch_fuzz ran ${seconds}s without a crash, leak or unanswered input"
