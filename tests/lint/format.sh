#!/bin/sh
# Fails when any C++ source differs from what clang-format makes of it.
set -eu
cd "$1"
files=$(find common platform manager web tests bench fuzz -name '*.cpp' -o -name '*.hpp' 2>/dev/null | sort)
# shellcheck disable=SC2086
clang-format --dry-run --Werror $files
