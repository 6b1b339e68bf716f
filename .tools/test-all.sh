#!/usr/bin/env bash
# Runs every test layer, prints one summary line per layer and a total, and fails if any layer failed.
# Each layer's full output is kept in build/test-logs/.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
logs="$root/build/test-logs"
mkdir -p "$logs"

# A missing test program fails the run at once, with its package, instead of one layer later.
.tools/check-programs.sh || exit 1

# Every process this run starts inherits this mark, so one left running afterwards can be found
# (orphans lose their parent, not their environment).
export ZUL_TEST_RUN="$$-$RANDOM$RANDOM"

total_passed=0
total_failed=0
failed_layers=()

# Reads "passed failed" counts out of a runner's closing lines. Runners colour their output where
# they think a person reads it (Vitest does whenever CI is set, even into a file): the colour codes
# are taken out first, or they split the words the patterns look for.
counts() {
  local log=$1 kind=$2 passed=0 failed=0 line plain
  plain=$(sed -E $'s/\x1b\\[[0-9;]*[A-Za-z]//g' "$log")
  case "$kind" in
    ctest)
      line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' <<<"$plain" | tail -n 1)
      if [[ $line =~ ([0-9]+)\ tests\ failed\ out\ of\ ([0-9]+) ]]; then
        failed=${BASH_REMATCH[1]}
        passed=$((BASH_REMATCH[2] - failed))
      fi
      ;;
    vitest)
      line=$(grep -E '^ +Tests +' <<<"$plain" | tail -n 1)
      [[ $line =~ ([0-9]+)\ passed ]] && passed=${BASH_REMATCH[1]}
      [[ $line =~ ([0-9]+)\ failed ]] && failed=${BASH_REMATCH[1]}
      ;;
  esac
  echo "$passed $failed"
}

# Runs one layer into its log and writes "status passed failed seconds cpu-seconds" beside it
# (processor time, user and system, of the layer's processes: the figure that other work on the
# machine does not stretch).
run_layer() {
  local name=$1 kind=$2
  shift 2
  local log="$logs/${name// /-}.log" status passed failed cpu
  local started=$SECONDS
  cpu=$(
    TIMEFORMAT='%U %S'
    { time "$@" >"$log" 2>&1; } 2>&1
    echo "status $?"
  )
  [[ $cpu =~ status\ ([0-9]+) ]] && status=${BASH_REMATCH[1]}
  cpu=$(awk 'NR == 1 { printf "%.0f", $1 + $2 }' <<<"$cpu")
  read -r passed failed < <(counts "$log" "$kind")
  if ((status != 0 && failed == 0)); then failed=1; fi
  echo "$status $passed $failed $((SECONDS - started)) $cpu" >"$log.result"
}

# Prints a finished layer's line and adds its counts to the totals.
report() {
  local name=$1 log="$logs/${1// /-}.log" status passed failed seconds cpu
  read -r status passed failed seconds cpu <"$log.result"
  total_passed=$((total_passed + passed))
  total_failed=$((total_failed + failed))
  if ((status == 0)); then
    printf '%-25s ok      %s passed, %s failed (%ss, %s cpu-s)\n' "$name:" "$passed" "$failed" "$seconds" "$cpu"
  else
    failed_layers+=("$name")
    printf '%-25s FAILED  %s passed, %s failed (%ss, %s cpu-s) — see %s\n' "$name:" "$passed" "$failed" "$seconds" \
      "$cpu" "$log"
    tail -n 40 "$log" | sed 's/^/    /'
  fi
}

layer() {
  run_layer "$@"
  report "$1"
}

# The Windows cross-build and the static checks only need processor time: they run in the
# background under the idle scheduling class (the lowest nice level where that is not allowed),
# so they take only the time the other layers leave unused. Those mostly wait on windows,
# browsers, timers and the simulator; a time they measure (drawn frames, a recording's length)
# is not stretched by work that yields the processor to them at once.
# The cross-build (and Wine's prefix) come first: the Wine layer waits for them, the lint only
# for the end.
background_priority() {
  chrt --idle -p 0 "$1" >/dev/null 2>&1 || renice -n 19 -p "$1" >/dev/null
}
(
  background_priority "$BASHPID"
  run_layer "shell (mingw build)" plain desktop/shell/tools/build-mingw.sh
  # Wine's prefix too, ready for the Wine layer (which makes it itself if this failed).
  desktop/shell/tools/test-windows.sh --prefix >"$logs/wine-prefix.log" 2>&1
) &
mingw=$!
(
  background_priority "$BASHPID"
  # It configures a cross-build folder of its own for the compile commands, so it need not wait.
  run_layer "lint" plain .tools/lint.sh
) &
lint=$!

layer "shell (ctest)" ctest .tools/isolated.sh ctest --test-dir build/shell --output-on-failure -j 2
layer "page (vitest)" vitest npx vitest run --root desktop/page
layer "control plane" vitest npx vitest run --root control-plane
# The end-to-end files spend most of their time waiting (on the page's timers, the simulator's
# delays, the window manager): they run in three groups side by side, each in a network namespace
# of its own, so each has 127.0.0.1:8765 to itself. The views' files and the page's take about as
# long as each other; the rest (the real shell's, mostly) about half that: on two cores the three
# end about a fifth sooner than two halves (views, and all the others) did.
run_layer "end to end (views)" vitest .tools/isolated.sh npx vitest run --root e2e views- &
views=$!
run_layer "end to end (page)" vitest .tools/isolated.sh npx vitest run --root e2e page- &
page=$!
layer "end to end (others)" vitest .tools/isolated.sh npx vitest run --root e2e --exclude '**/views-*' \
  --exclude '**/page-*'
wait "$views" "$page"
report "end to end (views)"
report "end to end (page)"

wait "$mingw"
report "shell (mingw build)"
mingw_status=$(cut -d' ' -f1 "$logs/shell-(mingw-build).log.result")
if ((mingw_status == 0)); then
  layer "shell (windows, wine)" ctest .tools/isolated.sh desktop/shell/tools/test-windows.sh
else
  printf '%-25s not run: the MinGW build failed\n' "shell (windows, wine):"
fi
wait "$lint"
report "lint"

# Processes still carrying this run's mark, other than this script and its command substitutions.
left_behind() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    ((pid == $$ || pid == BASHPID)) && continue
    { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "ZUL_TEST_RUN=$ZUL_TEST_RUN" && echo "$pid"
  done
  return 0
}
mapfile -t stray < <(left_behind)
if ((${#stray[@]})); then
  printf '%-25s FAILED  these processes outlived their tests (now ended):\n' "left behind:"
  ps -o pid=,etime=,args= -p "$(
    IFS=,
    echo "${stray[*]}"
  )" | sed 's/^/    /'
  kill -KILL "${stray[@]}" 2>/dev/null
  total_failed=$((total_failed + 1))
  failed_layers+=("left behind")
fi

echo "${total_passed} passed, ${total_failed} failed"
if ((${#failed_layers[@]})); then
  echo "failed layers: ${failed_layers[*]}" >&2
  exit 1
fi
