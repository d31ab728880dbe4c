#!/bin/sh
# Installs a build into a staging folder and checks what a desktop would find there: the
# list of files against install-manifest.txt, the desktop entry, the AppStream metainfo.
#   scripts/check-install.sh BUILD_DIR
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
stage=$(mktemp -d)
list=$(mktemp)
trap 'rm -rf "$stage" "$list"' EXIT
cmake --install "$build" --prefix "$stage/usr" >/dev/null
(cd "$stage" && find . -type f | sed 's|^\./||' | sort) > "$list"
if ! diff -u "$here/install-manifest.txt" "$list"; then
    echo "check-install: the installed files differ from scripts/install-manifest.txt" >&2
    exit 1
fi
desktop-file-validate "$stage/usr/share/applications/org.zovichat.ZoviChat.desktop"
appstreamcli validate --no-net "$stage/usr/share/metainfo/org.zovichat.ZoviChat.metainfo.xml"
echo "check-install: $(wc -l < "$list") files, desktop entry and metainfo valid"
