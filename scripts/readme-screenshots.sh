#!/bin/sh
# The README's pictures: three copies of the program, "ann", "bob" and "carol", in network
# namespaces on one bridge chat, send a file, hold a conference and search the history while
# they show their windows on one Xvfb display (openbox, a tray). Writes main-window.png,
# private-chat.png, transfer.png, conference.png and history.png. Needs root (network
# namespaces): run it as root or with sudo.
# Usage: scripts/readme-screenshots.sh [OUTPUT_FOLDER] (default docs/screenshots); builds
# what it needs in ./build. Not part of CI.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/screenshots}
if [ "$(id -u)" -ne 0 ]; then
    echo "readme-screenshots: needs root for the network namespaces (sudo $0)" >&2
    exit 1
fi
mkdir -p "$out"
out=$(cd "$out" && pwd)
program=${ZOVI_PROGRAM:-}
if [ -z "$program" ]; then
    cmake -S "$root" -B "$root/build" >/dev/null
    cmake --build "$root/build" -j"$(nproc | awk '{print ($1 > 5) ? 5 : $1}')" \
        --target zovi-chat-testbed
    program=$root/build/bin/zovi-chat-testbed
fi
python3 "$root/scripts/readme_screenshots.py" --program "$program" --out "$out"
for name in main-window private-chat transfer conference history; do
    ls -l "$out/$name.png"
done
