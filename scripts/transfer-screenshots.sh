#!/bin/sh
# The pictures of file transfer in a private window: an offer, two transfers under way and
# a finished folder. Usage: scripts/transfer-screenshots.sh [OUTPUT_FOLDER] (default
# docs/screenshots); builds what it needs in ./build.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/screenshots}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cmake -S "$root" -B "$root/build" >/dev/null
cmake --build "$root/build" -j"$(nproc | awk '{print ($1 > 5) ? 5 : $1}')" --target tst_transferviews
ZOVI_SCREENSHOT_DIR=$out QT_QPA_PLATFORM=offscreen \
    "$root/build/tests/ui/tst_transferviews" screenshots
ls -l "$out"/transfer-offer.png "$out"/transfer-progress.png "$out"/transfer-finished.png
