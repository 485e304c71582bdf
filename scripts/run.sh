#!/bin/sh
# Builds Oskel and runs it: the command line's help and a check of the
# user's library. Any arguments are passed to `oskel` instead.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
if [ "$#" -gt 0 ]; then
    exec build/bin/oskel "$@"
fi
build/bin/oskel help
build/bin/oskel library check
