#!/usr/bin/env bash
# Binds Ctrl+Alt+Space to `zul-desktop --toggle` on Wayland, where no program may grab a key for
# itself: on GNOME as a custom shortcut through gsettings (after asking, or at once with --yes),
# elsewhere by printing the lines for the desktop's own settings. --print only prints.
# On X11 the panel grabs the key itself and a desktop binding would take it away: nothing to do.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
shell_binary=${ZUL_SHELL_BINARY:-$root/build/shell/zul-desktop}
mode=ask
case "${1:-}" in
  "") ;;
  --print) mode=print ;;
  --yes) mode=yes ;;
  *)
    echo "usage: $0 [--print|--yes]" >&2
    exit 2
    ;;
esac

if [[ ${XDG_SESSION_TYPE:-} != wayland && -z ${WAYLAND_DISPLAY:-} ]]; then
  echo "toggle-shortcut: an X11 session: the panel takes Ctrl+Alt+Space itself, nothing to bind"
  exit 0
fi

toggle_command="$(printf '%q' "$shell_binary") --toggle"

# A GVariant string literal: single quotes, with `\` and `'` escaped.
gvariant_string() {
  local text=${1//\\/\\\\}
  printf "'%s'" "${text//\'/\\\'}"
}

bind_on_gnome() {
  local schema=org.gnome.settings-daemon.plugins.media-keys
  local path=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/zul-desktop-toggle/
  local list
  list=$(gsettings get "$schema" custom-keybindings)
  if [[ $list != *"'$path'"* ]]; then
    if [[ $list == "@as []" || $list == "[]" ]]; then
      list="['$path']"
    else
      list="${list%]}, '$path']"
    fi
  fi
  gsettings set "$schema.custom-keybinding:$path" name "$(gvariant_string "ZUL panel")"
  gsettings set "$schema.custom-keybinding:$path" command "$(gvariant_string "$toggle_command")"
  gsettings set "$schema.custom-keybinding:$path" binding "'<Control><Alt>space'"
  gsettings set "$schema" custom-keybindings "$list"
  echo "toggle-shortcut: Ctrl+Alt+Space runs $toggle_command (Settings › Keyboard › Custom Shortcuts: \"ZUL panel\")"
}

desktop=${XDG_CURRENT_DESKTOP:-}
if [[ ${desktop^^} == *GNOME* ]] && command -v gsettings >/dev/null; then
  if [[ $mode == print ]]; then
    echo "toggle-shortcut: GNOME: Settings › Keyboard › Custom Shortcuts › Add, command: $toggle_command, shortcut Ctrl+Alt+Space"
    exit 0
  fi
  if [[ $mode == ask ]]; then
    if [[ ! -t 0 ]]; then
      echo "toggle-shortcut: run $0 --yes to bind Ctrl+Alt+Space to $toggle_command"
      exit 0
    fi
    read -r -p "Bind Ctrl+Alt+Space to the panel as a GNOME custom shortcut? [y/N] " answer
    [[ ${answer,,} == y || ${answer,,} == yes ]] || exit 0
  fi
  bind_on_gnome
  exit 0
fi

cat <<LINES
toggle-shortcut: bind Ctrl+Alt+Space to: $toggle_command
  sway (~/.config/sway/config, then swaymsg reload):
    bindsym Ctrl+Alt+space exec $toggle_command
  Hyprland (~/.config/hypr/hyprland.conf):
    bind = CTRL ALT, space, exec, $toggle_command
  KDE Plasma: System Settings › Keyboard › Shortcuts › Add New › Command or Script, with the command above
LINES
