#!/usr/bin/env bash
# The installer under Wine, as a user meets it: installs silently for this user alone, leaves the
# program, its loader, the Start-menu shortcut and the autostart entry; the installed program
# (Wine has no WebView2 Runtime) shows the message naming the runtime, nothing of the panel, and
# ends non-zero with its lock free and nothing left running; uninstalling leaves none of it.
# Run by CTest inside tools/test-windows.sh (its Wine prefix and server).
# Usage: test-msi.sh <installer.msi> <start_probe.exe>
set -uo pipefail
msi=$1
probe=$2
passed=0
failed=0
check() {  # check <what> <command...>
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $what" >&2
  fi
}
windows_variable() { wine cmd.exe /c "echo %$1%" 2>/dev/null | tr -d '\r'; }
run_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Run'

local_app_data=$(winepath -u "$(windows_variable LOCALAPPDATA)")
app_data=$(winepath -u "$(windows_variable APPDATA)")
installed="$local_app_data/Programs/ZUL"
shortcut="$app_data/Microsoft/Windows/Start Menu/Programs/ZUL.lnk"
msi_windows=$(winepath -w "$msi")

check "a silent install for this user succeeds" wine msiexec /i "$msi_windows" /qn
check "the program is installed" test -f "$installed/zul-desktop.exe"
check "its WebView2 loader lies beside it" test -f "$installed/WebView2Loader.dll"
check "the Start menu has a ZUL shortcut" test -f "$shortcut"
autostart=$(wine reg query "$run_key" /v ZUL 2>/dev/null | tr -d '\r')
check "the autostart entry starts the installed program" grep -qi 'Programs\\ZUL\\zul-desktop.exe' <<<"$autostart"

report=$(wine "$probe" "$(winepath -w "$installed/zul-desktop.exe")" 2>/dev/null | tr -d '\r')
echo "$report"
check "the message names the WebView2 Runtime and where to get it" \
  grep -q '^message: error while running ZUL desktop: the Microsoft Edge WebView2 Runtime, which shows the panel, is not installed: install the Evergreen WebView2 Runtime from https://developer.microsoft.com/microsoft-edge/webview2/ and start ZUL again$' <<<"$report"
check "the message box is the program's own" grep -qx 'title: ZUL' <<<"$report"
check "no panel was drawn" grep -qx 'panel shown: no' <<<"$report"
check "the program ends non-zero" grep -qx 'exit: 1' <<<"$report"
check "its lock is free" grep -qx 'lock: free' <<<"$report"
check "nothing is left running" grep -qx 'running: 0' <<<"$report"

check "a silent uninstall succeeds" wine msiexec /x "$msi_windows" /qn
check "the program folder is gone" test ! -e "$installed"
check "the shortcut is gone" test ! -e "$shortcut"
check "the autostart entry is gone" bash -c "! wine reg query '$run_key' /v ZUL >/dev/null 2>&1"
check "the installer's own key is gone" bash -c "! wine reg query 'HKCU\\Software\\ZUL' >/dev/null 2>&1"

echo "$passed passed, $failed failed"
((failed == 0))
