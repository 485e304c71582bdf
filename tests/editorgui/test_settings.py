"""Settings show the instances folder, the library's size and the launcher
version; rebuilding is offered only when there is something to rebuild."""
import pyatspi
from harness import INSTANCES, Host, check, prepare

prepare()
host = Host()
try:
    host.open("settings")
    rebuild = host.find(pyatspi.ROLE_PUSH_BUTTON, "Rebuild All Instances")
    check(not host.sensitive(rebuild), "Rebuild All Instances is enabled for an empty library")
    host.find(pyatspi.ROLE_LABEL, "0")
    host.find(pyatspi.ROLE_LABEL, "9")
    host.find(pyatspi.ROLE_LABEL, INSTANCES)
    host.key("Settings", "Escape")
    host.gone(pyatspi.ROLE_PUSH_BUTTON, "Rebuild All Instances")
finally:
    host.close()
