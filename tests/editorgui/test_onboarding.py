"""First run: Get Started waits for a folder chosen in the desktop's chooser."""
import plistlib
import subprocess
import time

import pyatspi
from harness import DEFAULTS, INSTANCES, Host, check, prepare, wait

prepare(folder=False, onboarded=False)
host = Host()
try:
    host.find(pyatspi.ROLE_LABEL, "Welcome to Oskel")
    host.find(pyatspi.ROLE_LABEL, "Choose where your instances are saved.")
    get_started = host.find(pyatspi.ROLE_PUSH_BUTTON, "Get Started")
    check(not host.sensitive(get_started), "Get Started is enabled without a folder")

    def chooser_open():
        return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Instances Folder$"],
                              capture_output=True).returncode == 0

    # GTK's own chooser names its buttons by their label twice. A declined
    # choice changes nothing.
    # The window's banner offers the same choice; this is the sheet's button.
    sheet = host.window("Welcome to Oskel")
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "Choose Folder\u2026", root=sheet))
    wait(chooser_open, "the folder chooser")
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "Cancel Cancel"))
    wait(lambda: not chooser_open(), "the chooser to close")
    check(not host.sensitive(host.find(pyatspi.ROLE_PUSH_BUTTON, "Get Started")), "a declined choice enabled Get Started")

    # The folder's location is typed into the chooser. Typing may only open
    # the folder; Choose then takes the folder it shows.
    # The window's banner offers the same choice; this is the sheet's button.
    sheet = host.window("Welcome to Oskel")
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "Choose Folder\u2026", root=sheet))
    wait(chooser_open, "the folder chooser")
    host.key("Instances Folder", "ctrl+l")
    time.sleep(0.3)
    subprocess.run(["xdotool", "type", "--delay", "30", INSTANCES + "/"], check=True)
    time.sleep(0.3)
    def stored():
        with open(DEFAULTS, "rb") as file:
            return plistlib.load(file)

    # The chooser's accessible objects can stop answering once it is gone
    # (a toolkit fault), so what is stored is the judge, and Get Started is
    # pressed as a user would: Enter presses the sheet's default button,
    # which does nothing while it is disabled.
    for attempt in range(3):
        if chooser_open():
            host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "Choose Choose"))
        try:
            wait(lambda: stored().get("outputFolderBookmark") == INSTANCES.encode(), "the stored folder", 4)
            break
        except AssertionError:
            if attempt == 2:
                raise
    host.key("Welcome to Oskel", "Return")
    wait(lambda: stored().get("didCompleteOnboarding") is True, "Get Started to be remembered")
    wait(lambda: not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Welcome to Oskel$"],
                                    capture_output=True).stdout, "the onboarding to close")
finally:
    host.close()
