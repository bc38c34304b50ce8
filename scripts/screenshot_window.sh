#!/usr/bin/env bash
# Takes the README's pictures of the configurator under a virtual X server, with the simulated
# kit: the Write tab with every default, the Read tab after a read of the kit and the Monitoring
# tab with a run in progress (docs/screenshot-{write,read,monitoring}-tab.png). With "all" as
# third argument it also writes every sub-tab, the raw register tabs, the terms dialog and the
# About box, for a look at a change of layout. The screen is a 1366x768 laptop's, and the last
# picture (docs/screenshot-laptop-1366x768.png) is that whole screen after a run.
# Needs Xvfb and x11-utils
# (apt-get install -y xvfb x11-utils); builds the target qvr_screenshot_tour when missing.
# Usage: scripts/screenshot_window.sh [OUT_DIR] [BUILD_DIR] [all]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/docs}
build=$(cd "${2:-${BUILD_DIR:-$root/build}}" && pwd)
mode=${3:-}
display=:${SCREENSHOT_DISPLAY:-97}
tour=$build/qvr_screenshot_tour
[ -x "$tour" ] || cmake --build "$build" -j2 --target qvr_screenshot_tour >&2
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
# A laptop's screen: the window must fit it whole.
Xvfb "$display" -screen 0 1366x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
cleanup() {
    kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export DISPLAY=$display QT_QPA_PLATFORM=xcb
for _ in $(seq 50); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.1; done
# The tour runs in a scratch folder: a run's files (error log, data log) stay out of the tree.
(cd "$work" && timeout 120 "$tour" "$out" $mode)
