#!/bin/sh
# Saves screenshots of an Oskel Web window, in English and in Arabic (right to
# left), so that its look can be checked by eye. Everything runs apart from
# the user's session: a private X server, a private session bus, a temporary
# home folder and a local web site.
#
#   sh scripts/web-screenshots.sh [output folder] [build folder]
set -eu
here="$(cd "$(dirname "$0")/.." && pwd)"
out="$(mkdir -p "${1:-$here/build/screenshots}" && cd "${1:-$here/build/screenshots}" && pwd)"
build="$(cd "${2:-$here/build}" && pwd)"
oskel="$build/bin/oskel"
[ -x "$oskel" ] || { echo "Build first: $oskel is missing." >&2; exit 1; }

work="$(mktemp -d)"
pids=""
cleanup() {
    for pid in $pids; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

HOME="$work/home"
export HOME
export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
export GSK_RENDERER=cairo GDK_DEBUG=gl-disable GTK_A11Y=none NO_AT_BRIDGE=1
mkdir -p "$HOME"

# A private X server and session bus.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1400x950x24 -noreset -nolisten tcp >/dev/null 2>&1 &
pids="$pids $!"
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
DISPLAY=":$(cat "$work/display")"
export DISPLAY
cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path=$work/bus</listen>
<policy context="default"><allow send_destination="*"/><allow receive_sender="*"/><allow own="*"/></policy></busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=1 >"$work/bus-address" 2>/dev/null &
pids="$pids $!"
for _ in $(seq 50); do [ -s "$work/bus-address" ] && break; sleep 0.1; done
DBUS_SESSION_BUS_ADDRESS="$(head -n 1 "$work/bus-address")"
export DBUS_SESSION_BUS_ADDRESS

# The local site.
/usr/bin/python3 "$here/tests/support/web/site.py" >"$work/port" &
pids="$pids $!"
for _ in $(seq 50); do [ -s "$work/port" ] && break; sleep 0.1; done
port="$(cat "$work/port")"

mkdir -p "$work/Instances"
"$oskel" folder "$work/Instances" >/dev/null

# shot <language> <name> <title>: makes an instance, starts it through its own
# launcher, waits for its title and saves the screen.
shot() {
    language="$1" name="$2" title="$3"
    # "new-web" prints the UUID, the name and the bundle, tab-separated.
    bundle="$("$oskel" new-web "http://127.0.0.1:$port/title?t=$title" --name "$name" | awk -F '\t' '{ print $NF }')"
    LANGUAGE="$language" LANG=C.UTF-8 "$bundle/Contents/MacOS/OskelLauncher" >"$work/$language.log" 2>&1 &
    launcher=$!
    shown=""
    for _ in $(seq 150); do
        xwininfo -root -tree 2>/dev/null | grep -q "\"Inbox (3)\"" && shown=1 && break
        sleep 0.1
    done
    if [ -z "$shown" ]; then
        echo "The $language window did not appear; its log:" >&2
        cat "$work/$language.log" >&2
        exit 1
    fi
    sleep 1.5 # the first frame of the page after the title
    import -window root "$out/oskel-web-$language.png"
    # F10 opens the window's primary menu.
    xdotool key F10 >/dev/null 2>&1 && sleep 0.8 && import -window root "$out/oskel-web-$language-menu.png"
    kill "$launcher" 2>/dev/null || true
    wait "$launcher" 2>/dev/null || true
}
shot en Docs "Inbox%20(3)"
shot ar "المستندات" "Inbox%20(3)"
[ -n "${OSKEL_SCREENSHOT_LOG:-}" ] && cat "$work"/*.log
echo "Saved oskel-web-en.png, oskel-web-ar.png and their -menu variants in $out"
