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
  npx stylelint --fix "desktop/page/**/*.css"
  exit 0
fi

clang-format --dry-run --Werror "${cpp[@]}"
echo "clang-format: ${#cpp[@]} files clean"

# clang-tidy is slow, so each file's clean result is remembered outside the work tree (a new clone
# of the same sources reuses it), keyed by everything that can change it: the tool and its
# settings, the file's compile commands, the file itself, every header of the shell, and the
# versions of the libraries whose headers it reads.
cache=${ZUL_CLANG_TIDY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zul-desktop/clang-tidy}
mkdir -p "$cache"
shared_inputs=$({
  clang-tidy --version
  cat .clang-tidy desktop/shell/{src/platform,tests}/windows/.clang-tidy
  git ls-files --cached --others --exclude-standard 'desktop/shell/*.h' | xargs cat
  pkg-config --modversion gtk+-3.0 webkit2gtk-4.1 nlohmann_json gtest 2>/dev/null || true
  x86_64-w64-mingw32-g++-posix --version 2>/dev/null || true
  cat desktop/shell/cmake/webview2-sdk.csproj desktop/shell/tools/webview2_sdk.py
} | sha256sum | cut -d' ' -f1)

# database NAME BUILD_DIR [argument...] < files: writes a compile database for those files under
# build/lint/NAME, with each distinct command of a file once (the shell's executables compile the
# same sources with the same flags) and the arguments added to each; prints "cost key NAME file" for
# each file: a guess at its checking time and the key of its clean result.
database() {
  local name=$1 build=$2
  shift 2
  mkdir -p "build/lint/$name"
  python3 -c '
import hashlib, json, os, re, sys
source, target, root, name, shared, *extra = sys.argv[1:]
by_file = {}
for entry in json.load(open(source)):
    command = " ".join([entry["command"], *extra])
    # What a command reads from response files (the cross-build passes include folders so) is
    # part of it.
    read = [open(os.path.join(entry["directory"], word[1:])).read() for word in command.split() if word[0] == "@"]
    same = " ".join([re.sub(r" -o \S+", "", command), *read])
    by_file.setdefault(entry["file"], {}).setdefault(same, {**entry, "command": command})
kept = []
for file in (line.strip() for line in sys.stdin):
    commands = by_file.get(f"{root}/{file}")
    if not file or not commands:
        continue
    kept.extend(commands.values())
    # The same sources in another clone share the result: commands are taken without the folder.
    key = hashlib.sha256(shared.encode())
    for command in commands:
        key.update(command.replace(root, ".").encode() + b"\n")
    text = open(file, "rb").read()
    key.update(text)
    # The path analysis of the assertions of GoogleTest makes a test file take about three times
    # as long as a source of its size.
    cost = len(text) * (3 if re.search(rb"^TEST(_F|_P)?\(", text, re.M) else 1) * len(commands)
    print(cost, key.hexdigest(), name, file)
json.dump(kept, open(target, "w"), indent=2)
' "$build/compile_commands.json" "build/lint/$name/compile_commands.json" "$root" "$name" "$shared_inputs" "$@"
}

# tidy < "cost key NAME file" lines: checks the files not already known clean, both builds' in one
# pass on every core, remembering each one as soon as it is found clean. The costliest start first,
# so the pass does not end on one long file while the other cores wait.
tidy() {
  local key name file pending=() checked=0
  while read -r _ key name file; do
    [[ -f $cache/$key ]] && continue
    pending+=("$cache/$key" "build/lint/$name" "$file")
    checked=$((checked + 1))
  done
  # shellcheck disable=SC2016 # expanded by the inner shell
  if ((checked)) && ! report=$(printf '%s\0' "${pending[@]}" | xargs -0 -n 3 -P "$(nproc)" \
    bash -c 'clang-tidy -p "$1" --quiet "$2" && touch "$0"' 2>&1); then
    echo "$report" | grep -vE '^[0-9]+ warnings? (and [0-9]+ errors? )?generated' >&2
    exit 1
  fi
  echo "clang-tidy: $checked files checked, the others unchanged since a clean run"
}

{
  # The sources the Linux build compiles, with its compile commands.
  if [[ -f build/shell/compile_commands.json ]]; then
    printf '%s\n' "${cpp[@]}" | grep -E '\.cpp$' | grep -vE '/(platform|tests)/windows/' | database linux build/shell
  fi

  # The Windows backend cannot compile against Linux headers: it is checked as the MinGW-w64
  # cross-build compiles it (configured here, not built), with that compiler's C++ library headers
  # (clang brings its own intrinsics). Exactly the files that build compiles: the WebView2 host only
  # where the WebView2 SDK is found.
  if command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
    # A folder of its own, only configured: the cross-build may be building its folder meanwhile.
    desktop/shell/tools/build-mingw.sh --configure build/lint/shell-mingw >&2
    mapfile -t system_headers < <(echo | x86_64-w64-mingw32-g++-posix -x c++ -std=c++20 -E -v - 2>&1 |
      sed -n '/^#include <...> search starts here:/,/^End of search list./p' | sed '1d;$d;s/^ *//' | grep '/c++')
    grep -oE '"file": *"[^"]*/(platform|tests)/windows/[^"]*\.cpp"' build/lint/shell-mingw/compile_commands.json |
      sed -E "s|.*\"$root/([^\"]*)\"$|\1|" | sort -u | database windows build/lint/shell-mingw "${system_headers[@]/#/-isystem}"
  fi
} | sort -k1,1 -rn | tidy

# The page is type-checked as it builds; the simulator's tests and the end-to-end tests only here.
npx tsc -p control-plane/tsconfig.check.json
npx tsc --noEmit -p e2e
npx tsc --noEmit -p test-support
echo "tsc (tests): clean"
npx eslint --max-warnings 0 .
echo "eslint: clean"
npx prettier --check --log-level warn .
echo "prettier: clean"
npx stylelint --max-warnings 0 "desktop/page/**/*.css"
echo "stylelint: clean"
