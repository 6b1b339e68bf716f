#!/usr/bin/env bash
# `install`: puts the panel into the user's applications menu and starts it at login, both pointing
# at the shell built in this tree. `uninstall`: takes both out again, with the icon.
# Follows the XDG base directories, so XDG_DATA_HOME and XDG_CONFIG_HOME move where the files go.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shell_binary=${ZUL_SHELL_BINARY:-$root/build/shell/zul-desktop}
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
config_home=${XDG_CONFIG_HOME:-$HOME/.config}

name=zul-desktop
menu_entry="$data_home/applications/$name.desktop"
autostart_entry="$config_home/autostart/$name.desktop"
icon="$data_home/icons/hicolor/256x256/apps/$name.png"

# One argument of an Exec key: quoted when it holds a reserved character, with `"`, `` ` ``, `$`
# and `\` escaped inside the quotes and `%` doubled; then `\` escaped once more, as in every
# string value of a desktop entry.
exec_argument() {
  local argument=$1
  argument=${argument//%/%%}
  if [[ $argument =~ [[:space:]\"\'\\\>\<~\|\&\;\$\*\?#\(\)\`] ]]; then
    argument=${argument//\\/\\\\}
    argument=${argument//\"/\\\"}
    argument=${argument//\`/\\\`}
    argument=${argument//\$/\\\$}
    argument="\"$argument\""
  fi
  printf '%s' "${argument//\\/\\\\}"
}

# A string value: only `\` and line breaks need escaping.
string_value() {
  local value=${1//\\/\\\\}
  value=${value//$'\n'/\\n}
  printf '%s' "$value"
}

# The entry both places share; the autostart copy adds its own keys after it.
write_entry() {
  local target=$1 extra=$2
  mkdir -p "$(dirname "$target")"
  {
    printf '[Desktop Entry]\n'
    printf 'Type=Application\n'
    printf 'Name=ZUL\n'
    printf 'GenericName=Agent panel\n'
    printf 'Comment=Watch and steer your ZUL agent from the edge of the screen\n'
    printf 'Exec=%s\n' "$(exec_argument "$shell_binary")"
    printf 'TryExec=%s\n' "$(string_value "$shell_binary")"
    printf 'Path=%s\n' "$(string_value "$root")"
    printf 'Icon=%s\n' "$name"
    printf 'Terminal=false\n'
    printf 'Categories=Utility;\n'
    printf 'StartupNotify=false\n'
    printf '%s' "$extra"
  } >"$target.tmp"
  mv -f "$target.tmp" "$target"
}

install_entries() {
  if [[ ! -x $shell_binary ]]; then
    echo "desktop-entry: the shell is not built yet ($shell_binary); run make build first" >&2
    exit 1
  fi
  mkdir -p "$(dirname "$icon")"
  cp -f "$root/desktop/page/zul-mark.png" "$icon"
  write_entry "$menu_entry" ""
  write_entry "$autostart_entry" $'X-GNOME-Autostart-enabled=true\n'
  if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$menu_entry"
    desktop-file-validate "$autostart_entry"
  fi
  echo "desktop-entry: installed $menu_entry and $autostart_entry"
}

uninstall_entries() {
  rm -f "$menu_entry" "$autostart_entry" "$icon"
  echo "desktop-entry: removed $menu_entry and $autostart_entry"
}

case "${1:-}" in
  install) install_entries ;;
  uninstall) uninstall_entries ;;
  *)
    echo "usage: $0 install|uninstall" >&2
    exit 2
    ;;
esac
