#!/usr/bin/env bash
# The page's benchmarks: the built script and stylesheet sizes (gzip) against their budgets, the
# event burst in Chromium, the 5,000-line diff in Code mode, the page's heap under a feed of 1 MB
# records, the time to show fields of 100,000 and 1,000,000 unbroken characters, and the
# ten-minute stream soak against the simulator. Run by `make bench` in a network namespace of its own (it needs 8765).
# Reports figures; does not fail on a missed goal.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
cd "$root"

dist=desktop/dist/assets
gz() { gzip -9 -c "$@" | wc -c; }
js=$(gz "$dist"/*.js)
css=$(gz "$dist"/*.css)
awk -v js="$js" -v css="$css" 'BEGIN {
  printf "page script:     %6.1f kB gzip (budget 60 kB)\n", js / 1000
  printf "page stylesheet: %6.1f kB gzip (budget 15 kB)\n", css / 1000
}'

[[ -f control-plane/dist/main.js ]] || npm run --silent -w control-plane build
npx vite-node desktop/page/bench/burst.ts
npx vite-node desktop/page/bench/diff.ts
npx vite-node desktop/page/bench/heavy-feed.ts
npx vite-node desktop/page/bench/long-text.ts
npx vite-node desktop/page/bench/soak.ts
