#!/bin/sh
# Installs a build into a staging folder and checks what a desktop would find there: the
# list of files against install-manifest.txt (@LIBDIR@ is the build's library folder),
# the desktop entry, the AppStream metainfo. With --deb it also makes the Debian package
# in the build folder and lets lintian judge it. Any error or warning fails.
#   scripts/check-install.sh [--deb] BUILD_DIR
set -eu
deb=no
if [ "${1:-}" = "--deb" ]; then deb=yes; shift; fi
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d)
list=$(mktemp)
want=$(mktemp)
trap 'rm -rf "$stage" "$list" "$want"' EXIT
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
cmake --install "$build" --prefix "$stage/usr" >/dev/null
(cd "$stage" && find . -type f | sed 's|^\./||' | sort) > "$list"
sed "s|@LIBDIR@|$libdir|" "$here/install-manifest.txt" | sort > "$want"
if ! diff -u "$want" "$list"; then
    echo "check-install: the installed files differ from scripts/install-manifest.txt" >&2
    exit 1
fi
desktop-file-validate "$stage/usr/share/applications/org.zovichat.ZoviChat.desktop"
# Fails on errors and warnings; the infos and pedantic notes it prints are explained in
# the README.
appstreamcli validate --pedantic --no-net "$stage/usr/share/metainfo/org.zovichat.ZoviChat.metainfo.xml"
echo "check-install: $(wc -l < "$list") files, desktop entry and metainfo valid"
[ "$deb" = yes ] || exit 0

rm -f "$build"/zovi-chat_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
package=$(ls "$build"/zovi-chat_*.deb)
# Every tag lintian knows, down to the pedantic ones; only errors and warnings fail.
lintian --pedantic --display-info --display-experimental --fail-on error,warning "$package"
echo "check-install: $(basename "$package") is lintian clean"
