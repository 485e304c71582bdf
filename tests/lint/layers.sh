#!/bin/sh
# Dependencies point downward only. For each layer, the folders whose headers
# it may include; anything else is a layering fault.
set -eu
cd "$1"
status=0
check() {
    layer=$1
    shift
    [ -d "$layer" ] || return 0
    allowed=$(printf '%s|' "$@")
    bad=$(grep -rnE '^#include "[a-z]+/' "$layer" --include='*.cpp' --include='*.hpp' |
        grep -vE "#include \"(${allowed%|})/" || true)
    if [ -n "$bad" ]; then
        echo "$layer includes a layer above it or beside it:"
        echo "$bad"
        status=1
    fi
}
check common common
check platform common platform
check manager/catalogue common platform manager/catalogue
check manager/bundle common platform manager/catalogue manager/bundle
check manager/routing common platform manager/catalogue manager/bundle manager/routing
check manager/network common platform manager/network
check manager/ui common platform manager/catalogue manager/bundle manager/routing manager/network manager/ui
check web common platform web
exit $status
