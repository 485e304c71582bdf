#!/bin/sh
# Times whole `oskel` commands, each beside its floor measured in the same
# run: reading the library file, or reading it and writing it back with fsync
# and rename, or copying the same files. Prints the median wall time of a few
# runs and the peak resident memory of one. Run it on an idle machine: the
# floors are dominated by the disk and other work skews them.
#   bench/commands.sh [build folder] [runs]
set -eu
build=$(cd "${1:-build}" && pwd)
runs=${2:-5}
oskel=$build/bin/oskel
make=$build/bench/make_library
work=$(mktemp -d "${TMPDIR:-/var/tmp}/oskel-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
HOME=$work/home
export HOME
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
library=$XDG_DATA_HOME/Oskel/Library.json
mkdir -p "$XDG_DATA_HOME/Oskel" "$work/out"
"$oskel" folder "$work/out" >/dev/null

now() { date +%s%N; }

# measure LABEL COMMAND…: median milliseconds of $runs runs, then peak KB.
measure() {
    label=$1
    shift
    times=""
    i=0
    while [ "$i" -lt "$runs" ]; do
        start=$(now)
        "$@" >/dev/null 2>&1
        end=$(now)
        times="$times $(((end - start) / 1000))"
        i=$((i + 1))
    done
    # shellcheck disable=SC2086 # one time a word
    median=$(printf '%s\n' $times | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] / 1000 }')
    # Memory only for programs: the floors are shell functions.
    case $(command -v "$1") in
    /*) peak=$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -n 1) ;;
    *) peak=- ;;
    esac
    printf '%-44s %10.1f ms %10s KB\n' "$label" "$median" "$peak"
}

floor_read() { cat "$library" >/dev/null; }
floor_read_write() {
    cat "$library" >"$library.copy"
    sync "$library.copy"
    mv "$library.copy" "$library"
}

scale() {
    count=$1
    bytes=$2
    "$make" library "$library" "$count" "$bytes"
    size=$(($(wc -c <"$library") / 1000000))
    echo "== $count instances, pictures of $bytes bytes ($size MB)"
    measure "floor: read" floor_read
    measure "floor: read, write back, fsync, rename" floor_read_write
    measure "oskel workspace add" "$oskel" workspace add Bench
    measure "oskel list --json" "$oskel" list --json
    measure "oskel library check" "$oskel" library check
}

scale 1000 100000
scale 5000 0

echo "== start-up, 10 instances"
"$make" library "$library" 10 0
measure "floor: /bin/true" /bin/true
measure "floor: read" floor_read
measure "oskel list" "$oskel" list

echo "== rebuild of 1,000 outdated instances whose icons are unchanged"
"$make" library "$library" 1000 0
"$oskel" rebuild >/dev/null
rebuild_outdated() {
    sed -i 's/"stubVersion" : [0-9]*/"stubVersion" : 1/' "$library"
    "$oskel" rebuild --outdated
}
copy_bundles() {
    rm -rf "$work/copy"
    cp -r "$work/out" "$work/copy"
    sync
}
measure "floor: cp -r of the bundles and sync" copy_bundles
measure "oskel rebuild --outdated" rebuild_outdated

echo "== new-app end to end"
app=$("$make" app "$work/Applications")
"$make" library "$library" 0 0
new_app() {
    "$oskel" new-app "$app" --name "Example $(now)"
}
copy_bundle() {
    rm -rf "$work/copy"
    cp -r "$(find "$work/out" -maxdepth 1 -name 'Example*.app' | head -n 1)" "$work/copy"
    sync
}
new_app >/dev/null
measure "floor: cp -r of one bundle and sync" copy_bundle
measure "oskel new-app" new_app
