#!/bin/sh
# Builds Oskel (not the tests) and installs it under a prefix (default
# ~/.local; OSKEL_PREFIX chooses another): the Oskel.app tree, the `oskel`
# command, its completion and manual page, Oskel's desktop entry and its icon.
# Run again after a change to refresh the installed copy.
set -eu
cd "$(dirname "$0")/.."
prefix="${OSKEL_PREFIX:-$HOME/.local}"
sh scripts/build.sh oskel oskel_reference_files
cmake --install build --prefix "$prefix" >/dev/null
# The desktop learns about the entry and the icon now, not at the next login.
if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database -q "$prefix/share/applications" || true
fi
if command -v gtk-update-icon-cache >/dev/null 2>&1 && [ -f "$prefix/share/icons/hicolor/index.theme" ]; then
    gtk-update-icon-cache -q -t "$prefix/share/icons/hicolor" || true
fi
echo "Oskel is installed under $prefix: run $prefix/bin/oskel, or choose Oskel in the applications menu."
