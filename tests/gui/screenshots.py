"""Saves a picture of each state of the Oskel window, in English and in
Arabic (right to left), for a person to look at.

Usage: /usr/bin/python3 screenshots.py OSKEL_PROGRAM OUTPUT_FOLDER"""

import gettext
import json
import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import oskel_gui  # noqa: E402


def main(oskel, output):
    os.makedirs(output, exist_ok=True)
    locale = os.path.join(os.path.dirname(os.path.realpath(oskel)), "..", "Resources", "locale")
    desktop = oskel_gui.Desktop(1280, 800)
    import pyatspi
    try:
        for language in ("en", "ar"):
            texts = gettext.translation("oskel", locale, languages=[language], fallback=True)
            capture(desktop, pyatspi, oskel, output, language, texts.gettext)
    finally:
        desktop.close()


def capture(desktop, roles, oskel, output, language, tr):
    def run(*arguments):
        return desktop.run([oskel, *arguments])

    def shot(name):
        time.sleep(0.6)  # icons are drawn off the main thread
        path = os.path.join(output, "window-%s-%s.png" % (language, name))
        desktop.screenshot(path)
        print(path)

    def button(window, label):
        def find():
            for item in window.all(roles.ROLE_LABEL, label):
                if item.parent is not None and item.parent.getRole() == roles.ROLE_PUSH_BUTTON:
                    return item.parent
            return (window.all(roles.ROLE_PUSH_BUTTON, label) or [None])[0]
        return oskel_gui.wait_until(find, 10, label)

    def menu(window, card, *path):
        window.right_click(window.find(roles.ROLE_FILLER, card))
        for name in path:
            item = oskel_gui.wait_until(lambda: (window.all(roles.ROLE_MENU_ITEM, name)
                                                 + window.all(roles.ROLE_CHECK_MENU_ITEM, name) or [None])[0], 5, name)
            if name == path[-1]:
                return item
            window.press(item)

    # An empty library with no folder chosen.
    desktop.new_home()
    window = oskel_gui.Window(desktop, oskel, language=language)
    window.find(roles.ROLE_LABEL, tr("No Instances Yet"))
    shot("empty-library")
    window.close()

    # A library with cards, one of them made by an older Oskel.
    desktop.new_home()
    folder = os.path.join(desktop.home, "Oskel")
    os.makedirs(folder)
    run("folder", folder)
    for name, url in (("Docs 10", "http://docs.example.test:9/"), ("Docs 2", "http://docs2.example.test:9/"),
                      ("Mail", "http://mail.example.test:9/"), ("Calendar", "http://calendar.example.test:9/"),
                      ("\u0645\u0644\u0627\u062d\u0638\u0627\u062a", "http://notes.example.test:9/")):
        run("new-web", url, "--name", name)
    run("edit", "Mail", "--badge", "text", "3", "--color", "red")
    library = os.path.join(desktop.env["XDG_DATA_HOME"], "Oskel", "Library.json")
    with open(library) as stream:
        content = json.load(stream)
    content["instances"][3]["stubVersion"] = 8
    with open(library, "w") as stream:
        json.dump(content, stream, indent=2, sort_keys=True)
    window = oskel_gui.Window(desktop, oskel, language=language)
    window.find(roles.ROLE_FILLER, "Mail")
    shot("grid-with-banner")

    search = window.find(roles.ROLE_ENTRY, tr("Search Instances"))
    window.type_text(search, "docs")
    window.absent(roles.ROLE_FILLER, "Mail")
    shot("search")
    window.type_text(search, "")
    window.find(roles.ROLE_FILLER, "Mail")

    # Calendar's bundle went away behind Oskel's back: launching it fails.
    os.rename(os.path.join(folder, "Calendar.app"), os.path.join(desktop.home, "Calendar.app"))
    window.click(window.find(roles.ROLE_FILLER, "Mail"))
    # The selected instance's editor in the inspector.
    oskel_gui.wait_until(lambda: any(window.all(role, tr("Workspaces")) for role in (
        roles.ROLE_TOGGLE_BUTTON, roles.ROLE_PUSH_BUTTON)), 10, "the editor")
    shot("editor")
    launch = menu(window, "Calendar", tr("Launch"))
    shot("card-menu")
    window.press(launch)
    window.find(roles.ROLE_LABEL, tr("Something Went Wrong"))
    shot("error-alert")
    window.press(button(window, tr("OK")))
    window.absent(roles.ROLE_LABEL, tr("Something Went Wrong"))

    window.press(window.find(roles.ROLE_PUSH_BUTTON, tr("New Workspace")))
    window.find(roles.ROLE_LABEL, tr("Rename Workspace"))
    shot("rename-workspace")
    window.type_text(window.find(roles.ROLE_TEXT, tr("Name")), "Team")
    window.press(button(window, tr("Rename")))
    window.find(roles.ROLE_LABEL, tr("No Instances in This Workspace"))
    shot("workspace-empty")
    window.click(window.find(roles.ROLE_LIST_ITEM, tr("All Instances")))

    menu_item = menu(window, "Docs 2", tr("Delete\u2026"))
    window.press(menu_item)
    window.find(roles.ROLE_LABEL, tr("Delete \u201c%s\u201d?").replace("%s", "Docs 2"))
    shot("delete-confirmation")
    window.press(button(window, tr("Cancel")))
    window.close()

    # The first start: onboarding asks for the folder before anything else.
    desktop.new_home()
    window = oskel_gui.Window(desktop, oskel, language=language, onboarded=False)
    window.find(roles.ROLE_LABEL, tr("Your apps, side by side with themselves."))
    shot("onboarding")
    window.close()


if __name__ == "__main__":
    main(os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2]))
