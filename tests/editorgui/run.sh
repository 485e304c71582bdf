#!/bin/sh
# Runs one accessibility test of the editor's views in Oskel's window apart from the user's
# session: a private X server, a private session bus (which starts the
# accessibility bus on demand) and a temporary home.
#
#   run.sh SCRIPT BUILD
set -eu
script="$1" build="$2"
work="$(mktemp -d)"
xvfb=""
cleanup() {
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
HOME="$work/home"
export HOME XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export GSK_RENDERER=cairo GDK_DEBUG=gl-disable GTK_A11Y=atspi NO_AT_BRIDGE=0 GTK_THEME=Adwaita LANG=C.UTF-8
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1400x950x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(cat "$work/display")"
export DISPLAY
dbus-run-session -- /usr/bin/python3 "$script" "$build" "$work"
