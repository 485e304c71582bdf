"""First run: Get Started waits for a folder chosen in the desktop's chooser."""
import plistlib
import subprocess

import pyatspi
from harness import DEFAULTS, INSTANCES, Host, check, prepare, wait

prepare(folder=False, onboarded=False)
host = Host()
try:
    host.find(pyatspi.ROLE_LABEL, "Welcome to Oskel")
    host.find(pyatspi.ROLE_LABEL, "Choose where your instances are saved.")
    get_started = host.find(pyatspi.ROLE_PUSH_BUTTON, "Get Started")
    check(not host.sensitive(get_started), "Get Started is enabled without a folder")

    # The folder is chosen in the desktop's chooser: its location is typed.
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "Choose Folder\u2026"))
    wait(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Instances Folder$"],
                                capture_output=True).returncode == 0, "the folder chooser")
    host.key("Instances Folder", "ctrl+l")
    subprocess.run(["xdotool", "type", "--delay", "20", INSTANCES + "/"], check=True)
    # GTK's own chooser names its buttons by their label twice.
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "Choose Choose"))
    wait(lambda: host.sensitive(host.find(pyatspi.ROLE_PUSH_BUTTON, "Get Started")), "Get Started to be enabled")
    host.find(pyatspi.ROLE_LABEL, INSTANCES)
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "Get Started"))
    host.gone(pyatspi.ROLE_PUSH_BUTTON, "Get Started")
    with open(DEFAULTS, "rb") as file:
        settings = plistlib.load(file)
    check(settings.get("didCompleteOnboarding") is True, "onboarding is remembered: %r" % settings)
    check(settings.get("outputFolderBookmark") == INSTANCES.encode(), "the folder is stored: %r" % settings)

finally:
    host.close()
