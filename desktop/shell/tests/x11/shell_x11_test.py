"""The Linux shell on a real X server: single instance, start script, geometry, work-area
changes, the hotkey and every command called from a page in the real web view."""

import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from x11_support import (  # noqa: E402
    BRIDGE_SHELL,
    Helper,
    PageListener,
    ShellRun,
    XServer,
    maps_gl_driver,
    maps_writable_code,
    process_environment,
    stop,
    thread_names,
    wait_for,
    web_process,
)


class X11Test(unittest.TestCase):
    def setUp(self):
        self.x = XServer(1280, 800)
        self.addCleanup(self.x.close)

    def shell(self, **kwargs):
        run = ShellRun(self.x, **kwargs)
        self.addCleanup(run.close)
        return run

    def page(self, **kwargs):
        """The bridge test page in a running shell, with the listener it talks to."""
        listener = PageListener()
        self.addCleanup(listener.close)
        run = self.shell(binary=BRIDGE_SHELL, **kwargs)
        loaded = listener.wait_event("the page's load", lambda e: e["event"] == "load", timeout=30)
        self.assertEqual(loaded, {"event": "load", "origin": "zul://app", "bridge": "object"})
        return run, listener

    def assert_docked(self, width, right=0, top=0):
        expected = self.x.docked(width, right, top)
        self.assertEqual(self.x.settled_geometry(expected), expected)


