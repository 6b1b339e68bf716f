#!/usr/bin/env bash
# Runs the cross-built Windows tests (tools/build-mingw.sh) under Wine: the portable core's tests
# and the Win32 backend's. One Wine server for the whole run, started before the tests and ended
# after them whatever happens; a display of its own (Xvfb) holding Wine's virtual desktop; the Wine
# prefix inside the build folder. CTest's time-outs keep a stuck test from hanging the run.
# With --prefix it only makes the Wine prefix (test-all.sh does so while other layers run).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build="$root/build/shell-mingw"

if [[ -z ${ZUL_TEST_DISPLAY_READY:-} ]]; then
  # A screen of a known size; Wine's desktop inside it is smaller, so its work area is its own.
  exec env ZUL_TEST_DISPLAY_READY=1 xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" "$0" "$@"
fi

export WINEPREFIX="$build/wine"
export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko installers (they would ask through a dialog and download): the tests need neither.
# No debugger either: a crashing test ends at once instead of waiting in it until its time-out.
export WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"

if [[ ! -f "$WINEPREFIX/system.reg" ]]; then
  started=$SECONDS
  wineboot --init >/dev/null 2>&1
  wineserver --wait
  # Every program of this prefix opens on one virtual desktop of a fixed size.
  wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d zul /f >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v zul /d 1280x800 /f >/dev/null 2>&1
  wineserver --wait
  echo "test-windows: Wine prefix created in $((SECONDS - started))s"
fi
[[ ${1:-} == --prefix ]] && exit 0

wineserver --persistent
trap 'wineserver --kill >/dev/null 2>&1' EXIT
# The first program brings up the desktop and Wine's services, which stay for the whole run; they
# must not hold on to a test's output, or CTest would wait for it to close.
wine cmd.exe /c exit >/dev/null 2>&1 </dev/null
ctest --test-dir "$build" --output-on-failure --timeout 120 "$@"
