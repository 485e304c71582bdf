"""Shared helpers of the test stand-ins for the macOS tools that generated
launchers call. Tests only: the product never installs these."""

import os
import plistlib
import sys
import time


def fail(message, status=1):
    sys.stderr.write(message + "\n")
    sys.exit(status)


def load_plist(path):
    """The property list at path and the format to write it back in."""
    with open(path, "rb") as stream:
        data = stream.read()
    binary = data.startswith(b"bplist00")
    return plistlib.loads(data), plistlib.FMT_BINARY if binary else plistlib.FMT_XML


def save_plist(path, value, fmt=plistlib.FMT_XML):
    temporary = path + ".standin-tmp"
    with open(temporary, "wb") as stream:
        plistlib.dump(value, stream, fmt=fmt, sort_keys=False)
    os.replace(temporary, path)


def record(kind, fields):
    """Adds one call to the test's record folder as NUL-terminated fields,
    written atomically so that a test never reads half a record."""
    folder = os.environ.get("OSKEL_TEST_RECORD")
    if not folder:
        return
    os.makedirs(os.path.join(folder, "calls"), exist_ok=True)
    name = "%d-%d-%s" % (time.time_ns(), os.getpid(), kind)
    final = os.path.join(folder, "calls", name)
    with open(final + ".tmp", "wb") as stream:
        stream.write(b"".join(f.encode("utf-8", "surrogateescape") + b"\0" for f in [kind] + list(fields)))
    os.replace(final + ".tmp", final)


def key_path(text):
    """':A:B' -> ['A', 'B']"""
    return [part for part in text.split(":") if part != ""]
