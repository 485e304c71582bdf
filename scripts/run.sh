#!/bin/sh
# Builds the program (not the tests) and runs it: the command line's help and
# a check of the user's library. Any arguments are passed to `oskel` instead.
# Everything the build prints goes to standard error, so standard output is
# the program's alone (sh scripts/run.sh list --json | jq .).
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh oskel >&2
if [ "$#" -gt 0 ]; then
    exec build/bin/oskel "$@"
fi
build/bin/oskel help
build/bin/oskel library check
