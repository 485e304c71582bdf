"""Drives the Oskel window for real: a private X server, a private session
bus with the accessibility bus on it, and the running program seen through
AT-SPI (controls are found by role and name, never by position).

Used by the GUI tests and by scripts/window-screenshots.sh. Run with Debian's
/usr/bin/python3, which has the gi and pyatspi modules."""

import os
import plistlib
import shutil
import signal
import subprocess
import tempfile
import time

SESSION_CONFIG = """<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><keep_umask/><listen>unix:path={socket}</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>
"""


class GuiError(AssertionError):
    pass


class Desktop:
    """A private desktop: X server, session bus, accessibility bus, and a
    home folder of its own. Everything started here is stopped by close()."""

    def __init__(self, width=1280, height=800):
        self.folder = tempfile.mkdtemp(prefix="oskel-gui-")
        self.processes = []
        self.env = dict(os.environ)
        self.homes = 0
        self.new_home()
        self.env.update({
            "XDG_RUNTIME_DIR": os.path.join(self.folder, "runtime"),
            "GSK_RENDERER": "cairo",
            "GDK_DEBUG": "gl-disable",
            "GDK_BACKEND": "x11",
            "GTK_A11Y": "atspi",
            "GSETTINGS_BACKEND": "memory",
            "LANG": "C.UTF-8",
        })
        for name in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "WAYLAND_DISPLAY", "NO_AT_BRIDGE"):
            self.env.pop(name, None)
        os.makedirs(self.env["XDG_RUNTIME_DIR"], mode=0o700)
        try:
            self._start_x(width, height)
            self._start_bus()
            self._start_accessibility()
        except Exception:
            self.close()
            raise

    def new_home(self):
        """A fresh home folder (with an empty library) for the programs
        started from now on. The buses stay: the accessibility library binds
        to the first ones it sees for the rest of the process."""
        self.homes += 1
        self.home = os.path.join(self.folder, "home%d" % self.homes)
        os.makedirs(self.home)
        self.env.update({
            "HOME": self.home,
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
        })

    def _start(self, arguments, **options):
        process = subprocess.Popen(arguments, env=self.env, **options)
        self.processes.append(process)
        return process

    def _start_x(self, width, height):
        read, write = os.pipe()
        self._start(["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % (width, height),
                     "-nolisten", "tcp"], pass_fds=(write,), stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as stream:
            number = stream.readline().strip()
        if not number:
            raise GuiError("Xvfb did not start")
        self.env["DISPLAY"] = ":" + number

    def _start_bus(self):
        config = os.path.join(self.folder, "session.conf")
        with open(config, "w") as stream:
            stream.write(SESSION_CONFIG.format(socket=os.path.join(self.folder, "bus")))
        bus = self._start(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"],
                          stdout=subprocess.PIPE, text=True)
        address = bus.stdout.readline().strip()
        if not address:
            raise GuiError("dbus-daemon did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _start_accessibility(self):
        self._start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], stderr=subprocess.DEVNULL)
        # The launcher owns org.a11y.Bus once the accessibility bus is up.
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            probe = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                                    "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True)
            if probe.returncode == 0:
                break
            time.sleep(0.05)
        else:
            raise GuiError("the accessibility bus did not start")
        # The registry must be up before the first program starts, or that
        # program's announcement reaches nobody and it never shows in the tree.
        address = probe.stdout.decode().split('"')[1]
        while time.monotonic() < deadline:
            registry = subprocess.run(["dbus-send", "--bus=" + address, "--print-reply",
                                       "--dest=org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                                       "org.freedesktop.DBus.Properties.Get", "string:org.a11y.atspi.Accessible",
                                       "string:ChildCount"], env=self.env, capture_output=True)
            if registry.returncode == 0:
                break
            time.sleep(0.05)
        else:
            raise GuiError("the accessibility registry did not start")
        # pyatspi reads the buses from the environment when it is imported.
        os.environ.update({key: self.env[key] for key in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")})

    def start(self, arguments, **options):
        """Starts a program of the test (the window) in this desktop."""
        return self._start(arguments, **options)

    def run(self, arguments, check=True):
        """Runs a command to its end (the command line) in this desktop."""
        result = subprocess.run(arguments, env=self.env, capture_output=True, text=True, timeout=120)
        if check and result.returncode != 0:
            raise GuiError("%s failed (%d): %s" % (" ".join(arguments), result.returncode, result.stderr))
        return result

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env, check=True, capture_output=True)

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.folder, ignore_errors=True)


