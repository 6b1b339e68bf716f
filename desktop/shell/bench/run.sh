#!/usr/bin/env bash
# The shell's start-up and memory report beside Chromium (startup.ts), then its idle CPU (idle-cpu.ts).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
cd "$root"
npx vite-node desktop/shell/bench/startup.ts
exec npx vite-node desktop/shell/bench/idle-cpu.ts
