#!/bin/sh
# Dependencies point downward only. The build already enforces this (each
# library compiles against the include roots of its own folder and of what it
# links); this check says the same on the text, with the line at fault, and
# catches what include paths cannot: a climb out of a folder with "../", a
# project header taken by angle brackets, and the Linux host included below
# the programs.
set -eu
cd "$1"
status=0
sources() {
    grep -rnE "$1" common platform manager web tests bench fuzz --include='*.cpp' --include='*.hpp' --include='*.h' || true
}
report() {
    if [ -n "$2" ]; then
        echo "$1"
        echo "$2"
        status=1
    fi
}

# For each layer, the folders whose headers it may include.
check() {
    layer=$1
    shift
    [ -d "$layer" ] || return 0
    allowed=$(printf '%s|' "$@")
    bad=$(grep -rnE '^#include "[a-z]+/' "$layer" --include='*.cpp' --include='*.hpp' |
        grep -vE "#include \"(${allowed%|})/" || true)
    report "$layer includes a layer above it or beside it:" "$bad"
}
check common common
check platform common platform
check manager/catalogue common platform manager/catalogue
check manager/inspection common platform manager/inspection
check manager/network common platform manager/network
check manager/icons common platform manager/catalogue manager/inspection manager/icons
check manager/bundle common platform manager/catalogue manager/inspection manager/icons manager/bundle
check manager/routing common platform manager/catalogue manager/inspection manager/icons manager/bundle manager/routing
check manager/ui common platform manager/catalogue manager/inspection manager/icons manager/bundle manager/routing \
    manager/network manager/ui
check web common platform web

# The program does not link the icons: it opens their module on first draw, so
# the layers it links reach them through IconDrawing.hpp only (and read icon
# files with IcnsFile.hpp, whose container the builder compiles in). The
# window's models and views draw themselves: the window program links the module.
report "The icons are included above them other than through IconDrawing.hpp or IcnsFile.hpp:" \
    "$(sources '^#include "manager/icons/' | grep -E '^manager/(bundle|routing|app)/' |
        grep -vE '#include "manager/icons/(IconDrawing|IcnsFile)\.hpp"' || true)"

report "Includes climb out of their folder (name the header from the top of the tree instead):" \
    "$(sources '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<][^">]*\.\./')"
report "Project headers included with angle brackets (use quotes):" \
    "$(sources '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(common|platform|manager|web|tests|bench|fuzz)/')"
# The Linux host is chosen by the programs; the layers below them see only the
# interfaces in platform/.
report "The Linux host is included outside the programs (manager/app, web/gtk, tests, bench, fuzz):" \
    "$(sources '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]platform/linux/' |
        grep -vE '^(manager/app|web/gtk|platform/linux|tests|bench|fuzz)/' || true)"
exit $status
