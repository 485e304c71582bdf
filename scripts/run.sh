#!/bin/sh
# Builds the program (not the tests), installs it under ~/.local (or
# refreshes what is installed there) and opens the Oskel window. With
# arguments it runs the installed `oskel` command line with them instead, so
# instances made from here start the installed Oskel Web, never the build
# tree's. Everything the build and the install print goes to standard error,
# so standard output is the program's alone (sh scripts/run.sh list --json | jq .).
set -eu
cd "$(dirname "$0")/.."
sh scripts/install.sh >&2
exec "${OSKEL_PREFIX:-$HOME/.local}/bin/oskel" "$@"
