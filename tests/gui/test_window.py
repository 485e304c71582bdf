"""The Oskel window driven for real through the accessibility bus: what a
user sees and does, from an empty library to deleting an instance.

Usage: /usr/bin/python3 test_window.py OSKEL_PROGRAM"""

import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import oskel_gui  # noqa: E402

OSKEL = None


class WindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desktop = oskel_gui.Desktop()
        import pyatspi
        cls.roles = pyatspi

    @classmethod
    def tearDownClass(cls):
        cls.desktop.close()

    def setUp(self):
        self.desktop.new_home()

    def oskel(self, *arguments, check=True):
        return self.desktop.run([OSKEL, *arguments], check=check)

    def open_window(self, language=None):
        window = oskel_gui.Window(self.desktop, OSKEL, language=language)
        self.addCleanup(window.close)
        return window

    def card(self, window, name, timeout=10.0):
        return window.find(self.roles.ROLE_FILLER, name, timeout=timeout)

    def menu_item(self, window, name, timeout=10.0):
        return oskel_gui.wait_until(
            lambda: (window.all(self.roles.ROLE_MENU_ITEM, name) + window.all(self.roles.ROLE_CHECK_MENU_ITEM, name)
                     or [None])[0], timeout, "the menu item \u201c%s\u201d" % name)

    def choose_from_card_menu(self, window, card_name, *path):
        window.right_click(self.card(window, card_name))
        try:
            self.menu_item(window, path[0], timeout=3)
        except oskel_gui.GuiError:
            # A click that arrived while the grid was still settling is lost;
            # a person would click again.
            window.right_click(self.card(window, card_name))
        for name in path:
            # Menus are windows of their own, so they are driven by their
            # accessible actions rather than by pointer positions.
            window.press(self.menu_item(window, name))

    @staticmethod
    def ended(pid):
        """Whether the process is gone or only waits to be reaped."""
        try:
            with open("/proc/%d/stat" % pid) as stat:
                return stat.read().rsplit(")", 1)[1].split()[0] == "Z"
        except FileNotFoundError:
            return True

    @staticmethod
    def kill(pid):
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass

    def dialog_button(self, window, name):
        # A dialog's buttons are named after their label and their response
        # together; the label is the text the user sees.
        def button():
            for label in window.all(self.roles.ROLE_LABEL, name):
                if label.parent is not None and label.parent.getRole() == self.roles.ROLE_PUSH_BUTTON:
                    return label.parent
            return None
        return oskel_gui.wait_until(button, 10, "the button \u201c%s\u201d" % name)

    def test_an_empty_library_shows_its_empty_state_and_the_folder_banner(self):
        window = self.open_window()
        window.find(self.roles.ROLE_LABEL, "No Instances Yet")
        window.find(self.roles.ROLE_PUSH_BUTTON, "New App Instance")
        window.find(self.roles.ROLE_PUSH_BUTTON, "New Web Instance")
        window.find(self.roles.ROLE_LABEL, "Choose where Oskel saves your instances.")
        window.find(self.roles.ROLE_PUSH_BUTTON, "Choose Folder\u2026")
        window.find(self.roles.ROLE_LABEL, "No Selection")
        self.assertEqual([frame.name for frame in window.frames()], ["Oskel"])

        # A link that arrives just after start hides the window (Oskel was
        # started for the link); a second start brings the same window back.
        self.oskel("claude://sign-in?code=1")
        oskel_gui.wait_until(lambda: not window.frames(), 10, "the window to hide")
        self.oskel()
        oskel_gui.wait_until(lambda: len(window.frames()) == 1, 10, "the window to come back")
        for _ in range(10):
            self.assertLessEqual(len(window.frames()), 1)
            time.sleep(0.05)
        self.assertIsNone(window.process.poll())

    def test_cards_follow_the_library_search_selection_workspaces_and_deletion(self):
        folder = os.path.join(self.desktop.home, "Oskel")
        os.makedirs(folder)
        self.oskel("folder", folder)
        window = self.open_window()
        window.find(self.roles.ROLE_LABEL, "No Instances Yet")
        self.assertFalse(window.all(self.roles.ROLE_LABEL, "Choose where Oskel saves your instances."))

        # Made by the command line, shown by the window.
        self.oskel("new-web", "http://docs.example.test:9/", "--name", "Docs 10")
        self.oskel("new-web", "http://mail.example.test:9/", "--name", "Docs 2")
        self.card(window, "Docs 10")
        self.card(window, "Docs 2")
        cards = [card for card in window.all(self.roles.ROLE_FILLER) if card.name.startswith("Docs")]
        cards.sort(key=lambda card: window.centre(card)[::-1])
        self.assertEqual([card.name for card in cards], ["Docs 2", "Docs 10"])

        search = window.find(self.roles.ROLE_ENTRY, "Search Instances")
        window.type_text(search, "MAIL.EXAMPLE")
        window.absent(self.roles.ROLE_FILLER, "Docs 10")
        self.card(window, "Docs 2")
        window.type_text(search, "   ")
        self.card(window, "Docs 10")

        # Selecting a card selects its grid cell.
        docs = self.card(window, "Docs 10")
        window.click(docs)
        oskel_gui.wait_until(lambda: docs.parent.getState().contains(self.roles.STATE_SELECTED), 10, "the selection")

        # The inspector edits the selected instance; Save renames it, in the
        # library and on its card, without the window waiting for the build.
        def text(node):
            content = node.queryText()
            return content.getText(0, content.characterCount)
        name = oskel_gui.wait_until(lambda: ([field for field in window.all(self.roles.ROLE_TEXT, "Name")
                                              if text(field) == "Docs 10"] or [None])[0], 10, "the editor's name")
        window.type_text(name, "Docs 11")
        window.press(window.find(self.roles.ROLE_PUSH_BUTTON, "Save"))
        self.card(window, "Docs 11")
        oskel_gui.wait_until(lambda: "Docs 11" in self.oskel("list").stdout, 20, "the saved name")
        self.assertTrue(os.path.exists(os.path.join(folder, "Docs 11.app")))
        window.type_text(name, "Docs 10")
        window.press(window.find(self.roles.ROLE_PUSH_BUTTON, "Save"))
        docs = self.card(window, "Docs 10")

        # A workspace is added and renamed at once.
        window.press(window.find(self.roles.ROLE_PUSH_BUTTON, "New Workspace"))
        window.find(self.roles.ROLE_LABEL, "Rename Workspace")
        name = window.find(self.roles.ROLE_TEXT, "Name")
        window.type_text(name, "  Team  ")
        window.press(self.dialog_button(window, "Rename"))
        window.find(self.roles.ROLE_LIST_ITEM, "Team")
        window.find(self.roles.ROLE_LABEL, "No Instances in This Workspace")

        # Membership from the card's menu, seen in the workspace's grid.
        window.click(window.find(self.roles.ROLE_LIST_ITEM, "All Instances"))
        self.choose_from_card_menu(window, "Docs 10", "Workspaces", "Team")
        window.click(window.find(self.roles.ROLE_LIST_ITEM, "Team"))
        self.card(window, "Docs 10")
        window.absent(self.roles.ROLE_FILLER, "Docs 2")
        self.assertTrue(window.all(self.roles.ROLE_PUSH_BUTTON, "Launch All"))

        # Deleting asks first; the bundle goes to the Trash.
        window.click(window.find(self.roles.ROLE_LIST_ITEM, "All Instances"))
        self.choose_from_card_menu(window, "Docs 2", "Delete\u2026")
        window.find(self.roles.ROLE_LABEL, "Delete \u201cDocs 2\u201d?")
        window.press(self.dialog_button(window, "Move to Trash"))
        window.absent(self.roles.ROLE_FILLER, "Docs 2")
        self.assertFalse(os.path.exists(os.path.join(folder, "Docs 2.app")))
        self.assertIn("Docs 10", self.oskel("list").stdout)
        self.assertNotIn("Docs 2", self.oskel("list").stdout)

    def test_a_web_instance_is_launched_marked_running_and_quit(self):
        folder = os.path.join(self.desktop.home, "Oskel")
        os.makedirs(folder)
        self.oskel("folder", folder)
        instance_id = self.oskel("new-web", "http://127.0.0.1:9/", "--name", "Local").stdout.split("\t")[0]
        window = self.open_window()
        card = self.card(window, "Local")
        window.double_click(card)
        window.find(self.roles.ROLE_IMAGE, "Running", root=card, timeout=60)
        window.find(self.roles.ROLE_LABEL, "1 running")
        runtime = int(self.oskel("running").stdout.split("\t")[1])
        self.addCleanup(self.kill, runtime)

        window.put_aside("Local")
        signals = self.desktop.start(["dbus-monitor", "--session", "interface='com.norvane.oskel.web',member='quit'"],
                                     stdout=subprocess.PIPE, text=True)
        time.sleep(0.3)
        self.choose_from_card_menu(window, "Local", "Quit")
        oskel_gui.wait_until(lambda: instance_id in signals.stdout.readline(), 10, "the quit signal")
        # The runtime ends itself on the signal, and the mark goes with it.
        oskel_gui.wait_until(lambda: self.ended(runtime), 30, "the runtime to end")
        window.absent(self.roles.ROLE_IMAGE, "Running", timeout=30)
        window.absent(self.roles.ROLE_LABEL, "1 running")

    def test_a_failed_launch_shows_the_alert_until_it_is_dismissed(self):
        folder = os.path.join(self.desktop.home, "Oskel")
        os.makedirs(folder)
        self.oskel("folder", folder)
        self.oskel("new-web", "http://127.0.0.1:9/", "--name", "Gone")
        # The bundle disappears behind Oskel's back.
        os.rename(os.path.join(folder, "Gone.app"), os.path.join(self.desktop.home, "Elsewhere.app"))
        window = self.open_window()
        self.choose_from_card_menu(window, "Gone", "Launch")
        window.find(self.roles.ROLE_LABEL, "Something Went Wrong")
        window.press(self.dialog_button(window, "OK"))
        window.absent(self.roles.ROLE_LABEL, "Something Went Wrong")

    def test_arabic_lays_the_window_out_right_to_left(self):
        window = self.open_window(language="ar")
        window.find(self.roles.ROLE_LABEL, "لا نسخ بعد")
        sidebar = window.find(self.roles.ROLE_LIST, "الشريط الجانبي")
        empty = window.find(self.roles.ROLE_LABEL, "لا نسخ بعد")
        self.assertGreater(window.centre(sidebar)[0], window.centre(empty)[0])


if __name__ == "__main__":
    OSKEL = os.path.abspath(sys.argv.pop(1))
    unittest.main(verbosity=2)
