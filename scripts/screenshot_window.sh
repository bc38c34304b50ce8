#!/usr/bin/env bash
# Takes a screenshot of the configurator's first start (empty configuration folder, simulated
# kit) under a virtual X server. Needs Xvfb, x11-utils and imagemagick (apt-get install -y
# xvfb x11-utils imagemagick). Usage: scripts/screenshot_window.sh [OUT.png] [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs/screenshot-write-tab.png}
build=$(cd "${2:-${BUILD_DIR:-$root/build}}" && pwd)
display=:${SCREENSHOT_DISPLAY:-97}
config=$(mktemp -d)
work=$(mktemp -d)
Xvfb "$display" -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=
cleanup() {
    [ -n "$app" ] && kill "$app" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$config" "$work"
}
trap cleanup EXIT
export DISPLAY=$display
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
(cd "$work" && XDG_CONFIG_HOME=$config "$build/qvr62471-configurator" --simulate >"$work/out.log" 2>&1) &
app=$!
id=
for _ in $(seq 100); do
    id=$(xwininfo -root -tree | awk '/"QVR62471 I.*C Configuration Tool"/ {print $1; exit}')
    [ -n "$id" ] && break
    sleep 0.1
done
[ -n "$id" ] || { echo "the window did not appear" >&2; cat "$work/out.log" >&2; exit 1; }
sleep 1  # let the first paint settle
mkdir -p "$(dirname "$out")"
import -window "$id" "$out"
echo "$out"
