"""Photographs every step of the sheet, the editor of an app and of a web
instance, onboarding and settings, into the folder OSKEL_SCREENSHOTS, each
name prefixed with OSKEL_SCREENSHOT_PREFIX (the language)."""
import os
import subprocess
import time

import pyatspi
from harness import Host, make_desktop_app, oskel, prepare, start_site, wait

out = os.environ["OSKEL_SCREENSHOTS"]
prefix = os.environ.get("OSKEL_SCREENSHOT_PREFIX", "en")
tr = {}
if prefix == "ar":
    tr = {"Continue": "متابعة", "Cancel": "إلغاء", "Get Started": "لنبدأ", "Website Address": "عنوان الموقع",
          "New App Instance": "نسخة تطبيق جديدة", "New Web Instance": "نسخة ويب جديدة",
          "Welcome to Oskel": "مرحبًا بك في Oskel", "Settings": "الإعدادات", "Name": "الاسم",
          "Search Apps": "البحث في التطبيقات", "New App Instance\u2026": "نسخة تطبيق جديدة\u2026",
          "New Web Instance\u2026": "نسخة ويب جديدة\u2026", "Settings\u2026": "الإعدادات\u2026",
          "Welcome to Oskel\u2026": "مرحبًا بك في Oskel\u2026"}
t = lambda text: tr.get(text, text)


def shot(window, name):
    time.sleep(0.8)
    ids = wait(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % window],
                                      capture_output=True, text=True).stdout.split(), "window " + window)
    subprocess.run(["import", "-window", ids[-1], os.path.join(out, "%s-%s.png" % (prefix, name))], check=True)


prepare()
site = start_site()
notes = make_desktop_app("Notes", "com.example.Notes")
make_desktop_app("Paint", "com.example.Paint")
make_desktop_app("Terminal", "com.example.Terminal")
oskel("new-app", notes)
host = Host()
try:
    host.select("Notes 2")
    host.find(pyatspi.ROLE_TEXT, t("Name"))
    shot("Oskel", "editor-app")

    host.open("app")
    host.find(pyatspi.ROLE_LIST_ITEM, "Paint")
    shot(t("New App Instance"), "sheet-app-1")
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, t("Cancel")))
    host.gone(pyatspi.ROLE_LIST_ITEM, "Paint")

    def later_steps(kind, title, start):
        """Step 0 is filled in; photographs it, then steps 1 and 2."""
        shot(t(title), "sheet-%s-1" % kind)
        start()
        host.find(pyatspi.ROLE_TEXT, t("Name"))
        shot(t(title), "sheet-%s-2" % kind)
        host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, t("Continue")))
        time.sleep(0.5)
        shot(t(title), "sheet-%s-3" % kind)

    host.open("app")
    search = host.find(pyatspi.ROLE_ENTRY, t("Search Apps"))
    host.set_text(search, "paint")
    host.gone(pyatspi.ROLE_LIST_ITEM, "Notes")
    # Enter in the search field takes the first app found.
    later_steps("app-search", "New App Instance", lambda: host.key(t("New App Instance"), "Return"))
    host.key(t("New App Instance"), "Escape")

    host.open("web")
    host.set_text(host.find(pyatspi.ROLE_TEXT, t("Website Address")), site)
    later_steps("web", "New Web Instance", lambda: host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, t("Continue"))))
    host.key(t("New Web Instance"), "Return")
    wait(lambda: not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % t("New Web Instance")],
                                    capture_output=True).stdout, "the sheet to close")
    shot("Oskel", "editor-web")

    host.open("onboarding")
    host.find(pyatspi.ROLE_PUSH_BUTTON, t("Get Started"))
    shot(t("Welcome to Oskel"), "onboarding")
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, t("Get Started")))
    host.open("settings")
    shot(t("Settings"), "settings")
finally:
    host.close()
