#!/bin/sh
# Runs one fuzz target of a build configured with -DOSKEL_FUZZ=ON.
# Usage: scripts/fuzz.sh <target> [seconds] [build folder] [libFuzzer options…]
# New inputs go to <build>/corpus/<target>/ (the checked-in seeds in
# fuzz/corpus/<target>/ are only read); crashes, leaks and hangs are kept in
# <build>/artifacts/<target>/.
set -eu
target=$1
seconds=${2:-180}
build=${3:-build-fuzz}
if [ $# -ge 3 ]; then shift 3; else shift $#; fi
source_dir=$(cd "$(dirname "$0")/.." && pwd)
# Pictures go through gdk-pixbuf's loaders: small inputs keep each run quick.
case $target in
    image) max_len=4096 ;;
    *) max_len=16384 ;;
esac
mkdir -p "$build/corpus/$target" "$build/artifacts/$target"
exec nice "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
    -max_len="$max_len" -print_final_stats=1 -artifact_prefix="$build/artifacts/$target/" "$@" \
    "$build/corpus/$target" "$source_dir/fuzz/corpus/$target"
