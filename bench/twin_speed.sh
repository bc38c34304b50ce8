#!/usr/bin/env bash
# The simulated kit at speed:60: ten simulated minutes of monitoring, with the wire paced at
# 9600 baud of the kit's time, should take about ten seconds of wall time. Prints the wall time,
# the log's last TIME (the kit's) and their ratio.
# Usage: bench/twin_speed.sh [SPEED] [SIMULATED_SECONDS]   (BUILD_DIR picks the build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
speed=${1:-60}
seconds=${2:-600}
cli=$build/qvr62471-cli
[ -x "$cli" ] || { echo "build the target qvr62471-cli first ($cli)" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

start=$(date +%s.%N)
"$cli" monitor --simulate="speed:$speed" --duration "$seconds" --csv "$work/run.csv" \
    >/dev/null 2>"$work/err" || { echo "monitor failed: $(tail -n 1 "$work/err")" >&2; exit 1; }
end=$(date +%s.%N)
kit_s=$(tail -n 1 "$work/run.csv" | cut -d, -f1)
awk -v a="$start" -v b="$end" -v k="$kit_s" -v s="$speed" 'BEGIN {
    w = b - a
    printf "speed %s: %.1f s of the kit in %.2f s of wall time (%.1fx)\n", s, k, w, k / w }'
