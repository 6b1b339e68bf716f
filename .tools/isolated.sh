#!/usr/bin/env bash
# Runs a command in a network namespace of its own with only the loopback up, so tests can
# own 127.0.0.1:8765 without meeting a control plane that runs on this machine (or another
# test run). Where namespaces are not permitted, runs the command as it is.
# Namespaces share /tmp: the run's panels keep their single-instance locks and toggle sockets in
# a private folder of the run's own (ZUL_INSTANCE_FOLDER), so two runs on one display name never
# meet.
set -euo pipefail
if [[ -z ${ZUL_INSTANCE_FOLDER:-} ]]; then
  ZUL_INSTANCE_FOLDER=$(mktemp -d "${TMPDIR:-/tmp}/zul-instances-XXXXXXXX")
  export ZUL_INSTANCE_FOLDER
  trap 'rm -rf "$ZUL_INSTANCE_FOLDER"' EXIT
fi
if [[ ${ZUL_ISOLATED:-} != 1 ]] && unshare --net true 2>/dev/null; then
  unshare --net env ZUL_ISOLATED=1 bash -c 'ip link set lo up && exec "$@"' isolated "$@"
else
  "$@"
fi
