"""The Linux shell under a headless sway: docked as a layer-shell surface at the output's right
edge, summoned by --toggle through the running panel's channel, widths as on X11, the keyboard
while open."""

import os
import socket
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "x11"))
from sway_support import BACKGROUND, SessionBus, Sway  # noqa: E402
from x11_support import BRIDGE_SHELL, PageListener, ShellRun, maps_gl_driver, wait_for, web_process  # noqa: E402

PAGE = (250, 250, 250)  # the bridge test page's own background
MIDDLE = 400  # the handle's row: the bar stands in the middle of the edge
TOP = 20  # a row only the open panel covers


class SwayTest(unittest.TestCase):
    top_bar = False

    def setUp(self):
        self.sway = Sway(1280, 800, top_bar=self.top_bar)
        self.addCleanup(self.sway.close)

    def page(self, **env):
        listener = PageListener()
        self.addCleanup(listener.close)
        run = ShellRun(self.sway, binary=BRIDGE_SHELL, **env)
        self.addCleanup(run.close)
        loaded = listener.wait_event("the page's load", lambda e: e["event"] == "load", timeout=30)
        self.assertEqual(loaded["origin"], "zul://app")
        return run, listener

    def assert_drawn(self, row, predicate, what):
        last = [None]

        def probe():
            last[0] = self.sway.drawn_columns(row)
            return True if last[0] is not None and predicate(last[0]) else None

        try:
            wait_for(what, probe, 15)
        except AssertionError:
            self.fail(f"{what}: {last[0]} columns drawn at the right edge of row {row}")

    def assert_page(self, width, what, row=TOP):
        last = [None]

        def probe():
            last[0] = self.sway.columns_of(row, PAGE)
            return True if last[0] == width else None

        try:
            wait_for(what, probe, 15)
        except AssertionError:
            self.fail(f"{what}: the page covers {last[0]} columns at the right edge")

    def assert_open(self, width):
        self.assert_page(width, f"the panel {width} wide")
        self.assert_drawn(TOP, lambda drawn: drawn == width, f"nothing drawn left of the panel {width} wide")

    def assert_collapsed(self, alone=True):
        self.assert_page(0, "the page hidden")
        if alone:
            self.assert_drawn(TOP, lambda drawn: drawn == 0, "nothing but the handle")
            # The bar and its glow stay inside the 18 pixels and reach the output's edge.
            self.assert_drawn(MIDDLE, lambda drawn: 0 < drawn <= 18, "the handle at the right edge")

    def toggle(self, run):
        second = run.start(BRIDGE_SHELL, ["--toggle"])
        self.assertEqual(second.wait(timeout=10), 0, run.stderr())


class Docking(SwayTest):
    def test_the_collapsed_handle_is_a_bar_at_the_right_edge(self):
        run, _ = self.page()
        self.assert_collapsed()
        # The page is drawn on the CPU: only the web process has a GL driver.
        self.assertTrue(maps_gl_driver(web_process(run.process.pid)))
        self.assertFalse(maps_gl_driver(run.process.pid))
        self.assertIn("layer shell", run.stderr())

    def test_toggle_opens_to_460_and_back_and_wide_is_780(self):
        run, listener = self.page()
        self.assert_collapsed()
        self.toggle(run)
        self.assert_open(460)
        self.toggle(run)
        self.assert_collapsed()
        self.assertEqual([t["open"] for t in listener.toggles()], [True, False])
        self.assertTrue(listener.call("set_mode", {"mode": "wide"})["ok"])
        self.assert_open(780)
        self.assertTrue(listener.call("set_mode", {"mode": "expanded"})["ok"])
        self.assert_open(460)
        self.assertTrue(listener.call("set_mode", {"mode": "collapsed"})["ok"])
        self.assert_collapsed()

    def test_a_toggle_with_no_panel_running_starts_one(self):
        listener = PageListener()
        self.addCleanup(listener.close)
        run = ShellRun(self.sway, binary=BRIDGE_SHELL, arguments=["--toggle"])
        self.addCleanup(run.close)
        listener.wait_event("the page's load", lambda e: e["event"] == "load", timeout=30)
        self.assert_collapsed()
        self.assertIsNone(run.process.poll())

    @unittest.skipUnless(os.geteuid() == 0, "needs root to knock as another user")
    def test_a_toggle_from_another_user_never_reaches_the_panel(self):
        run, listener = self.page()
        key = "wayland:" + self.sway.env["WAYLAND_DISPLAY"]
        name = f"zul-desktop-panel-{os.getuid()}-{key}.sock".replace("/", "_")
        folders = [os.environ.get("ZUL_INSTANCE_FOLDER", ""), f"/run/user/{os.getuid()}", f"/tmp/zul-desktop-{os.getuid()}"]
        channel = next(os.path.join(f, name) for f in folders if f and os.path.exists(os.path.join(f, name)))

        def knock(as_user):
            """Connects to the panel's socket from a child process of `as_user`: True if it got in."""
            child = os.fork()
            if child == 0:
                code = 1
                try:
                    if as_user is not None:
                        os.setgid(as_user)
                        os.setuid(as_user)
                    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as sock:
                        sock.connect(channel)
                    code = 0
                finally:
                    os._exit(code)
            return os.waitpid(child, 0)[1] == 0

        self.assertFalse(knock(65534), "nobody reached the panel's socket")
        self.assertTrue(knock(None), "the panel's own user reaches it")
        listener.wait_event("the toggle", lambda e: e.get("open") is True)
        self.assertEqual([t["open"] for t in listener.toggles()], [True])

    def test_two_sessions_that_name_their_display_alike_each_get_a_panel(self):
        # Both compositors call their socket by the same bare name, each in its own runtime folder.
        other = Sway(1280, 800)
        self.addCleanup(other.close)
        name = os.path.basename(self.sway.socket())
        self.assertEqual(os.path.basename(other.socket()), name)
        listener = PageListener()
        self.addCleanup(listener.close)
        runs = []
        for sway in (self.sway, other):
            run = ShellRun(sway, binary=BRIDGE_SHELL, WAYLAND_DISPLAY=name, XDG_RUNTIME_DIR=sway.runtime)
            self.addCleanup(run.close)
            runs.append(run)
        wait_for("both pages loaded", lambda: True if len([e for e in listener.events if e["event"] == "load"]) == 2 else None, 30)
        for sway in (self.sway, other):
            self.sway = sway
            self.assert_collapsed()
        self.assertEqual([run.process.poll() for run in runs], [None, None])


