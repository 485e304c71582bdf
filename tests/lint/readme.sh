#!/bin/sh
# Markdown files render as their authors meant: a code fence stands alone on
# its line (text after a closing fence turns the rest of the file into code)
# and every opened fence is closed.
set -eu
cd "$1"
status=0
for file in README.md HACKING.md; do
    if ! awk -v file="$file" '
        /```/ {
            if ($0 !~ /^[[:space:]]*```[a-z]*[[:space:]]*$/) {
                print file ":" NR ": a code fence must stand alone on its line"; bad = 1
            }
            open = !open
        }
        END {
            if (open) { print file ": a code fence is never closed"; bad = 1 }
            exit bad
        }' "$file"; then
        status=1
    fi
done
exit $status
