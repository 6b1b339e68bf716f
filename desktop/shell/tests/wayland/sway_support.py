"""A private headless sway for the shell's Wayland tests: no X server, no input devices, a
runtime folder of its own, screenshots by grim. The shell process and the page's listener are
the X tests' own."""

import ctypes
import os
import queue
import shutil
import signal
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "x11"))
from x11_support import stop, wait_for  # noqa: E402

BACKGROUND = (0x20, 0x30, 0x40)
EDITOR = os.environ.get("ZUL_WAYLAND_EDITOR", "")
# How long a new virtual keyboard stands on the seat before it types.
KEYBOARD_SETTLE_MS = 150
FAKE_PORTAL = os.environ.get("ZUL_FAKE_PORTAL", "")


PR_SET_CHILD_SUBREAPER = 36


def children():
    """The ids of this process's children."""
    found = set()
    for task in os.listdir(f"/proc/{os.getpid()}/task"):
        try:
            with open(f"/proc/{os.getpid()}/task/{task}/children") as listed:
                found.update(int(pid) for pid in listed.read().split())
        except FileNotFoundError:
            pass
    return found


class Editor:
    """wayland_editor running until closed: a window sway tiles and gives the keyboard."""

    def __init__(self, sway):
        self.keys = queue.Queue()
        self.process = subprocess.Popen([EDITOR], env=sway.env, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            stop(self.process)
            raise AssertionError("wayland_editor did not get ready")
        threading.Thread(target=self.read, daemon=True).start()

    def read(self):
        for line in self.process.stdout:
            if line.startswith("key "):
                self.keys.put(line.split()[1])

    def next_key(self, timeout=10):
        try:
            return self.keys.get(timeout=timeout)
        except queue.Empty:
            return None

    def close(self):
        stop(self.process)


class SessionBus:
    """A private D-Bus session bus, with a fake GlobalShortcuts portal on it when `portal` names
    what it does ("bind <trigger>" or "decline")."""

    def __init__(self, portal=None):
        self.portal = None
        self.lines = queue.Queue()
        self.daemon = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
            stdout=subprocess.PIPE,
            text=True,
        )
        try:
            self.address = self.daemon.stdout.readline().strip()
            if not self.address:
                raise AssertionError("dbus-daemon gave no address")
            if portal:
                env = {**os.environ, "DBUS_SESSION_BUS_ADDRESS": self.address}
                self.portal = subprocess.Popen(
                    [FAKE_PORTAL, *portal.split(" ", 1)], env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True
                )
                threading.Thread(target=self.read, daemon=True).start()
                self.expect("ready")
        except BaseException:
            self.close()
            raise

    def read(self):
        for line in self.portal.stdout:
            self.lines.put(line.strip())

    def expect(self, wanted, timeout=15):
        """Waits for the portal's line `wanted`; fails with the lines it said instead."""
        said = []
        while True:
            try:
                line = self.lines.get(timeout=timeout)
            except queue.Empty:
                raise AssertionError(f"the portal never said {wanted!r}; it said {said}") from None
            if line == wanted:
                return
            said.append(line)

    def activate(self):
        self.portal.stdin.write("activate\n")
        self.portal.stdin.flush()
        self.expect("activated")

    def close(self):
        if self.portal is not None:
            stop(self.portal)
        stop(self.daemon)


