"""The inspector's editor: Save renames and rebuilds, Revert drops edits,
arguments, environment and colour reach the rebuilt bundle."""
import glob
import os
import plistlib

import pyatspi
from harness import APPS, INSTANCES, Host, check, library, make_app, oskel, prepare, wait

prepare()
make_app("Notes", "com.example.notes")
oskel("new-app", os.path.join(APPS, "Notes.app"))
host = Host()
host.select("Notes 2")


def bundle_file(*parts):
    return os.path.join(INSTANCES, *parts)


def desktop_names():
    names = []
    for entry in glob.glob(os.path.join(os.environ["XDG_DATA_HOME"], "applications", "*.desktop")):
        with open(entry) as file:
            names += [line[5:].strip() for line in file if line.startswith("Name=")]
    return names


try:
    name = host.find(pyatspi.ROLE_TEXT, "Name")
    check(host.text(name) == "Notes 2", "the editor shows the instance: %r" % host.text(name))
    check(not host.find_all(pyatspi.ROLE_PUSH_BUTTON, "Save"), "Save shows without changes")

    # Save renames the bundle and its desktop entry.
    host.set_text(name, "Work Notes")
    host.find(pyatspi.ROLE_PUSH_BUTTON, "Revert")
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "Save"))
    wait(lambda: os.path.isdir(bundle_file("Work Notes.app")), "the renamed bundle")
    check(not os.path.exists(bundle_file("Notes 2.app")), "the old bundle name is gone")
    wait(lambda: "Work Notes" in desktop_names(), "the renamed desktop entry")
    host.gone(pyatspi.ROLE_PUSH_BUTTON, "Save")

    # Revert puts the stored name back and hides both buttons.
    host.set_text(host.find(pyatspi.ROLE_TEXT, "Name"), "Scratch")
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "Revert"))
    wait(lambda: host.text(host.find(pyatspi.ROLE_TEXT, "Name")) == "Work Notes", "the reverted name")
    host.gone(pyatspi.ROLE_PUSH_BUTTON, "Revert")

    # Arguments, environment and a new colour: all in the rebuilt bundle.
    icon = bundle_file("Work Notes.app", "Contents", "Resources", "OskelIcon.icns")
    with open(icon, "rb") as file:
        icon_before = file.read()
    host.set_text(host.find(pyatspi.ROLE_TEXT, "Extra Arguments"), "--one\n\n  --two")
    host.set_text(host.find(pyatspi.ROLE_TEXT, "Environment Variables"), "A=1\nB\nC==x")
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "Teal"))
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "Save"))
    host.gone(pyatspi.ROLE_PUSH_BUTTON, "Save")
    stored = library()["instances"][0]
    check(stored["arguments"] == ["--one", "  --two"], "arguments: %r" % stored["arguments"])
    check(stored["environment"] == {"A": "1", "C": "=x"}, "environment: %r" % stored["environment"])
    check(stored["icon"]["colorName"] == "teal", "colour: %r" % stored["icon"])
    with open(bundle_file("Work Notes.app", "Contents", "Info.plist"), "rb") as file:
        record = plistlib.load(file)["OskelInstance"]
    check(record["arguments"] == ["--one", "  --two"], "arguments in the bundle: %r" % record)
    check(record["environment"] == {"A": "1", "C": "=x"}, "environment in the bundle: %r" % record)
    with open(icon, "rb") as file:
        check(file.read() != icon_before, "the icon was drawn again in the new colour")
finally:
    host.close()
