"""`.tools/toggle-shortcut.sh`: Ctrl+Alt+Space bound to `zul-desktop --toggle` on Wayland desktops,
nothing bound on X11. gsettings is a stand-in that keeps the keys in a file."""
import ast
import json
import os
import stat
import subprocess
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[3] / ".tools" / "toggle-shortcut.sh"
SCHEMA = "org.gnome.settings-daemon.plugins.media-keys"
PATH = "/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/zul-desktop-toggle/"

FAKE_GSETTINGS = """#!/usr/bin/env python3
import json, sys
store = sys.argv[0] + ".json"
keys = json.load(open(store))
verb, schema, key = sys.argv[1:4]
if verb == "get":
    print(keys.get(schema + " " + key, "@as []"))
else:
    keys[schema + " " + key] = sys.argv[4]
    json.dump(keys, open(store, "w"))
"""


def gvariant_text(value: str) -> str:
    """A GVariant string literal read back (the forms the script writes)."""
    assert value.startswith("'") and value.endswith("'"), value
    return ast.literal_eval(value)


class ToggleShortcut(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp(prefix="zul-shortcut-"))
        self.gsettings = self.folder / "gsettings"
        self.gsettings.write_text(FAKE_GSETTINGS)
        self.gsettings.chmod(self.gsettings.stat().st_mode | stat.S_IEXEC)
        self.keys = {}
        self.binary = str(self.folder / "it's a tree" / "zul-desktop")

    def tearDown(self):
        subprocess.run(["rm", "-rf", str(self.folder)], check=True)

    def run_script(self, *args, **env):
        Path(str(self.gsettings) + ".json").write_text(json.dumps(self.keys))
        base = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "XDG_SESSION_TYPE")}
        base.update(PATH=f"{self.folder}:{os.environ['PATH']}", ZUL_SHELL_BINARY=self.binary)
        result = subprocess.run(
            [str(SCRIPT), *args], env={**base, **env}, stdin=subprocess.DEVNULL, capture_output=True, text=True
        )
        self.keys = json.loads(Path(str(self.gsettings) + ".json").read_text())
        return result

    def test_gnome_on_wayland_gets_one_custom_shortcut_beside_the_others(self):
        self.keys = {f"{SCHEMA} custom-keybindings": "['/other/']"}
        for _ in range(2):  # a second run changes nothing
            result = self.run_script("--yes", XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="ubuntu:GNOME")
            self.assertEqual(result.returncode, 0, result.stderr)
        entry = f"{SCHEMA}.custom-keybinding:{PATH}"
        self.assertEqual(self.keys[f"{SCHEMA} custom-keybindings"], f"['/other/', '{PATH}']")
        self.assertEqual(gvariant_text(self.keys[f"{entry} name"]), "ZUL panel")
        self.assertEqual(gvariant_text(self.keys[f"{entry} binding"]), "<Control><Alt>space")
        command = gvariant_text(self.keys[f"{entry} command"])
        # GNOME splits the command the way a POSIX shell does.
        split = subprocess.run(["bash", "-c", f'printf "%s\\n" {command}'], capture_output=True, text=True)
        self.assertEqual(split.stdout.splitlines(), [self.binary, "--toggle"])

    def test_an_empty_list_and_asking_without_a_terminal(self):
        asked = self.run_script(XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME")
        self.assertEqual(asked.returncode, 0)
        self.assertIn("--yes", asked.stdout)
        self.assertEqual(self.keys, {}, "nothing is bound without an answer")
        self.run_script("--yes", XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="GNOME")
        self.assertEqual(self.keys[f"{SCHEMA} custom-keybindings"], f"['{PATH}']")

    def test_other_wayland_desktops_get_the_lines_to_add_and_x11_nothing(self):
        printed = self.run_script(WAYLAND_DISPLAY="wayland-1", XDG_CURRENT_DESKTOP="sway")
        self.assertEqual(printed.returncode, 0)
        self.assertIn("bindsym Ctrl+Alt+space exec ", printed.stdout)
        self.assertIn("bind = CTRL ALT, space, exec, ", printed.stdout)
        self.assertIn("--toggle", printed.stdout)
        x11 = self.run_script("--yes", XDG_SESSION_TYPE="x11", XDG_CURRENT_DESKTOP="GNOME")
        self.assertIn("nothing to bind", x11.stdout)
        self.assertEqual(self.keys, {})


if __name__ == "__main__":
    unittest.main()
