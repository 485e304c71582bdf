"""Drives Oskel's window through the accessibility bus.

Controls are found by role and accessible name, never by position. Each test
gets a temporary home (run.sh) with an instances folder, an apps folder and a
local web site on 127.0.0.1.
"""
import http.server
import json
import os
import plistlib
import struct
import subprocess
import sys
import threading
import time
import zlib

import pyatspi

BUILD, WORK = sys.argv[1], sys.argv[2]
OSKEL = os.path.join(BUILD, "bin", "oskel")
INSTANCES = os.path.join(WORK, "Instances")
APPS = os.path.join(WORK, "Apps")
LIBRARY = os.path.join(os.environ["XDG_DATA_HOME"], "Oskel", "Library.json")
DEFAULTS = os.path.join(os.environ["XDG_CONFIG_HOME"], "oskel", "com.norvane.oskel.plist")


def png(size, rgb):
    """A plain square PNG of one colour."""
    row = b"\x00" + bytes(rgb) * size
    chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data
                                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(row * size)) + chunk(b"IEND", b""))


class Site(http.server.BaseHTTPRequestHandler):
    pages = {
        "/": (b"text/html", b"<html><head><title>Docs Site \xe2\x80\x93 Home</title>"
                            b"<link rel=\"icon\" href=\"/icon.png\"></head><body>Docs</body></html>"),
        "/icon.png": (b"image/png", png(128, (30, 120, 200))),
    }

    def do_GET(self):
        kind, body = self.pages.get(self.path.split("?")[0], (b"text/plain", b"missing"))
        self.send_response(200 if self.path.split("?")[0] in self.pages else 404)
        self.send_header("Content-Type", kind.decode())
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *arguments):
        pass


def start_site():
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Site)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return "http://127.0.0.1:%d/" % server.server_address[1]


def make_app(name, identifier, version="1.0"):
    app = os.path.join(APPS, name + ".app")
    os.makedirs(os.path.join(app, "Contents", "MacOS"), exist_ok=True)
    with open(os.path.join(app, "Contents", "Info.plist"), "wb") as file:
        plistlib.dump({"CFBundleIdentifier": identifier, "CFBundleName": name, "CFBundleExecutable": "run",
                       "CFBundleShortVersionString": version}, file)
    executable = os.path.join(app, "Contents", "MacOS", "run")
    with open(executable, "w") as file:
        file.write("#!/bin/sh\nsleep 1000\n")
    os.chmod(executable, 0o755)
    return app


def make_desktop_app(name, desktop_id):
    """An ordinary app of the desktop: its program in the apps folder, its
    entry where the desktop's menus (and Oskel's window) find the user's apps."""
    program = os.path.join(APPS, desktop_id, "run")
    os.makedirs(os.path.dirname(program), exist_ok=True)
    with open(program, "w") as file:
        file.write("#!/bin/sh\nsleep 1000\n")
    os.chmod(program, 0o755)
    entries = os.path.join(os.environ["XDG_DATA_HOME"], "applications")
    os.makedirs(entries, exist_ok=True)
    with open(os.path.join(entries, desktop_id + ".desktop"), "w") as file:
        file.write("[Desktop Entry]\nType=Application\nName=%s\nExec=%s %%U\n" % (name, program))
    return desktop_id + ".desktop"


def prepare(folder=True, onboarded=True):
    """The instances folder, the apps folder and the window's settings."""
    os.makedirs(INSTANCES, exist_ok=True)
    os.makedirs(APPS, exist_ok=True)
    settings = {}
    if folder:
        settings["outputFolderBookmark"] = INSTANCES.encode()
    if onboarded:
        settings["didCompleteOnboarding"] = True
    os.makedirs(os.path.dirname(DEFAULTS), exist_ok=True)
    with open(DEFAULTS, "wb") as file:
        plistlib.dump(settings, file)


def oskel(*arguments):
    return subprocess.run([OSKEL, *arguments], check=True, capture_output=True, text=True).stdout


def library():
    with open(LIBRARY) as file:
        return json.load(file)


def wait(condition, what, timeout=20):
    deadline = time.time() + timeout
    while time.time() < deadline:
        try:
            result = condition()
        except Exception:
            result = None
        if result:
            return result
        time.sleep(0.1)
    raise AssertionError("Timed out waiting for " + what)


