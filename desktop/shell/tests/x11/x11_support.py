"""Helpers for the shell's X tests: a private X server with a window manager, the shell
process, and a listener on 127.0.0.1:8765 that the bridge test page talks to."""

import json
import os
import queue
import re
import shutil
import subprocess
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

SHELL = os.environ.get("ZUL_SHELL_BINARY", "")
BRIDGE_SHELL = os.environ.get("ZUL_BRIDGE_SHELL_BINARY", "")
X11_CLIENT = os.environ.get("ZUL_X11_CLIENT", "")


def wait_for(what, probe, timeout=15.0):
    """Polls `probe` until it answers something other than None; fails after `timeout`."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value is not None:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def stop(process):
    if process is not None and process.poll() is None:
        process.terminate()
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def maps_gl_driver(pid):
    """Whether process `pid` has a GL driver (Mesa's, or its LLVM) loaded."""
    with open(f"/proc/{pid}/maps") as maps:
        return any(name in maps.read() for name in ("_dri.so", "libLLVM", "libEGL_mesa", "libGLX_mesa"))


def maps_writable_code(pid):
    """Whether process `pid` has memory it may both write and run (where a JIT compiler puts its code)."""
    with open(f"/proc/{pid}/maps") as maps:
        return any("w" in line.split()[1] and "x" in line.split()[1] for line in maps)


def thread_names(pid):
    """The names of process `pid`'s threads."""
    names = set()
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as comm:
                names.add(comm.read().strip())
        except FileNotFoundError:
            pass  # the thread ended meanwhile
    return names


def process_environment(pid):
    """The environment process `pid` was started with."""
    with open(f"/proc/{pid}/environ", "rb") as entries:
        return dict(entry.decode().split("=", 1) for entry in entries.read().split(b"\0") if b"=" in entry)


def web_process(shell):
    """The pid of the web process that the shell `shell` started, or None while there is none."""
    for entry in os.listdir("/proc"):
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
            with open(f"/proc/{entry}/comm") as comm:
                if parent == shell and comm.read().startswith("WebKitWebProces"):
                    return int(entry)
        except (OSError, ValueError, IndexError):
            continue
    return None


class XServer:
    """A private Xvfb display of width×height with openbox managing it."""

    def __init__(self, width=1280, height=800):
        self.width, self.height = width, height
        # Now and then openbox never takes a fresh display over; a second server does.
        for attempt in range(3):
            try:
                self.start()
                return
            except AssertionError:
                if attempt == 2:
                    raise

    def start(self):
        self.xvfb = self.wm = None
        try:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", "1", "-screen", "0", f"{self.width}x{self.height}x24", "-nolisten", "tcp"],
                stdout=subprocess.PIPE,
                stderr=subprocess.DEVNULL,
            )
            number = self.xvfb.stdout.readline().decode().strip()
            self.xvfb.stdout.close()
            if not number:
                raise AssertionError("Xvfb did not announce a display")
            self.env = {**os.environ, "DISPLAY": f":{number}"}
            self.env.pop("WAYLAND_DISPLAY", None)
            self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            managed = lambda: True if "window id" in self.tool("xprop", "-root", "_NET_SUPPORTING_WM_CHECK") else None
            wait_for(f"openbox on {self.env['DISPLAY']}", managed, 10)
        except BaseException:
            # Whatever started is stopped on every failure, so no attempt leaves a server behind.
            self.close()
            raise

    def tool(self, *args):
        # A tool that hangs (a display that stopped answering) fails instead of stalling the test.
        try:
            result = subprocess.run(args, env=self.env, capture_output=True, text=True, timeout=10)
        except subprocess.TimeoutExpired:
            return ""
        return result.stdout if result.returncode == 0 else ""

    def geometry(self, title="ZUL"):
        info = self.tool("xwininfo", "-name", title)
        if not info:
            return None
        read = lambda label: int(re.search(label + r":\s+(-?\d+)", info).group(1))
        return (read("Absolute upper-left X"), read("Absolute upper-left Y"), read("Width"), read("Height"))

    def settled_geometry(self, expected, title="ZUL", timeout=10.0):
        """Waits until the window's (x, y, width, height) equals `expected`; answers the last seen."""
        last = [None]

        def probe():
            last[0] = self.geometry(title)
            return True if last[0] == expected else None

        try:
            wait_for(f"{title} at {expected}", probe, timeout)
        except AssertionError:
            pass
        return last[0]

    def windows(self, title="ZUL"):
        """The ids of the windows called `title`."""
        return self.tool("xdotool", "search", "--name", f"^{title}$").split()

    def work_area(self):
        return self.tool("xprop", "-root", "_NET_WORKAREA").strip()

    def docked(self, width, right_reserved=0, top_reserved=0):
        """The geometry of a panel `width` wide docked to the work area's right edge."""
        return (self.width - right_reserved - width, top_reserved, width, self.height - top_reserved)

    def close(self):
        stop(self.wm)
        stop(self.xvfb)


