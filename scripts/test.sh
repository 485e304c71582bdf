#!/bin/sh
# Builds everything, tests and benchmarks included, with warnings as errors
# and runs every test; runs labelled "long" (soak and crash runs) are left to
# `ctest --test-dir build -L long`.
set -eu
cd "$(dirname "$0")/.."
sh scripts/build.sh --with-tests
ctest --test-dir build --output-on-failure --timeout 600 -j 2 -LE long
