#!/bin/sh
# The pictures of the secure link: two copies of the program, "ann" and "bob", in two network
# namespaces chat over it while both show their windows on one Xvfb display (openbox, a
# tray). Writes link-not-verified.png, link-verify.png, link-verified.png, link-forgery.png
# and link-changed.png. Needs root (network namespaces): run it as root or with sudo.
# Usage: scripts/link-screenshots.sh [OUTPUT_FOLDER] (default docs/screenshots); builds
# what it needs in ./build. Not part of CI.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/screenshots}
if [ "$(id -u)" -ne 0 ]; then
    echo "link-screenshots: needs root for the network namespaces (sudo $0)" >&2
    exit 1
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" -j"$(nproc | awk '{print ($1 > 5) ? 5 : $1}')" \
    --target zovi-chat-testbed
python3 "$root/scripts/link_screenshots.py" --program "$root/build/bin/zovi-chat-testbed" \
    --out "$out"
for name in not-verified verify verified forgery changed; do
    ls -l "$out/link-$name.png"
done
