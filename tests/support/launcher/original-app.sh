#!/bin/sh
# Stands in for an original app (and for the web runtime): records how it was
# started into a folder of its own under $OSKEL_TEST_RECORD, then ends, or
# stays until the test creates "$OSKEL_TEST_RECORD/stop".
record="$OSKEL_TEST_RECORD/app-$(date +%s%N)-$$"
mkdir -p "$record.tmp"
: > "$record.tmp/arguments"
for argument in "$@"; do
    printf '%s\0' "$argument" >> "$record.tmp/arguments"
done
env -0 > "$record.tmp/environment"
pwd > "$record.tmp/folder"
echo "$$" > "$record.tmp/pid"
printf '%s' "$0" > "$record.tmp/program"
mv "$record.tmp" "$record"
if [ -n "${OSKEL_TEST_APP_STAYS:-}" ]; then
    while [ ! -e "$OSKEL_TEST_RECORD/stop" ]; do
        sleep 0.05
    done
fi
