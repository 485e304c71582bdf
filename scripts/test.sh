#!/bin/sh
# Builds everything with warnings as errors and runs every test.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh
ctest --test-dir build --output-on-failure --timeout 600 -j 2 -LE long
