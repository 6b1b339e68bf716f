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

# clang-tidy is slow, so each file's clean result is remembered outside the work tree (a new clone
# of the same sources reuses it), keyed by everything that can change it: the tool and its
# settings, the file's compile command, the file itself, every header of the shell, and the
# versions of the libraries whose headers it reads.
cache="${XDG_CACHE_HOME:-$HOME/.cache}/zul-desktop/clang-tidy"
mkdir -p "$cache"
shared_inputs=$({
  clang-tidy --version
  cat .clang-tidy desktop/shell/{src/platform,tests}/windows/.clang-tidy
  git ls-files --cached --others --exclude-standard 'desktop/shell/*.h' | xargs cat
  pkg-config --modversion gtk+-3.0 webkit2gtk-4.1 nlohmann_json gtest 2>/dev/null || true
  x86_64-w64-mingw32-g++-posix --version 2>/dev/null || true
  cat desktop/shell/cmake/webview2-sdk.csproj desktop/shell/tools/webview2_sdk.py
} | sha256sum | cut -d' ' -f1)

# tidy LABEL BUILD_DIR [clang-tidy argument...] < files: checks the files not already known clean,
# remembering each one as soon as it is found clean.
tidy() {
  local label=$1 build=$2 file key checked=0
  shift 2
  local pending=()
  while IFS= read -r file; do
    key=$({
      echo "$shared_inputs $*"
      # The same sources in another clone share the result: the command is taken without its folder.
      grep -F "\"file\": \"$root/$file\"" -B 3 "$build/compile_commands.json" | sed "s|$root|.|g"
      cat "$file"
    } | sha256sum | cut -d' ' -f1)
    [[ -f $cache/$key ]] && continue
    pending+=("$cache/$key" "$file")
    checked=$((checked + 1))
  done
  # shellcheck disable=SC2016 # expanded by the inner shell
  if ((checked)) && ! report=$(printf '%s\0' "${pending[@]}" | xargs -0 -n 2 -P "$(nproc)" \
    bash -c 'n=$#; clang-tidy -p "$0" --quiet "${@:1:n-2}" "${@:n}" && touch "${@:n-1:1}"' "$build" "$@" 2>&1); then
    echo "$report" | grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated' >&2
    exit 1
  fi
  echo "clang-tidy ($label): $checked files checked, the others unchanged since a clean run"
}

# clang-tidy needs the build's compile commands; it checks the sources the Linux build compiles.
if [[ -f build/shell/compile_commands.json ]]; then
  printf '%s\n' "${cpp[@]}" | grep -E '\.cpp$' | grep -vE '/(platform|tests)/windows/' | tidy linux build/shell
fi

# The Windows backend cannot compile against Linux headers: it is checked as the MinGW-w64
# cross-build compiles it (configured here, not built), with that compiler's C++ library headers
# (clang brings its own intrinsics). Exactly the files that build compiles: the WebView2 host only
# where the WebView2 SDK is found.
if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  desktop/shell/tools/build-mingw.sh --configure
  mapfile -t system_headers < <(echo | x86_64-w64-mingw32-g++-posix -x c++ -std=c++20 -E -v - 2>&1 |
    sed -n '/^#include <...> search starts here:/,/^End of search list./p' | sed '1d;$d;s/^ *//' | grep '/c++')
  extra=()
  for folder in "${system_headers[@]}"; do extra+=("--extra-arg=-isystem$folder"); done
  grep -oE '"file": *"[^"]*/(platform|tests)/windows/[^"]*\.cpp"' build/shell-mingw/compile_commands.json |
    sed -E "s|.*\"$root/([^\"]*)\"$|\1|" | sort -u | tidy windows build/shell-mingw "${extra[@]}"
fi

# The page is type-checked as it builds; the simulator's tests and the end-to-end tests only here.
npx tsc -p control-plane/tsconfig.check.json
npx tsc --noEmit -p e2e
npx tsc --noEmit -p test-support
echo "tsc (tests): clean"
npx eslint --max-warnings 0 .
echo "eslint: clean"
npx prettier --check --log-level warn .
echo "prettier: clean"
