#!/usr/bin/env bash
# Style and static checks: clang-format and clang-tidy for the shell, ESLint and Prettier for TypeScript.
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
  mapfile -t sources < <(printf '%s\n' "${cpp[@]}" | grep -E '\.cpp$' | grep -v '/platform/windows/')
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

npx eslint --max-warnings 0 .
echo "eslint: clean"
npx prettier --check --log-level warn .
echo "prettier: clean"
