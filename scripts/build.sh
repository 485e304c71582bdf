#!/bin/sh
# Installs what is missing, then configures (once) and builds into build/.
# Usage: scripts/build.sh [--with-tests] [TARGET…]
#   --with-tests  also build the tests and benchmarks (BUILD_TESTING=ON); a
#                 build folder configured without them is reconfigured
#   TARGET…       build only these targets (default: everything configured)
set -eu
cd "$(dirname "$0")/.."
testing=OFF
if [ "${1:-}" = "--with-tests" ]; then
    testing=ON
    shift
fi
sh scripts/setup.sh
configured=$(sed -n 's/^BUILD_TESTING:BOOL=//p' build/CMakeCache.txt 2>/dev/null || true)
if [ ! -f build/build.ninja ] || { [ "$testing" = ON ] && [ "$configured" != ON ]; }; then
    # ccache, when present, makes a fresh clone's build reuse earlier work.
    launcher=""
    if command -v ccache >/dev/null 2>&1; then launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"; fi
    # shellcheck disable=SC2086
    cmake -S . -B build -G Ninja -DOSKEL_WERROR=ON -DBUILD_TESTING="$testing" $launcher
fi
if [ "$#" -gt 0 ]; then
    cmake --build build --target "$@"
else
    cmake --build build
fi
