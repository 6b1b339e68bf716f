#!/bin/sh
# Starts the ZUL control-plane simulator in the background and returns at once.
# The simulator itself exits quietly when another control plane already holds the port.
root=$(cd "$(dirname "$0")/.." && pwd)
main="$root/control-plane/dist/main.js"
if [ ! -f "$main" ]; then
  echo "start-zul: $main is missing; run 'make build' first" >&2
  exit 1
fi
nohup node "$main" "$@" >>"$root/.tools/control-plane.log" 2>&1 </dev/null &
exit 0
