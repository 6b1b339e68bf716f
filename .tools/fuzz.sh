#!/usr/bin/env bash
# Fuzzing targets; each part keeps its own in a `fuzz/run.sh`.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for script in "$root"/desktop/shell/fuzz/run.sh; do
  [[ -x $script ]] || continue
  "$script" || status=1
done
exit $status
