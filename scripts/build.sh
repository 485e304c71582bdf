#!/bin/sh
# Installs what is missing, then configures and builds into build/.
set -eu
cd "$(dirname "$0")/.."
sh scripts/setup.sh
if [ ! -f build/build.ninja ]; then
    # ccache, when present, makes a fresh clone's build reuse earlier work.
    launcher=""
    if command -v ccache >/dev/null 2>&1; then launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"; fi
    # shellcheck disable=SC2086
    cmake -S . -B build -G Ninja -DOSKEL_WERROR=ON $launcher
fi
cmake --build build