class Sway:
    """sway on the headless backend with one width×height output of a plain background, and
    with `top_bar` sway's own bar across its top."""

    def __init__(self, width=1280, height=800, top_bar=False):
        self.width, self.height = width, height
        self.process = None
        # sway's helpers (swaybg, swaybar) are orphaned when it ends: as their subreaper this
        # process collects them, so none is left behind, not even as a zombie.
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
        self.children_before = children()
        self.runtime = tempfile.mkdtemp(prefix="zul-sway-")
        try:
            os.chmod(self.runtime, 0o700)
            config = os.path.join(self.runtime, "config")
            with open(config, "w") as out:
                colour = "#%02x%02x%02x" % BACKGROUND
                out.write(f"output HEADLESS-1 resolution {width}x{height} bg {colour} solid_color\n")
                out.write("xwayland disable\n")
                if top_bar:
                    # swaybar reserves its height at the top of the output, as a desktop's bar does.
                    out.write("bar {\n  position top\n  status_command true\n}\n")
            env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK")}
            env.update(
                HOME=self.runtime,
                XDG_RUNTIME_DIR=self.runtime,
                WLR_BACKENDS="headless",
                WLR_LIBINPUT_NO_DEVICES="1",
                WLR_RENDERER="pixman",  # no GPU needed
            )
            command = ["sway", "-c", config]
            if os.geteuid() == 0:
                # sway refuses to run as root: a user namespace makes it an ordinary user.
                command = ["unshare", "--user", "--map-user=1000", "--map-group=1000", *command]
            self.log = open(os.path.join(self.runtime, "sway.log"), "w")
            # A session of its own: sway's helpers (swaybg) are stopped with it as one group.
            self.process = subprocess.Popen(
                command, env=env, stdout=self.log, stderr=subprocess.STDOUT, start_new_session=True
            )
            socket = wait_for("sway's Wayland socket", self.socket, 15)
            # An absolute name: the shell runs with a runtime folder of its own.
            self.env = {**env, "WAYLAND_DISPLAY": socket}
            for name in ("WLR_BACKENDS", "WLR_LIBINPUT_NO_DEVICES", "WLR_RENDERER", "HOME"):
                self.env.pop(name)
            if "HOME" in os.environ:
                self.env["HOME"] = os.environ["HOME"]
            wait_for("sway's output", lambda: True if self.screenshot() else None, 15)
        except BaseException:
            self.close()
            raise

    def socket(self):
        if self.process.poll() is not None:
            raise AssertionError("sway ended at start: " + open(self.log.name).read())
        for name in os.listdir(self.runtime):
            if name.startswith("wayland-") and not name.endswith(".lock"):
                return os.path.join(self.runtime, name)
        return None

    def tool(self, *args):
        try:
            result = subprocess.run(args, env=self.env, capture_output=True, timeout=10)
        except subprocess.TimeoutExpired:
            return None
        return result.stdout if result.returncode == 0 else None

    def screenshot(self):
        """The output's pixels: (width, height, RGB bytes row by row), or None."""
        data = self.tool("grim", "-t", "ppm", "-")
        if not data:
            return None
        magic, size, depth, pixels = data.split(b"\n", 3)
        width, height = (int(n) for n in size.split())
        if magic != b"P6" or depth != b"255" or len(pixels) < width * height * 3:
            return None
        return width, height, pixels

    def columns_of(self, row, colour):
        """How many columns at the right edge of `row` are all `colour`."""
        shot = self.screenshot()
        if shot is None:
            return None
        width, _, pixels = shot
        line = pixels[row * width * 3 : (row + 1) * width * 3]
        wanted = bytes(colour)
        count = 0
        while count < width and line[(width - 1 - count) * 3 : (width - count) * 3] == wanted:
            count += 1
        return count

    def drawn_columns(self, row):
        """How many columns at the right edge of `row` hold the leftmost pixel unlike the
        background: 0 when the row is all background."""
        shot = self.screenshot()
        if shot is None:
            return None
        width, _, pixels = shot
        line = pixels[row * width * 3 : (row + 1) * width * 3]
        background = bytes(BACKGROUND)
        for col in range(width):
            if line[col * 3 : col * 3 + 3] != background:
                return width - col
        return 0

    def type(self, text):
        """Types `text` on a virtual keyboard, the only keyboard of this seat while it types.

        The seat gains its keyboard when wtype starts, and a client binds it only once told: keys
        sent at once reach nobody on a quick machine, so wtype waits a moment before typing."""
        if self.tool("wtype", "-s", str(KEYBOARD_SETTLE_MS), text) is None:
            raise AssertionError(f"wtype could not type {text!r}")

    def editor(self):
        """A wayland_editor that has the keyboard."""
        editor = Editor(self)
        try:
            # sway gives the new window the keyboard a moment after it is shown.
            wait_for("the editor's keyboard", lambda: True if self.type("a") or editor.next_key(0.5) == "a" else None)
        except BaseException:
            editor.close()
            raise
        return editor

    def close(self):
        stop(self.process)
        if self.process is not None:
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        for pid in children() - getattr(self, "children_before", set()):
            try:
                os.kill(pid, signal.SIGKILL)
                os.waitpid(pid, 0)
            except (ProcessLookupError, ChildProcessError):
                pass
        if getattr(self, "log", None):
            self.log.close()
        shutil.rmtree(self.runtime, ignore_errors=True)
