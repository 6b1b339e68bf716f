#!/usr/bin/env bash
# Fails at once, naming each missing program and the Debian package that brings it, when a
# program that the tests, benchmarks or tools start is not on the PATH.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
missing=()
while read -r program package; do
  [[ -z $program || $program == \#* ]] && continue
  command -v "$program" >/dev/null || missing+=("$program ($package)")
done <"$root/.tools/programs.txt"
command -v node >/dev/null || missing+=("node (Node.js 20)")
command -v npx >/dev/null || missing+=("npx (Node.js 20)")
if ((${#missing[@]})); then
  echo "These programs are missing (package in brackets); run .tools/install-deps.sh:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  exit 1
fi
