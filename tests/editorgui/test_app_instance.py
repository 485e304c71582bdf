"""An app instance of a desktop app, made in the sheet of Oskel's window, gets
its family's defaults."""
import os

import pyatspi
from harness import INSTANCES, Host, check, library, make_desktop_app, prepare

prepare()
make_desktop_app("Notes", "com.example.Notes")
make_desktop_app("Paint", "com.example.Paint")
host = Host()
try:
    host.open("app")
    host.find(pyatspi.ROLE_LABEL, "Choose the app to run another copy of.")
    continue_button = host.find(pyatspi.ROLE_PUSH_BUTTON, "Continue")
    check(not host.sensitive(continue_button), "Continue is enabled before an app is chosen")

    # The search narrows the list (the desktop's own apps are listed too);
    # Enter in it takes the first app found.
    search = host.find(pyatspi.ROLE_ENTRY, "Search Apps")
    host.set_text(search, "paint")
    host.find(pyatspi.ROLE_LIST_ITEM, "Paint")
    host.set_text(search, "note")
    host.gone(pyatspi.ROLE_LIST_ITEM, "Paint")
    host.focus(search)
    host.key("New App Instance", "Return")
    name = host.find(pyatspi.ROLE_TEXT, "Name")
    check(host.text(name) == "Notes 2", "the first copy is number 2: %r" % host.text(name))
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "Continue"))
    host.find(pyatspi.ROLE_LABEL, "Data Folder")
    host.find(pyatspi.ROLE_LABEL, "The app sees this folder as its home folder, so its settings and files stay "
              "apart from the original.")
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "Create Instance"))
    host.gone(pyatspi.ROLE_PUSH_BUTTON, "Create Instance")

    made = library()["instances"][0]
    check(made["name"] == "Notes 2", "name: %r" % made["name"])
    check(made["icon"]["badge"] == "text" and made["icon"]["badgeValue"] == "2", "badge: %r" % made["icon"])
    check(made["icon"]["colorName"] == "red", "colour: %r" % made["icon"])
    check(made["launchMode"] == "identity" and made["strategy"] == "homeOverride", "native defaults: %r" % made)
    check(made["targetBundleID"] == "com.example.Notes.desktop", "the target is the entry: %r" % made)
    check(os.path.isdir(os.path.join(INSTANCES, "Notes 2.app")), "the bundle is written")

    # Escape cancels a sheet without making anything.
    host.open("app")
    host.find(pyatspi.ROLE_ENTRY, "Search Apps")
    host.key("New App Instance", "Escape")
    host.gone(pyatspi.ROLE_ENTRY, "Search Apps")
    check(len(library()["instances"]) == 1, "Escape made nothing")
finally:
    host.close()
