#!/usr/bin/env bash
# The simulator's benchmark: idle memory, event throughput to one client, GET latency.
# `make bench` runs it in a network namespace of its own; it needs `make control-plane` first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if [[ ! -f $here/../dist/main.js ]]; then
  echo "control-plane/dist/main.js is missing; run 'make control-plane' first" >&2
  exit 1
fi
exec node "$here/bench.mjs"