class Helper:
    """x11_client running until closed; waits for its "ready" line."""

    def __init__(self, x, *args):
        self.process = subprocess.Popen([X11_CLIENT, *args], env=x.env, stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise RuntimeError(f"x11_client {args} did not get ready")

    def close(self):
        stop(self.process)


class PageListener:
    """What the bridge test page talks to on 127.0.0.1:8765: calls to run, answers, events."""

    def __init__(self):
        self.calls = queue.Queue()
        self.answers = {}
        self.events = []
        self.strays = []  # requests for anything but the page's own protocol
        self.changed = threading.Condition()
        self.next_id = 0
        listener = self

        class Handler(BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def reply(self, status, body=b""):
                self.send_response(status)
                self.send_header("Access-Control-Allow-Origin", "*")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def do_GET(self):
                if self.path != "/next":
                    with listener.changed:
                        listener.strays.append(self.path)
                    return self.reply(404)
                try:
                    call = listener.calls.get(timeout=5)
                except queue.Empty:
                    return self.reply(204)
                self.reply(200, json.dumps(call).encode())

            def do_POST(self):
                body = json.loads(self.rfile.read(int(self.headers["Content-Length"])))
                with listener.changed:
                    if self.path == "/answer":
                        listener.answers[body["id"]] = body
                    else:
                        listener.events.append(body)
                    listener.changed.notify_all()
                self.reply(204)

        self.server = ThreadingHTTPServer(("127.0.0.1", 8765), Handler)
        self.server.daemon_threads = True
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def call(self, name, args=None, timeout=15.0, unusual=None):
        """Runs one command in the page; answers {"ok", "value"} or {"ok", "error", "errorType"}.
        `unusual` ("cyclic", "bigint", "deep") has the page build arguments JSON cannot bring."""
        self.next_id += 1
        call_id = self.next_id
        self.calls.put({"id": call_id, "name": name, "args": args, "noArgs": args is None, "unusual": unusual})
        with self.changed:
            if not self.changed.wait_for(lambda: call_id in self.answers, timeout):
                raise AssertionError(f"no answer to {name} {args}")
            return self.answers.pop(call_id)

    def wait_event(self, what, predicate, timeout=15.0):
        with self.changed:
            if not self.changed.wait_for(lambda: any(predicate(e) for e in self.events), timeout):
                raise AssertionError(f"timed out waiting for {what}; events: {self.events}")
            return next(e for e in self.events if predicate(e))

    def toggles(self):
        with self.changed:
            return [e for e in self.events if e["event"] == "zul://toggle"]

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class ShellRun:
    """One shell process on `x` with a project root and runtime folder of its own."""

    def __init__(self, x, binary=None, root=None, private_path=False, arguments=(), **env):
        self.root = root or tempfile.mkdtemp(prefix="zul-root-")
        self.runtime = tempfile.mkdtemp(prefix="zul-runtime-")
        os.chmod(self.runtime, 0o700)
        # Programs the shell may start from PATH (settings apps) come from here alone.
        self.bin = os.path.join(self.runtime, "bin")
        os.mkdir(self.bin)
        self.env = {**x.env, "ZUL_PROJECT_ROOT": self.root, "XDG_RUNTIME_DIR": self.runtime}
        if private_path:
            self.env["PATH"] = self.bin
        self.env.update(env)
        self.process = self.start(binary or SHELL, arguments)

    def start(self, binary, arguments=(), **env):
        """Starts `binary` with `arguments` and this run's environment, changed by `env`."""
        # Standard error goes to a file: a pipe nobody reads could fill up and stall the shell.
        self.stderr_path = os.path.join(self.runtime, f"stderr-{time.monotonic_ns()}")
        with open(self.stderr_path, "w") as stderr:
            return subprocess.Popen([binary, *arguments], env={**self.env, **env}, stdout=subprocess.DEVNULL, stderr=stderr)

    def stderr(self):
        with open(self.stderr_path) as stderr:
            return stderr.read()

    def close(self):
        stop(self.process)
        shutil.rmtree(self.runtime, ignore_errors=True)
        shutil.rmtree(self.root, ignore_errors=True)
