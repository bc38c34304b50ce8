#!/usr/bin/env bash
# Start-up of the configurator window on a first start: time from main() to the first paint and
# resident memory (VmRSS) then, over several fresh processes, offscreen.
# Usage: bench/gui_startup.sh [RUNS]   (BUILD_DIR picks the build, default build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${1:-10}
probe=$build/qvr_gui_startup_probe
[ -x "$probe" ] || { echo "build the target qvr_gui_startup_probe first ($probe)" >&2; exit 1; }
export QT_QPA_PLATFORM=offscreen
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for _ in $(seq "$runs"); do
    "$probe" 2>/dev/null | grep '^startup_ms=' >>"$work/runs"
done
summary() {  # name, column: min, median, max over the runs
    sed -E 's/startup_ms=([0-9.]+) rss_kib=([0-9]+)/\1 \2/' "$work/runs" | awk -v c="$2" '{print $c}' |
        sort -n | awk -v name="$1" '{v[NR]=$1} END {
            m = (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2
            printf "%-22s min %9.1f  median %9.1f  max %9.1f  (%d runs)\n", name, v[1], m, v[NR], NR }'
}
summary "first paint [ms]" 1
summary "VmRSS after it [KiB]" 2