class Host:
    """Oskel's window, started as `oskel` without arguments starts it."""

    # The application's and the window's actions that open each view, as
    # their menu commands and shortcuts do.
    openers = {
        "app": ("/com/norvane/oskel/window/1", "new-app-instance"),
        "web": ("/com/norvane/oskel/window/1", "new-web-instance"),
        "settings": ("/com/norvane/oskel", "settings"),
        "onboarding": ("/com/norvane/oskel", "welcome"),
    }

    def open(self, view):
        path, action = self.openers[view]
        subprocess.run(["gdbus", "call", "--session", "--dest", "com.norvane.oskel", "--object-path", path,
                        "--method", "org.gtk.Actions.Activate", action, "[]", "{}"],
                       check=True, capture_output=True)

    def __init__(self, environment=None):
        env = dict(os.environ, **(environment or {}))
        # OSKEL_HOST_PREFIX runs the window under a debugger or checker.
        prefix = os.environ.get("OSKEL_HOST_PREFIX", "").split()
        self.process = subprocess.Popen([*prefix, OSKEL], env=env)
        self.app = wait(self._find_app, "the program on the accessibility bus", 30)
        self.find(pyatspi.ROLE_FRAME, "Oskel")

    def _find_app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == self.process.pid and app.childCount > 0:
                    return app
            except Exception:
                continue
        return None

    def select(self, name):
        """Clicks the instance's card, so the inspector edits it."""
        card = self.find(pyatspi.ROLE_FILLER, name)
        x, y, width, height = card.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        subprocess.run(["xdotool", "mousemove", "--sync", str(x + width // 2), str(y + height // 2), "click", "1"],
                       check=True)

    def close(self):
        self.process.terminate()
        self.process.wait(10)

    def find_all(self, role, name=None, root=None):
        found = []

        def visit(node, depth):
            if node is None or depth > 60:
                return
            # A window that just went away can leave objects that no longer
            # answer; they are skipped.
            try:
                matches = node.getRole() == role and (name is None or node.name == name)
                states = node.getState()
                count = node.childCount
            except Exception:
                return
            # Entries do not always report themselves visible; hidden
            # widgets report none of these states.
            if matches and (role == pyatspi.ROLE_FRAME or any(
                    states.contains(state)
                    for state in (pyatspi.STATE_VISIBLE, pyatspi.STATE_EDITABLE, pyatspi.STATE_FOCUSABLE))):
                found.append(node)
            for index in range(count):
                try:
                    child = node.getChildAtIndex(index)
                except Exception:
                    continue
                visit(child, depth + 1)

        if root is None:
            self.app = self._find_app() or self.app
        visit(root or self.app, 0)
        return found

    def find(self, role, name, root=None, timeout=20):
        return wait(lambda: (self.find_all(role, name, root) or [None])[0],
                    "%s \u201c%s\u201d" % (role, name),
                    timeout)

    def gone(self, role, name, timeout=20):
        wait(lambda: not self.find_all(role, name), "%s to go away" % name, timeout)

    def window(self, title):
        return self.find(pyatspi.ROLE_FRAME, title) if self.find_all(pyatspi.ROLE_FRAME, title) else \
            self.find(pyatspi.ROLE_DIALOG, title)

    @staticmethod
    def press(node):
        action = node.queryAction()
        for index in range(action.nActions):
            if action.getName(index) in ("click", "activate", "press", "toggle"):
                action.doAction(index)
                return
        action.doAction(0)

    @staticmethod
    def text(node):
        text = node.queryText()
        return text.getText(0, text.characterCount)

    @staticmethod
    def set_text(node, value):
        node.queryEditableText().setTextContents(value)

    @staticmethod
    def sensitive(node):
        return node.getState().contains(pyatspi.STATE_SENSITIVE)

    @staticmethod
    def focus(node):
        """Moves the keyboard focus to the control when the toolkit allows it
        (GTK answers only for some roles); the caller's control keeps it
        otherwise."""
        try:
            node.queryComponent().grabFocus()
        except Exception:
            pass

    @staticmethod
    def key(window, *names):
        """Presses keys in the window with this title. There is no window
        manager, so the window is given the keyboard focus first."""
        windows = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % window],
                                 capture_output=True, text=True).stdout.split()
        if not windows:
            raise AssertionError("No window titled " + window)
        subprocess.run(["xdotool", "windowfocus", "--sync", windows[-1]], check=True)
        subprocess.run(["xdotool", "key", "--clearmodifiers", *names], check=True)


def check(condition, message):
    if not condition:
        raise AssertionError(message)
