#!/usr/bin/env bash
# Runs a command in a network namespace of its own with only the loopback up, so tests can
# own 127.0.0.1:8765 without meeting a control plane that runs on this machine (or another
# test run). Where namespaces are not permitted, runs the command as it is.
set -euo pipefail
if [[ ${ZUL_ISOLATED:-} != 1 ]] && unshare --net true 2>/dev/null; then
  exec unshare --net env ZUL_ISOLATED=1 bash -c 'ip link set lo up && exec "$@"' isolated "$@"
fi
exec "$@"
