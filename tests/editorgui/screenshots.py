"""Photographs every step of the sheet, the editor of an app and of a web
instance, onboarding and settings, into the folder OSKEL_SCREENSHOTS, each
name prefixed with OSKEL_SCREENSHOT_PREFIX (the language)."""
import os
import subprocess
import time

import pyatspi
from harness import APPS, Host, make_app, oskel, prepare, start_site, wait

out = os.environ["OSKEL_SCREENSHOTS"]
prefix = os.environ.get("OSKEL_SCREENSHOT_PREFIX", "en")
tr = {}
if prefix == "ar":
    tr = {"Continue": "متابعة", "Cancel": "إلغاء", "Get Started": "لنبدأ", "Website Address": "عنوان الموقع",
          "New App Instance": "نسخة تطبيق جديدة", "New Web Instance": "نسخة ويب جديدة",
          "Welcome to Oskel": "مرحبًا بك في Oskel", "Settings": "الإعدادات", "Name": "الاسم"}
t = lambda text: tr.get(text, text)


def shot(window, name):
    time.sleep(0.8)
    ids = wait(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % window],
                                      capture_output=True, text=True).stdout.split(), "window " + window)
    subprocess.run(["import", "-window", ids[-1], os.path.join(out, "%s-%s.png" % (prefix, name))], check=True)


prepare()
site = start_site()
make_app("Notes", "com.example.notes")
make_app("Paint", "com.example.paint", "3.2")
make_app("Terminal", "com.example.terminal", "1.4")
oskel("new-app", os.path.join(APPS, "Notes.app"))
host = Host()
try:
    host.find(pyatspi.ROLE_TEXT, t("Name"))
    shot("Oskel", "editor-app")

    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "New App Instance\u2026"))
    host.find(pyatspi.ROLE_LIST_ITEM, "Paint")
    shot(t("New App Instance"), "sheet-app-1")
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "Paint"[:0] + t("Cancel")))
    host.gone(pyatspi.ROLE_LIST_ITEM, "Paint")
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "New App Instance\u2026"))
    host.find(pyatspi.ROLE_LIST_ITEM, "Paint")
    host.key(t("New App Instance"), "Return")  # the first app, found by the search field
    host.find(pyatspi.ROLE_TEXT, t("Name"))
    shot(t("New App Instance"), "sheet-app-2")
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, t("Continue")))
    time.sleep(0.5)
    shot(t("New App Instance"), "sheet-app-3")
    host.key(t("New App Instance"), "Escape")

    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "New Web Instance\u2026"))
    address = host.find(pyatspi.ROLE_TEXT, t("Website Address"))
    host.set_text(address, site)
    shot(t("New Web Instance"), "sheet-web-1")
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, t("Continue")))
    host.find(pyatspi.ROLE_TEXT, t("Name"))
    shot(t("New Web Instance"), "sheet-web-2")
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, t("Continue")))
    time.sleep(0.5)
    shot(t("New Web Instance"), "sheet-web-3")
    host.key(t("New Web Instance"), "Return")
    wait(lambda: not subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % t("New Web Instance")],
                                    capture_output=True).stdout, "the sheet to close")
    shot("Oskel", "editor-web")

    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "Welcome to Oskel\u2026"))
    host.find(pyatspi.ROLE_PUSH_BUTTON, t("Get Started"))
    shot(t("Welcome to Oskel"), "onboarding")
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, t("Get Started")))
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "Settings\u2026"))
    shot(t("Settings"), "settings")
finally:
    host.close()
