"""`make install` / `make uninstall`: the menu and autostart entries of the shell built in the tree."""
import os
import subprocess
import tempfile
import unittest
from pathlib import Path

SCRIPT = Path(__file__).resolve().parents[3] / ".tools" / "desktop-entry.sh"


def read_entry(path: Path) -> dict:
    keys = {}
    for line in path.read_text().splitlines()[1:]:
        key, _, value = line.partition("=")
        keys[key] = value
    return keys


def exec_command(value: str) -> list:
    """The command an Exec value runs, read back as a desktop launcher would."""
    # String-level escapes first, then the Exec quoting, then the doubled percent signs.
    text = value.replace("\\\\", "\\")
    arguments, current, quoted, index = [], "", False, 0
    while index < len(text):
        char = text[index]
        if quoted and char == "\\" and text[index + 1 : index + 2] in ('"', "`", "$", "\\"):
            current += text[index + 1]
            index += 1
        elif char == '"':
            quoted = not quoted
        elif char == " " and not quoted:
            arguments.append(current)
            current = ""
        else:
            current += char
        index += 1
    arguments.append(current)
    return [argument.replace("%%", "%") for argument in arguments if argument]


class DesktopEntryTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.base = Path(self.dir.name)
        self.env = dict(os.environ, HOME=str(self.base / "home"))
        self.env.pop("XDG_DATA_HOME", None)
        self.env.pop("XDG_CONFIG_HOME", None)
        self.menu = self.base / "home/.local/share/applications/zul-desktop.desktop"
        self.autostart = self.base / "home/.config/autostart/zul-desktop.desktop"
        self.icon = self.base / "home/.local/share/icons/hicolor/256x256/apps/zul-desktop.png"

    def tearDown(self):
        self.dir.cleanup()

    def built_shell(self, name: str) -> Path:
        binary = self.base / name
        binary.parent.mkdir(parents=True, exist_ok=True)
        binary.write_text("#!/bin/sh\n")
        binary.chmod(0o755)
        return binary

    def run_script(self, action: str, binary: Path) -> subprocess.CompletedProcess:
        return subprocess.run(["bash", str(SCRIPT), action], env=dict(self.env, ZUL_SHELL_BINARY=str(binary)),
                              capture_output=True, text=True, timeout=60)

    def test_both_entries_run_the_built_shell_whatever_its_path(self):
        for name in ["build/shell/zul-desktop", "my tree/zul 100% $HOME \"q\" `x` back\\slash"]:
            with self.subTest(name=name):
                binary = self.built_shell(name)
                done = self.run_script("install", binary)
                self.assertEqual(done.returncode, 0, done.stderr)
                for entry in (self.menu, self.autostart):
                    check = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True, text=True)
                    self.assertEqual((check.returncode, check.stdout), (0, ""), entry)
                    keys = read_entry(entry)
                    self.assertEqual(exec_command(keys["Exec"]), [str(binary)])
                    self.assertEqual(keys["Icon"], "zul-desktop")
                self.assertEqual(read_entry(self.autostart).get("X-GNOME-Autostart-enabled"), "true")
                self.assertTrue(self.icon.is_file())

    def test_uninstall_removes_what_install_wrote_and_nothing_else(self):
        binary = self.built_shell("build/shell/zul-desktop")
        neighbour = self.menu.parent / "other.desktop"
        neighbour.parent.mkdir(parents=True)
        neighbour.write_text("[Desktop Entry]\n")
        self.assertEqual(self.run_script("install", binary).returncode, 0)
        done = self.run_script("uninstall", binary)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual([p.exists() for p in (self.menu, self.autostart, self.icon)], [False, False, False])
        self.assertTrue(neighbour.exists())
        # Uninstalling twice is not an error.
        self.assertEqual(self.run_script("uninstall", binary).returncode, 0)

    def test_install_without_a_built_shell_says_so_and_writes_nothing(self):
        done = self.run_script("install", self.base / "missing/zul-desktop")
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("not built yet", done.stderr)
        self.assertFalse((self.base / "home").exists())


if __name__ == "__main__":
    unittest.main()
