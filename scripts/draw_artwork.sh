#!/usr/bin/env bash
# Redraws images/ (window icon and logo) and packaging/icons/ (the desktop menu's icon at the
# hicolor sizes) with scripts/draw_artwork.cpp. Needs Qt 6 Gui.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O1 -fPIC "$root/scripts/draw_artwork.cpp" -o "$tmp/draw_artwork" \
    $(pkg-config --cflags --libs Qt6Gui)
mkdir -p "$root/images"
QT_QPA_PLATFORM=offscreen "$tmp/draw_artwork" "$root/images" "$root/packaging/icons"
ls -lR "$root/images" "$root/packaging/icons"
