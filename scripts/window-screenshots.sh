#!/bin/sh
# Saves pictures of each state of the Oskel window (empty library, cards with
# a banner, search, card menu, renaming a workspace, an empty workspace, the
# delete question, the error alert), in English and in Arabic (right to left),
# so that its look can be checked by eye. Everything runs apart from the
# user's session: a private X server, private buses and temporary homes.
#
#   sh scripts/window-screenshots.sh [output folder] [build folder]
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$here/build/screenshots}"
build="$(cd "${2:-$here/build}" && pwd)"
[ -x "$build/bin/oskel" ] || { echo "Build first: $build/bin/oskel is missing." >&2; exit 1; }
exec /usr/bin/python3 -W ignore "$here/tests/gui/screenshots.py" "$build/bin/oskel" "$out"
