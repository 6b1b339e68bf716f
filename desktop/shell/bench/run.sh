#!/usr/bin/env bash
# The shell's start-up and memory report beside Chromium (see startup.ts).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
cd "$root"
exec npx vite-node desktop/shell/bench/startup.ts
