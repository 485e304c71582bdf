#!/bin/sh
# Saves screenshots of the new-instance sheet (every step, app and web), the
# instance editor for an app and a web instance, onboarding and settings, in
# English and in Arabic (right to left), so that their look can be checked
# by eye. They are shown in the test-only host window, apart from the user's
# session (private X server and bus, temporary home, local web site).
#
#   sh scripts/editor-screenshots.sh [output folder] [build folder]
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${1:-$here/build/screenshots}" && cd "${1:-$here/build/screenshots}" && pwd)"
build="$(cd "${2:-$here/build}" && pwd)"
host="$build/tests/oskel_editor_host"
[ -x "$host" ] || { echo "Build first: $host is missing." >&2; exit 1; }
[ -x "$build/bin/oskel" ] || { echo "Build first: $build/bin/oskel is missing." >&2; exit 1; }

locale="$(mktemp -d)"
trap 'rm -rf "$locale"' EXIT INT TERM
for language in "$here"/po/*/; do
    code="$(basename "$language")"
    mkdir -p "$locale/$code/LC_MESSAGES"
    msgcat --use-first "$language"*.po | msgfmt --check -o "$locale/$code/LC_MESSAGES/oskel.mo" -
done

export OSKEL_SCREENSHOTS="$out" OSKEL_LOCALE_DIR="$locale"
OSKEL_SCREENSHOT_PREFIX=en LANGUAGE=en \
    sh "$here/tests/editorgui/run.sh" "$here/tests/editorgui/screenshots.py" "$host" "$build"
OSKEL_SCREENSHOT_PREFIX=ar LANGUAGE=ar \
    sh "$here/tests/editorgui/run.sh" "$here/tests/editorgui/screenshots.py" "$host" "$build"
ls "$out"/en-*.png "$out"/ar-*.png
