#!/bin/sh
# Saves screenshots of the new-instance sheet (every step, app and web), the
# instance editor for an app and a web instance, onboarding and settings, in
# English and in Arabic (right to left), so that their look can be checked
# by eye. They are taken of Oskel's window, apart from the user's session
# (private X server and bus, temporary home, local web site, fixture apps).
#
#   sh scripts/editor-screenshots.sh [output folder] [build folder]
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${1:-$here/build/screenshots}" && cd "${1:-$here/build/screenshots}" && pwd)"
build="$(cd "${2:-$here/build}" && pwd)"
[ -x "$build/bin/oskel" ] || { echo "Build first: $build/bin/oskel is missing." >&2; exit 1; }

export OSKEL_SCREENSHOTS="$out"
OSKEL_SCREENSHOT_PREFIX=en LANGUAGE=en \
    sh "$here/tests/editorgui/run.sh" "$here/tests/editorgui/screenshots.py" "$build"
OSKEL_SCREENSHOT_PREFIX=ar LANGUAGE=ar \
    sh "$here/tests/editorgui/run.sh" "$here/tests/editorgui/screenshots.py" "$build"
ls "$out"/en-*.png "$out"/ar-*.png