class StartUp(X11Test):
    def test_second_instance_exits_at_once_and_leaves_the_first_alone(self):
        first, listener = self.page()
        self.assertTrue(listener.call("set_mode", {"mode": "wide"})["ok"])
        self.assert_docked(780)

        # That it ends before creating anything is the core's to test (timing it here only measured
        # the machine's load); here it must end by itself and leave the one panel as it was.
        second = first.start(first.process.args[0])
        self.assertEqual(second.wait(timeout=5), 0)
        self.assertEqual(len(self.x.windows()), 1)
        self.assertIsNone(first.process.poll())
        self.assert_docked(780)
        self.assertTrue(listener.call("load_accent")["ok"])  # the first still answers its page

    def test_another_spelling_of_the_display_or_another_runtime_folder_is_still_a_second_start(self):
        first, listener = self.page()
        self.assertTrue(listener.call("set_mode", {"mode": "wide"})["ok"])
        self.assert_docked(780)
        other_runtime = tempfile.mkdtemp(prefix="zul-runtime-")
        self.addCleanup(os.rmdir, other_runtime)
        for env in ({"DISPLAY": self.x.env["DISPLAY"] + ".0"}, {"XDG_RUNTIME_DIR": other_runtime}):
            second = first.start(first.process.args[0], **env)
            self.assertEqual(second.wait(timeout=5), 0, env)
            self.assertEqual(len(self.x.windows()), 1, env)
        self.assertIsNone(first.process.poll())
        self.assert_docked(780)
        self.assertTrue(listener.call("load_accent")["ok"])

    def test_the_same_display_number_in_another_network_namespace_is_another_desktop(self):
        if subprocess.run(["unshare", "--net", "true"], stderr=subprocess.DEVNULL).returncode != 0:
            self.skipTest("network namespaces are not permitted here")
        first = self.shell()
        wait_for("the first panel's window", lambda: self.x.windows() or None)
        # Another namespace, with an X server of its own under the same display number (its own
        # size tells it from the first: a client there that missed it would reach the first).
        holder = subprocess.Popen(["unshare", "--net", "sleep", "600"])
        self.addCleanup(stop, holder)
        namespace = lambda pid: os.readlink(f"/proc/{pid}/ns/net")
        wait_for("the other namespace", lambda: namespace(holder.pid) != namespace("self") or None)
        enter = ["nsenter", f"--net=/proc/{holder.pid}/ns/net"]
        number = self.x.env["DISPLAY"].lstrip(":")
        xvfb = subprocess.Popen(
            enter + ["Xvfb", f":{number}", "-nolock", "-screen", "0", "1000x700x24", "-nolisten", "tcp"],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        self.addCleanup(stop, xvfb)
        env = {**first.env, "XDG_RUNTIME_DIR": tempfile.mkdtemp(prefix="zul-runtime-")}
        self.addCleanup(shutil.rmtree, env["XDG_RUNTIME_DIR"], True)
        there = lambda *tool: subprocess.run(enter + list(tool), env=env, capture_output=True, text=True, timeout=10)
        wait_for("the other namespace's X server", lambda: there("xdotool", "getdisplaygeometry").stdout.split() == ["1000", "700"] or None)
        with open(os.devnull, "w") as devnull:
            second = subprocess.Popen(enter + [first.process.args[0]], env=env, stdout=devnull, stderr=devnull)
        self.addCleanup(stop, second)

        def second_window():
            if second.poll() is not None:
                raise AssertionError(f"the panel in the other namespace ended ({second.returncode}): taken for a second start")
            return there("xdotool", "search", "--name", "^ZUL$").stdout.split() or None

        wait_for("the second panel's window on its own server", second_window)
        self.assertIsNone(first.process.poll())
        self.assertEqual(len(self.x.windows()), 1)
    def test_toggle_reaches_the_running_panel_and_starts_one_when_none_runs(self):
        first, listener = self.page()
        for expected in (True, False):
            second = first.start(first.process.args[0], ["--toggle"])
            self.assertEqual(second.wait(timeout=5), 0, first.stderr())
            listener.wait_event(f"a toggle to {expected}", lambda e, want=expected: e.get("open") is want)
            self.assert_docked(460 if expected else 18)
        self.assertEqual([t["open"] for t in listener.toggles()], [True, False])
        self.assertEqual(len(self.x.windows()), 1)
        first.close()
        listener.close()

        # None runs now: the toggle starts the panel.
        listener = PageListener()
        self.addCleanup(listener.close)
        self.shell(binary=BRIDGE_SHELL, arguments=["--toggle"])
        listener.wait_event("the page's load", lambda e: e["event"] == "load", timeout=30)
        self.assert_docked(18)

    def test_an_unknown_argument_ends_with_the_fatal_message(self):
        run = self.shell(arguments=["--togle"])
        self.assertEqual(run.process.wait(timeout=5), 1)
        self.assertIn('error while running ZUL desktop: unknown argument "--togle"', run.stderr())
        self.assertEqual(self.x.windows(), [])

    def root_with_start_script(self):
        root = tempfile.mkdtemp(prefix="zul-root-")
        os.makedirs(os.path.join(root, ".tools"))
        marker = os.path.join(root, "started")
        with open(os.path.join(root, ".tools", "start-zul.sh"), "w") as script:
            script.write(f'echo "$$" > "{marker}"\n')
        return root, marker

    def test_start_script_runs_when_nothing_answers(self):
        root, marker = self.root_with_start_script()
        self.shell(root=root)
        wait_for("the start script's marker", lambda: True if os.path.exists(marker) else None)
        self.assert_docked(18)

    def test_start_script_stays_alone_when_the_control_plane_answers(self):
        root, marker = self.root_with_start_script()
        with socket.create_server(("127.0.0.1", 8765)) as control_plane:
            control_plane.settimeout(10)
            self.shell(root=root)
            # The probe connects and hangs up at once; only then would the script start.
            probe, _ = control_plane.accept()
            with probe:
                probe.settimeout(10)
                self.assertEqual(probe.recv(1), b"")
            self.assert_docked(18)
            self.assertFalse(os.path.exists(marker))

    def test_no_gl_driver_in_the_shell_and_programs_it_starts_get_the_environment_it_got(self):
        chosen = {"GDK_GL": "legacy", "__EGL_VENDOR_LIBRARY_FILENAMES": "/usr/share/glvnd/egl_vendor.d/50_mesa.json"}
        webkit_switches = {"Malloc": "1", "JSC_useJIT": "false"}
        for name in [*chosen, *webkit_switches]:
            self.x.env.pop(name, None)  # whatever the test run was given
        cases = [
            ("nothing chosen", {}, False),
            ("the user's own choice", chosen, True),
        ]
        for what, given, shell_has_gl in cases:
            with self.subTest(what):
                root = tempfile.mkdtemp(prefix="zul-root-")
                os.makedirs(os.path.join(root, ".tools"))
                seen = os.path.join(root, "environment")
                with open(os.path.join(root, ".tools", "start-zul.sh"), "w") as script:
                    script.write(f'env > "{seen}.part" && mv "{seen}.part" "{seen}"\n')
                run = ShellRun(self.x, root=root, **given)
                self.addCleanup(run.close)
                try:
                    # The web process draws with EGL: once it has its driver, the shell has set up too.
                    web = wait_for("the web process", lambda: web_process(run.process.pid), timeout=30)
                    wait_for("the web process's EGL driver", lambda: True if maps_gl_driver(web) else None, timeout=30)
                    self.assertEqual(maps_gl_driver(run.process.pid), shell_has_gl)
                    # WebKit's processes allocate with the system's allocator and run scripts
                    # without a JIT compiler; the programs the shell starts are not told to.
                    web_environment = process_environment(web)
                    self.assertEqual({name: web_environment.get(name) for name in webkit_switches}, webkit_switches)
                    # Nor has the web process memory it may both write and run, where a JIT compiler
                    # puts its code: that is set aside with the script engine, once its heap's
                    # helper threads run.
                    wait_for("the web process's script engine", lambda: True if "HeapHelper" in thread_names(web) else None)
                    self.assertFalse(maps_writable_code(web))
                    wait_for("the start script's environment", lambda: True if os.path.exists(seen) else None)
                    with open(seen) as lines:
                        environment = dict(line.rstrip("\n").split("=", 1) for line in lines if "=" in line)
                    names = [*chosen, *webkit_switches]
                    self.assertEqual({name: environment.get(name) for name in names}, {name: given.get(name) for name in names})
                finally:
                    run.close()  # the next case needs the single-instance lock

    def test_a_taken_hotkey_fails_start_up_with_the_fatal_message(self):
        grabber = Helper(self.x, "grab")
        self.addCleanup(grabber.close)
        run = self.shell()
        self.assertNotEqual(run.process.wait(timeout=30), 0)
        self.assertIn("error while running ZUL desktop: Ctrl+Alt+Space is already taken by another program", run.stderr())

    def test_a_taken_hotkey_under_xwayland_is_only_noted(self):
        # A Wayland session whose compositor offers no layer shell (here: none answers at all).
        grabber = Helper(self.x, "grab")
        self.addCleanup(grabber.close)
        listener = PageListener()
        self.addCleanup(listener.close)
        run = self.shell(binary=BRIDGE_SHELL, WAYLAND_DISPLAY="zul-no-such-compositor")
        listener.wait_event("the page's load", lambda e: e["event"] == "load", timeout=30)
        self.assert_docked(18)
        self.assertIsNone(run.process.poll())
        self.assertIn("offers no layer shell: running on XWayland", run.stderr())
        self.assertIn("Ctrl+Alt+Space is already taken by another program on XWayland", run.stderr())


class Geometry(X11Test):
    def test_modes_dock_to_the_work_area_and_follow_its_changes(self):
        _, listener = self.page()
        self.assert_docked(18)
        for mode, width in [("expanded", 460), ("wide", 780), ("Wide", 460), ("collapsed", 18)]:
            self.assertEqual(listener.call("set_mode", {"mode": mode}), {"id": listener.next_id, "ok": True, "value": None})
            self.assert_docked(width)

        bar = Helper(self.x, "strut", "100", "30")
        self.assert_docked(18, right=100, top=30)
        self.assertTrue(listener.call("set_mode", {"mode": "expanded"})["ok"])
        self.assert_docked(460, right=100, top=30)
        bar.close()
        self.assert_docked(460)

    def test_the_last_mode_wins_when_the_window_manager_answers_late(self):
        _, listener = self.page()
        cases = [("expanded", "wide", "Wide", 460), ("wide", "expanded", "wide", 780), ("expanded", "wide", "collapsed", 18)]
        for start, first, last, width in cases:
            with self.subTest(start=start, first=first, last=last):
                self.assertTrue(listener.call("set_mode", {"mode": start})["ok"])
                self.assert_docked(780 if start == "wide" else 460)
                # A busy window manager: the first change reaches it only after the second was asked for.
                os.kill(self.x.wm.pid, signal.SIGSTOP)
                try:
                    self.assertTrue(listener.call("set_mode", {"mode": first})["ok"])
                    time.sleep(0.3)  # how long the window manager stays busy, not a wait for the shell
                    self.assertTrue(listener.call("set_mode", {"mode": last})["ok"])
                finally:
                    os.kill(self.x.wm.pid, signal.SIGCONT)
                self.assert_docked(width)

    def open_wide_and_place_by_hand(self):
        """Opens the panel wide, then moves and sizes it as a user would; returns the listener and the geometry."""
        _, listener = self.page()
        self.assertTrue(listener.call("set_mode", {"mode": "wide"})["ok"])
        self.assert_docked(780)
        self.x.tool("xdotool", "search", "--name", "^ZUL$", "windowsize", "--sync", "600", "500")
        self.x.tool("xdotool", "search", "--name", "^ZUL$", "windowmove", "--sync", "100", "50")
        placed = (100, 50, 600, 500)
        self.assertEqual(self.x.settled_geometry(placed), placed)
        return listener, placed

    def test_keep_size_leaves_an_open_panel_where_it_is(self):
        listener, moved = self.open_wide_and_place_by_hand()
        self.assertTrue(listener.call("set_mode", {"mode": "expanded", "keepSize": True})["ok"])
        self.assertEqual(self.x.settled_geometry(moved), moved)
        self.assertTrue(listener.call("set_mode", {"mode": "collapsed", "keepSize": True})["ok"])
        self.assert_docked(18)


    def test_a_placed_window_stays_put_when_a_bar_comes_and_goes(self):
        listener, placed = self.open_wide_and_place_by_hand()
        self.assertTrue(listener.call("set_mode", {"mode": "expanded", "keepSize": True})["ok"])

        full = self.x.work_area()
        bar = Helper(self.x, "strut", "100", "30")
        for what, changed in (("the bar's work area", lambda: self.x.work_area() != full), ("the full work area", None)):
            if changed is None:
                bar.close()
                changed = lambda: self.x.work_area() == full
            wait_for(what, lambda: True if changed() else None)
            # A round trip through the page: the shell's loop has handled the change by now.
            self.assertTrue(listener.call("load_accent")["ok"])
            self.assertEqual(self.x.geometry(), placed, what)

        # Collapsing is the shell's placement again, and follows the work area from then on.
        self.assertTrue(listener.call("set_mode", {"mode": "collapsed", "keepSize": True})["ok"])
        self.assert_docked(18)
        bar = Helper(self.x, "strut", "100", "30")
        self.assert_docked(18, right=100, top=30)
        bar.close()


class Hotkey(X11Test):
    def press(self, *keys):
        self.x.tool("xdotool", *keys)

    def test_each_press_toggles_once_and_other_combinations_do_nothing(self):
        _, listener = self.page()
        self.press("key", "ctrl+alt+space")
        listener.wait_event("the first toggle", lambda e: e["event"] == "zul://toggle")
        self.assert_docked(460)
        self.press("key", "ctrl+alt+space")
        wait_for("the second toggle", lambda: True if len(listener.toggles()) == 2 else None)
        self.assert_docked(18)

        # Held for a while: one toggle; other combinations: none. A final plain press marks the end.
        self.press("keydown", "ctrl+alt+space")
        wait_for("the held press", lambda: True if len(listener.toggles()) == 3 else None)
        time.sleep(1.5)  # the hold itself: auto-repeat would fire in this time
        self.press("keyup", "ctrl+alt+space")
        # (Alt+Space is openbox's window menu, which would take the keyboard: not pressed here.)
        self.press("key", "ctrl+shift+alt+space", "key", "ctrl+space", "key", "shift+space", "key", "space")
        self.press("key", "ctrl+alt+space")
        wait_for("the closing toggle", lambda: True if len(listener.toggles()) >= 4 else None)
        toggles = listener.toggles()
        self.assertEqual([t["open"] for t in toggles], [True, False, True, False])
        self.assertTrue(all(t["payload"] is None for t in toggles))
        self.assert_docked(18)


class Focus(X11Test):
    """The panel takes the keyboard only when the user opens it, and gives it back on closing."""

    def active(self):
        return self.x.tool("xdotool", "getactivewindow", "getwindowname").strip() or None

    def wait_active(self, name):
        wait_for(f"{name} to have the keyboard", lambda: True if self.active() == name else None)

    def editor(self):
        editor = Helper(self.x, "window", "editor")
        self.addCleanup(editor.close)
        self.x.tool("xdotool", "search", "--name", "^editor$", "windowactivate", "--sync")
        self.wait_active("editor")

    def test_the_hotkey_takes_the_keyboard_from_an_editor_and_gives_it_back(self):
        _, listener = self.page()
        self.editor()
        for round_trip in (1, 2):
            self.x.tool("xdotool", "key", "ctrl+alt+space")
            self.assert_docked(460)
            self.wait_active("ZUL")
            self.x.tool("xdotool", "key", "ctrl+alt+space")
            self.assert_docked(18)
            self.wait_active("editor")
        self.assertEqual(len(listener.toggles()), 4)

    def test_an_opening_the_user_did_not_ask_for_leaves_the_keyboard_alone(self):
        _, listener = self.page()
        self.editor()
        self.assertTrue(listener.call("set_mode", {"mode": "expanded", "focus": False})["ok"])
        self.assert_docked(460)
        self.assertTrue(listener.call("load_accent")["ok"])  # a round trip: the shell has handled it all
        self.assertEqual(self.active(), "editor")
        self.assertTrue(listener.call("set_mode", {"mode": "collapsed"})["ok"])
        self.assert_docked(18)
        self.assertEqual(self.active(), "editor")

    def test_closing_after_the_user_went_elsewhere_leaves_the_keyboard_there(self):
        _, listener = self.page()
        self.editor()
        self.assertTrue(listener.call("set_mode", {"mode": "expanded"})["ok"])
        self.wait_active("ZUL")
        other = Helper(self.x, "window", "browser")
        self.addCleanup(other.close)
        self.x.tool("xdotool", "search", "--name", "^browser$", "windowactivate", "--sync")
        self.wait_active("browser")
        self.assertTrue(listener.call("set_mode", {"mode": "collapsed"})["ok"])
        self.assert_docked(18)
        self.assertTrue(listener.call("load_accent")["ok"])
        self.assertEqual(self.active(), "browser")


class Token(X11Test):
    def test_only_a_small_private_regular_file_is_read(self):
        run, listener = self.page()
        secrets = os.path.join(run.root, "secrets")
        token_path = os.path.join(secrets, "local_api_token")
        os.makedirs(secrets, mode=0o700)
        rejected = lambda error: {"ok": False, "error": error, "errorType": "string"}

        def expect(answer):
            got = listener.call("local_token", timeout=5)
            got.pop("id")
            self.assertEqual(got, answer)

        # A pipe with no writer: refused, where opening it to read would block the panel for good
        # (the call's time-out), and the panel keeps answering its hotkey.
        os.mkfifo(token_path, 0o600)
        expect(rejected(f"the token file at {token_path} is not a regular file"))
        self.x.tool("xdotool", "key", "ctrl+alt+space")
        listener.wait_event("a toggle after the pipe", lambda e: e["event"] == "zul://toggle")
        os.unlink(token_path)

        os.symlink("/dev/zero", token_path)
        expect(rejected(f"the token file at {token_path} is a link; it must be a plain file"))
        os.unlink(token_path)

        with open(token_path, "wb") as huge:
            huge.truncate(16 * 1024 * 1024)
        os.chmod(token_path, 0o600)
        expect(rejected(f"the token file at {token_path} is larger than 16384 bytes"))
        with open(token_path, "w") as token:
            token.write("tok")
        os.truncate(token_path, 3)
        expect({"ok": True, "value": "tok"})

        os.chmod(secrets, 0o777)
        expect(rejected(
            f"the secrets folder at {secrets} can be changed by other users; it must belong to you and be writable by you alone"))
        os.chmod(secrets, 0o700)
        real = secrets + "-real"
        os.rename(secrets, real)
        os.symlink(real, secrets)
        expect(rejected(f"the secrets folder at {secrets} is a link; the token is only read from a plain folder"))


class Downloads(X11Test):
    def test_files_are_saved_into_downloads_under_a_bare_name_and_never_over_another(self):
        home = tempfile.mkdtemp(prefix="zul-home-")
        self.addCleanup(shutil.rmtree, home, True)
        _, listener = self.page(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"))
        downloads = os.path.join(home, "Downloads")
        os.makedirs(downloads)
        with open(os.path.join(downloads, "report.txt"), "w") as mine:
            mine.write("mine")
        saved = {"report.txt": "mine"}

        def read_all():
            contents = {}
            for name in os.listdir(downloads):
                with open(os.path.join(downloads, name)) as file:
                    contents[name] = file.read()
            return contents

        for suggested, content, name in (("report.txt", "first", "report (1).txt"),
                                         ("report.txt", "second", "report (2).txt"),
                                         ("../../../outside.txt", "third", "outside.txt")):
            self.assertEqual(listener.call("(download)", {"name": suggested, "content": content})["value"], "started")
            saved[name] = content
            wait_for(f"{name} in Downloads", lambda: True if read_all() == saved else None)
        self.assertFalse(os.path.exists(os.path.join(home, "outside.txt")))


class Permissions(X11Test):
    def test_the_page_is_refused_location_and_notifications(self):
        _, listener = self.page()
        # Location fails with PERMISSION_DENIED (1), not with an unavailable position (2) or a timeout (3).
        for kind, refusal in (("location", "code 1"), ("notifications", "denied")):
            self.assertEqual(listener.call("(ask)", {"kind": kind}, timeout=30)["value"], refusal, kind)


class Commands(X11Test):
    def data_file(self, root, name):
        return os.path.join(root, ".tools", "desktop-webview", name)

    def test_every_command_from_the_real_page(self):
        run, listener = self.page(private_path=True)  # settings apps only from the test's own folder
        root = run.root
        ok = lambda value: {"ok": True, "value": value}
        rejected = lambda error: {"ok": False, "error": error, "errorType": "string"}

        def expect(name, args, answer):
            got = listener.call(name, args)
            got.pop("id")
            self.assertEqual(got, answer, f"{name} {args}")

        # Decoding and missing commands
        expect("set_mode", {"mode": 5}, rejected("command set_mode: argument mode must be a string"))
        unsendable = "the arguments cannot be sent to the shell: they hold a cycle, a BigInt or another value JSON cannot carry"
        for unusual, error in (("cyclic", f"command set_mode: {unsendable}"), ("bigint", f"command set_mode: {unsendable}"),
                               ("deep", "command set_mode: arguments nested deeper than 32 levels")):
            got = listener.call("set_mode", unusual=unusual)
            got.pop("id")
            self.assertEqual(got, rejected(error), unusual)
        expect("set_mode", {}, rejected("command set_mode: argument mode is missing"))
        expect("set_mode", {"mode": "expanded", "dark": None, "keepSize": None, "extra": [1]}, ok(None))
        expect("set_mode", {"mode": "expanded", "dark": "yes"}, rejected("command set_mode: argument dark must be a boolean or null"))
        expect("Set_Mode", {"mode": "expanded"}, rejected("command Set_Mode not found"))
        expect("set_mode", {"mode": "collapsed", "keepSize": True}, ok(None))

        # Accent
        expect("load_accent", None, ok(None))
        expect("save_accent", {"accent": "Teal"}, rejected("unknown accent Teal"))
        expect("save_accent", {"accent": " teal"}, rejected("unknown accent  teal"))
        expect("save_accent", {"accent": "te\u0000al"}, rejected("unknown accent te\u0000al"))
        expect("save_accent", {"accent": "teal"}, ok(None))
        with open(self.data_file(root, "accent.txt")) as accent:
            self.assertEqual(accent.read(), "teal")
        with open(self.data_file(root, "accent.txt"), "w") as accent:
            accent.write("amber\n")
        expect("load_accent", None, ok("amber"))

        # Capture: X11 cannot exclude a window from capture, and says so
        expect("set_capture_exclusion", None, ok("Unsupported"))
        expect("set_capture_exclusion", {"enabled": "no"}, rejected("command set_capture_exclusion: argument enabled must be a boolean or null"))
        expect("set_screenshots_allowed", {}, rejected("command set_screenshots_allowed: argument allowed is missing"))
        expect("set_screenshots_allowed", {"allowed": True}, ok("Allowed"))
        with open(self.data_file(root, "allow-screenshots.txt")) as allowed:
            self.assertEqual(allowed.read(), "1")
        expect("set_capture_exclusion", {"enabled": True}, ok("Allowed"))
        expect("set_screenshots_allowed", {"allowed": False}, ok("Unsupported"))

        # Settings pages: a stand-in settings app on PATH records how it was started
        expect("open_settings", {"page": "Sound"}, rejected("no settings page called Sound"))
        expect("open_settings", {"page": "sound-devices"}, rejected(
            "no settings app for sound-devices on this desktop (looked for gnome-control-center, pavucontrol)"))
        marker = os.path.join(run.runtime, "settings-opened")
        app = os.path.join(run.bin, "gnome-control-center")
        with open(app, "w") as script:
            script.write(f'#!/bin/sh\necho "$@" > "{marker}"\n')
        os.chmod(app, 0o755)
        expect("open_settings", {"page": "microphone"}, ok("gnome-control-center microphone"))
        wait_for("the settings app", lambda: open(marker).read() if os.path.exists(marker) else None)
        with open(marker) as opened:
            self.assertEqual(opened.read(), "microphone\n")

        # Token
        token_path = os.path.join(root, "secrets", "local_api_token")
        expect("local_token", None, rejected(f"token not found at {token_path}: No such file or directory (os error 2) (start ZUL first)"))
        os.makedirs(os.path.dirname(token_path))
        with open(token_path, "w") as token:
            token.write("tok-é\n")
        os.chmod(token_path, 0o600)
        expect("local_token", None, ok("tok-é\n"))
        os.chmod(token_path, 0o640)
        expect("local_token", None, rejected(
            f"the token file at {token_path} may be read or owned by another user; it must belong to you and be readable by you alone"))
        os.chmod(token_path, 0o600)
        with open(token_path, "wb") as token:
            token.write(b"ab\xff")
        expect("local_token", None, rejected("invalid utf-8 sequence of 1 bytes from index 2"))

        # The page cannot leave the app origin or open windows
        expect("(escape)", None, ok("tried"))
        expect("load_accent", None, ok("amber"))  # still the same page, answering
        self.assertEqual(listener.strays, [])

        # Quit ends the shell with status 0
        listener.calls.put({"id": 0, "name": "quit_panel", "args": None, "noArgs": True})
        self.assertEqual(run.process.wait(timeout=10), 0)


if __name__ == "__main__":
    unittest.main()