class WorkArea(SwayTest):
    top_bar = True

    def column(self, col):
        width, height, pixels = self.sway.screenshot()
        return [tuple(pixels[(row * width + col) * 3 : (row * width + col) * 3 + 3]) for row in range(height)]

    def test_the_panel_stays_clear_of_the_room_a_bar_reserves(self):
        _, listener = self.page()
        self.assertTrue(listener.call("set_mode", {"mode": "expanded"})["ok"])
        self.assert_page(460, "the panel open", row=MIDDLE)
        desktop = self.column(10)
        bar_height = desktop.index(BACKGROUND)  # the first row of the desktop under the bar
        self.assertGreater(bar_height, 0)
        panel = self.column(1279)
        self.assertEqual(panel.index(PAGE), bar_height, "the panel starts under the bar")
        self.assertEqual(set(panel[bar_height:]), {PAGE}, "and reaches the output's bottom")


class Focus(SwayTest):
    """Keys go where the compositor says the keyboard is; it moves a moment after the panel
    asks, so each check types until its key arrives."""

    def page_keys(self, listener):
        with listener.changed:
            return [e["key"] for e in listener.events if e["event"] == "key"]

    def assert_typed_into_page(self, listener, key):
        wait_for(f"{key} in the page", lambda: True if self.sway.type(key) or key in self.page_keys(listener) else None)

    def assert_typed_into_editor(self, editor, key):
        wait_for(f"{key} in the editor", lambda: True if self.sway.type(key) or editor.next_key(0.5) == key else None)

    def test_the_open_panel_takes_the_keyboard_and_the_collapsed_handle_gives_it_back(self):
        run, listener = self.page()
        editor = self.sway.editor()
        self.addCleanup(editor.close)
        for key in ("b", "c"):
            self.toggle(run)
            self.assert_page(460, "the panel open over the editor")
            self.assert_typed_into_page(listener, key)
            self.toggle(run)
            self.assert_collapsed(alone=False)
            self.assert_typed_into_editor(editor, "x")
        self.assertEqual(set(self.page_keys(listener)), {"b", "c"}, "the collapsed handle never has the keyboard")


class Portal(SwayTest):
    """The GlobalShortcuts portal, where a desktop has one: a fake on a private session bus, since
    no desktop that implements it runs here."""

    def bus(self, portal=None):
        bus = SessionBus(portal)
        self.addCleanup(bus.close)
        return bus

    def assert_noted(self, run, text):
        wait_for(f"the note {text!r}", lambda: True if text in run.stderr() else None, 15)

    def test_the_portal_binds_the_key_and_its_activation_toggles_the_panel(self):
        bus = self.bus("bind Ctrl+Alt+Space")
        run, listener = self.page(DBUS_SESSION_BUS_ADDRESS=bus.address)
        bus.expect("bound toggle CTRL+ALT+space")
        self.assert_noted(run, "the desktop may ask you to confirm it")
        self.assert_noted(run, "the desktop's GlobalShortcuts portal toggles the panel on Ctrl+Alt+Space")
        self.assert_collapsed()
        bus.activate()
        self.assert_open(460)
        bus.activate()
        self.assert_collapsed()
        self.assertEqual([t["open"] for t in listener.toggles()], [True, False])

    def test_a_declined_binding_is_noted_and_toggle_still_works(self):
        bus = self.bus("decline")
        run, listener = self.page(DBUS_SESSION_BUS_ADDRESS=bus.address)
        self.assert_noted(run, "Ctrl+Alt+Space was declined in the desktop's dialog: bind zul-desktop --toggle")
        self.toggle(run)
        self.assert_open(460)

    def test_a_bus_without_the_portal_is_noted_and_the_panel_goes_on(self):
        bus = self.bus()
        run, _ = self.page(DBUS_SESSION_BUS_ADDRESS=bus.address)
        self.assert_noted(run, "the desktop offers no GlobalShortcuts portal: bind zul-desktop --toggle")
        self.toggle(run)
        self.assert_open(460)

    def test_no_session_bus_is_noted_and_the_panel_goes_on(self):
        run, _ = self.page(DBUS_SESSION_BUS_ADDRESS="unix:path=/nonexistent/zul-bus")
        self.assert_noted(run, "no session bus to ask for the GlobalShortcuts portal: bind zul-desktop --toggle")
        self.assert_collapsed()
        self.assertIsNone(run.process.poll())


if __name__ == "__main__":
    unittest.main()
