#!/bin/sh
# Our own shell scripts stay clean under shellcheck.
set -eu
cd "$1"
find scripts tests bench .ci manager -type f \( -name '*.sh' -o -path '.ci/run' -o -path 'scripts/*' \) | sort | xargs shellcheck -s sh
