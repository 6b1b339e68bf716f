#!/bin/sh
# Starts the ZUL control-plane simulator in the background and returns at once.
# The simulator itself exits quietly when another control plane already holds the port.
# Accepts the panel's argument list: -NoPanel (the panel is already running) is understood,
# -Demo or ZUL_DEMO=1 makes the world move by itself; other arguments go to the simulator.
root=$(cd "$(dirname "$0")/.." && pwd)
main="$root/control-plane/dist/main.js"
if [ ! -f "$main" ]; then
  echo "start-zul: $main is missing; run 'make build' first" >&2
  exit 1
fi
demo=${ZUL_DEMO:-0}
for arg in "$@"; do
  shift
  case $arg in
    -NoPanel) ;;
    -Demo) demo=1 ;;
    *) set -- "$@" "$arg" ;;
  esac
done
[ "$demo" = 1 ] && set -- "$@" --demo
# A small young generation: a burst of events would otherwise leave V8 holding tens of megabytes
# it never gives back.
nohup node --max-semi-space-size=1 "$main" "$@" >>"$root/.tools/control-plane.log" 2>&1 </dev/null &
exit 0
