#!/bin/sh
# Installs the Debian packages the build and the tests need, skipping apt
# entirely when every one of them is already present.
set -eu
packages="build-essential cmake ninja-build pkg-config git
  libgtkmm-4.0-dev libwebkitgtk-6.0-dev libplist-dev libplist++-dev libpcre2-dev
  nlohmann-json3-dev libcli11-dev libcurl4-openssl-dev libcairo2-dev libpango1.0-dev
  libgdk-pixbuf-2.0-dev librsvg2-dev libicu-dev libgtest-dev libgmock-dev libbenchmark-dev
  libgl1-mesa-dri xvfb xauth dbus gettext
  fonts-noto-core fonts-noto-color-emoji fonts-dejavu-core
  libplist-utils icnsutils xdg-utils procps desktop-file-utils python3 clang-format shellcheck
  adwaita-icon-theme zlib1g-dev libdeflate-dev ccache
  libadwaita-1-dev python3-dbusmock x11-utils xdotool imagemagick
  chromium firefox-esr python3-pyatspi at-spi2-core"
missing=""
for package in $packages; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $package"
    fi
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    sudo_cmd=""
    if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
    $sudo_cmd apt-get update
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends $missing
fi
