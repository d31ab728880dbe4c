#!/bin/sh
# Installs the Debian 12 packages needed to build, run and test ZOVI-Chat.
# Safe to run again: it does nothing when everything is already there.
set -eu

PACKAGES="build-essential cmake pkg-config git
qt6-base-dev qt6-multimedia-dev libqt6sql6-sqlite
libssl-dev openssl
qt6-tools-dev qt6-l10n-tools qt6-translations-l10n
libgtest-dev libgmock-dev libbenchmark-dev
xvfb xauth openbox xdotool trayer imagemagick x11-utils
qt6-base-private-dev libwayland-dev wayland-protocols libwayland-bin
qt6-wayland weston sway
dbus-daemon dunst
desktop-file-utils appstream
dpkg-dev file lintian
python3 iproute2 nftables
libmicrohttpd-dev libssl-dev curl openssl libcurl4-openssl-dev libgnutls28-dev
clang libclang-rt-14-dev"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -z "$missing" ]; then
    echo "install-deps: all packages present"
    exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "install-deps: missing packages:$missing" >&2
    echo "install-deps: run this script as root or install sudo" >&2
    exit 1
fi

echo "install-deps: installing$missing"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -q
# shellcheck disable=SC2086
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $missing