def wait_until(condition, timeout=10.0, what="the condition"):
    """Polls the accessibility tree (the window's own events drive it) until
    `condition` gives a true value, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise GuiError("timed out waiting for " + what)
        time.sleep(0.05)


def mark_onboarded(config_home):
    """Records the first-run sheet as done, so the window opens without it;
    the user defaults file is read, changed and written back."""
    path = os.path.join(config_home, "oskel", "com.norvane.oskel.plist")
    values = {}
    if os.path.exists(path):
        with open(path, "rb") as existing:
            values = plistlib.load(existing)
    values["didCompleteOnboarding"] = True
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as written:
        plistlib.dump(values, written)


class Window:
    """The running Oskel as its accessibility tree shows it."""

    def __init__(self, desktop, program, arguments=(), language=None, onboarded=True):
        import pyatspi  # after the desktop has set the buses
        self.pyatspi = pyatspi
        self.desktop = desktop
        env = dict(desktop.env)
        if onboarded:
            mark_onboarded(env["XDG_CONFIG_HOME"])
        if language:
            env["LANGUAGE"] = language
        self.process = subprocess.Popen([program, *arguments], env=env)
        desktop.processes.append(self.process)
        self.app = wait_until(self._application, 60, "Oskel on the accessibility bus")
        self.frame = wait_until(lambda: self._child_with_role(self.app, pyatspi.ROLE_FRAME), 60, "the main window")

    def _application(self):
        desktop = self.pyatspi.Registry.getDesktop(0)
        for index in range(desktop.childCount):
            app = desktop.getChildAtIndex(index)
            try:
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            except Exception:
                continue
        return None

    @staticmethod
    def _child_with_role(node, role):
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None and child.getRole() == role:
                return child
        return None

    def frames(self):
        frames = []
        try:
            count = self.app.childCount
        except Exception:
            # GTK registers the application again when a window comes back
            # after every window was hidden.
            self.app = self._application()
            if self.app is None:
                return []
            count = self.app.childCount
        for index in range(count):
            try:
                child = self.app.getChildAtIndex(index)
                if child is not None and child.getRole() == self.pyatspi.ROLE_FRAME:
                    frames.append(child)
            except Exception:
                continue  # a window that went away while it was being read
        return frames

    def all(self, role=None, name=None, root=None, showing=True):
        """Every accessible under `root` (the whole application by default)
        with the role and the name."""
        found = []
        stack = [root or self.app]
        while stack:
            node = stack.pop()
            try:
                count = node.childCount
            except Exception:
                continue
            for index in range(count - 1, -1, -1):
                # Objects come and go while the tree is read (menus close,
                # cards are recycled): one that is gone is skipped.
                try:
                    child = node.getChildAtIndex(index)
                    if child is None:
                        continue
                    stack.append(child)
                    if role is not None and child.getRole() != role:
                        continue
                    if name is not None and child.name != name:
                        continue
                    if showing and not self.showing(child):
                        continue
                except Exception:
                    continue
                found.append(child)
        found.reverse()
        return found

    def showing(self, accessible):
        """Whether the control is on screen. GTK 4.8 does not report the
        showing state, and the pages of a stack that are not shown still
        count as visible, but they have no size."""
        try:
            if not accessible.getState().contains(self.pyatspi.STATE_VISIBLE):
                return False
            extents = accessible.queryComponent().getExtents(self.pyatspi.XY_WINDOW)
            return extents.width > 0 and extents.height > 0
        except Exception:
            return False

    def find(self, role, name, root=None, timeout=10.0):
        return wait_until(lambda: (self.all(role, name, root) or [None])[0], timeout,
                          "%s \u201c%s\u201d" % (role, name))

    def absent(self, role, name, timeout=10.0):
        wait_until(lambda: not self.all(role, name), timeout, "\u201c%s\u201d to go" % name)

    def texts(self, root=None):
        """Every label's text, in tree order."""
        return [label.name for label in self.all(self.pyatspi.ROLE_LABEL, root=root)]

    def press(self, accessible):
        """Activates a control through its accessible action, as a screen
        reader does."""
        action = accessible.queryAction()
        for index in range(action.nActions):
            if action.getName(index) in ("click", "press", "activate", "toggle"):
                action.doAction(index)
                return
        action.doAction(0)

    def centre(self, accessible):
        component = accessible.queryComponent()
        x, y, width, height = component.getExtents(self.pyatspi.XY_WINDOW)
        return x + width // 2, y + height // 2

    def click(self, accessible, kind="b1c"):
        """A real pointer click in the middle of the control. The window sits
        at the screen's origin (there is no window manager), so its own
        coordinates are the screen's."""
        x, y = self.centre(accessible)
        self.pyatspi.Registry.generateMouseEvent(x, y, kind)

    def right_click(self, accessible):
        self.click(accessible, "b3c")

    def double_click(self, accessible):
        self.click(accessible, "b1d")

    def type_text(self, accessible, text):
        editable = accessible.queryEditableText()
        editable.setTextContents(text)

    def put_aside(self, title):
        """Takes another program's windows named `title` off the screen.
        Without a window manager a new window opens on top of Oskel's, at the
        same place, and may raise itself again."""
        self.desktop.run(["xdotool", "search", "--sync", "--onlyvisible", "--name", "^%s$" % title,
                          "windowunmap", "--sync", "%@"])
        time.sleep(0.2)

    def key(self, name):
        self.desktop.run(["xdotool", "key", "--clearmodifiers", name])

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(timeout=10)

    def dump(self, node=None, depth=0):
        """The tree as text, for a failure's message."""
        lines = []
        node = node or self.app
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is None:
                continue
            lines.append("  " * depth + "%s %r%s" % (child.getRoleName(), child.name,
                                                     "" if self.showing(child) else " (not shown)"))
            lines.extend(self.dump(child, depth + 1))
        return lines if depth else "\n".join(lines)
