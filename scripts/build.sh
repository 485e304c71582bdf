#!/bin/sh
# Installs what is missing, then configures and builds into build/.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
if [ ! -f build/build.ninja ]; then
    cmake -S . -B build -G Ninja -DOSKEL_WERROR=ON
fi
cmake --build build
