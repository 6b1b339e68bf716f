#!/usr/bin/env bash
# Runs every benchmark the project has: each part keeps its own in a `bench/run.sh`.
# Benchmarks report figures; they are not tests and do not fail on a missed goal.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
for script in "$root"/desktop/shell/bench/run.sh "$root"/desktop/page/bench/run.sh "$root"/control-plane/bench/run.sh; do
  [[ -x $script ]] || continue
  echo "== ${script#"$root"/}"
  "$root/.tools/isolated.sh" "$script" || status=1
done
exit $status
