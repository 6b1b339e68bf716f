#!/usr/bin/env bash
# Style and static checks: clang-format and clang-tidy for the shell; the tests' types,
# ESLint and Prettier for TypeScript.
# With --fix, rewrites what the formatters can fix instead of checking.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
fix=${1:-}

mapfile -t cpp < <(git ls-files --cached --others --exclude-standard 'desktop/shell/*.cpp' 'desktop/shell/*.h')
if [[ $fix == --fix ]]; then
  clang-format -i "${cpp[@]}"
  npx prettier --write --log-level warn .
  npx eslint --fix .
  exit 0
fi

clang-format --dry-run --Werror "${cpp[@]}"
echo "clang-format: ${#cpp[@]} files clean"

# clang-tidy needs the build's compile commands; it checks the sources the Linux build compiles.
# It is slow, so a clean result is remembered for exactly these sources, flags and settings.
if [[ -f build/shell/compile_commands.json ]]; then
  mapfile -t sources < <(printf '%s\n' "${cpp[@]}" | grep -E '\.cpp$' | grep -vE '/(platform|tests)/windows/')
  stamp=build/lint/clang-tidy.clean
  fingerprint=$({
    clang-tidy --version
    cat .clang-tidy build/shell/compile_commands.json "${cpp[@]}"
  } | sha256sum | cut -d' ' -f1)
  if [[ -f $stamp && $(cat "$stamp") == "$fingerprint" ]]; then
    echo "clang-tidy: ${#sources[@]} files unchanged since the last clean run"
  else
    if ! report=$(printf '%s\0' "${sources[@]}" | xargs -0 -n 4 -P "$(nproc)" clang-tidy -p build/shell --quiet 2>&1); then
      echo "$report" | grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated' >&2
      exit 1
    fi
    mkdir -p "$(dirname "$stamp")"
    echo "$fingerprint" >"$stamp"
    echo "clang-tidy: ${#sources[@]} files clean"
  fi
fi

# The Windows backend cannot compile against Linux headers: it is checked as the MinGW-w64
# cross-build compiles it (configured here, not built), with that compiler's C++ library headers
# (clang brings its own intrinsics). Exactly the files that build compiles: the WebView2 host only
# where the WebView2 SDK is found.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  desktop/shell/tools/build-mingw.sh --configure
  mapfile -t windows < <(grep -oE '"file": *"[^"]*/(platform|tests)/windows/[^"]*\.cpp"' \
    build/shell-mingw/compile_commands.json | sed -E 's/.*"([^"]*)"$/\1/' | sort -u)
  mapfile -t system_headers < <(echo | x86_64-w64-mingw32-g++-posix -x c++ -std=c++20 -E -v - 2>&1 |
    sed -n '/^#include <...> search starts here:/,/^End of search list./p' | sed '1d;$d;s/^ *//' | grep '/c++')
  extra=()
  for folder in "${system_headers[@]}"; do extra+=("--extra-arg=-isystem$folder"); done
  stamp=build/lint/clang-tidy-windows.clean
  fingerprint=$({
    clang-tidy --version
    cat .clang-tidy build/shell-mingw/compile_commands.json "${cpp[@]}" desktop/shell/{src/platform,tests}/windows/.clang-tidy
  } | sha256sum | cut -d' ' -f1)
  if [[ -f $stamp && $(cat "$stamp") == "$fingerprint" ]]; then
    echo "clang-tidy (windows): ${#windows[@]} files unchanged since the last clean run"
  else
    if ! report=$(printf '%s\0' "${windows[@]}" |
      xargs -0 -n 4 -P "$(nproc)" clang-tidy -p build/shell-mingw --quiet "${extra[@]}" 2>&1); then
      echo "$report" | grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated' >&2
      exit 1
    fi
    mkdir -p "$(dirname "$stamp")"
    echo "$fingerprint" >"$stamp"
    echo "clang-tidy (windows): ${#windows[@]} files clean"
  fi
fi

# The page is type-checked as it builds; the simulator's tests and the end-to-end tests only here.
npx tsc -p control-plane/tsconfig.check.json
npx tsc --noEmit -p e2e
echo "tsc (tests): clean"
npx eslint --max-warnings 0 .
echo "eslint: clean"
npx prettier --check --log-level warn .
echo "prettier: clean"
