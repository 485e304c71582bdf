"""A web instance made in the sheet takes its name and icon from the site."""
import os

import pyatspi
from harness import INSTANCES, Host, check, library, prepare, start_site

prepare()
site = start_site()
host = Host()
try:
    host.open("web")
    address = host.find(pyatspi.ROLE_TEXT, "Website Address")
    continue_button = host.find(pyatspi.ROLE_PUSH_BUTTON, "Continue")
    check(not host.sensitive(continue_button), "Continue is enabled without an address")

    # An address that is no website is refused in the error row.
    host.set_text(address, "ftp://127.0.0.1/")
    host.press(continue_button)
    host.find(pyatspi.ROLE_LABEL, "That doesn\u2019t look like a website address.")

    # Enter presses the default button; the lookup runs without blocking.
    host.set_text(address, site)
    host.focus(address)
    host.key("New Web Instance", "Return")
    name = host.find(pyatspi.ROLE_TEXT, "Name")
    check(host.text(name) == "Docs Site", "name from the lookup: %r" % host.text(name))
    host.find(pyatspi.ROLE_LABEL, "Step 2 of 3")
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "Continue"))
    host.find(pyatspi.ROLE_LABEL, "Cookies, sign-ins and site storage are kept separately for this web instance.")
    host.press(host.find(pyatspi.ROLE_PUSH_BUTTON, "Create Instance"))
    host.gone(pyatspi.ROLE_PUSH_BUTTON, "Create Instance")

    instances = library()["instances"]
    check(len(instances) == 1, "one instance: %r" % instances)
    made = instances[0]
    check(made["name"] == "Docs Site" and made["url"] == site, "the made instance: %r" % made)
    check(made["icon"].get("baseImage"), "the site's icon is the base image")
    check(os.path.isdir(os.path.join(INSTANCES, "Docs Site.app")), "the bundle is written")
    # The inspector shows the new instance.
    check(host.text(host.find(pyatspi.ROLE_TEXT, "Address")) == site, "the editor shows the address")
finally:
    host.close()
