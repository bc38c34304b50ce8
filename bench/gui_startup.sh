#!/usr/bin/env bash
# Start-up of the configurator window, offscreen, over several fresh processes:
#   first start  (empty configuration folder): main() to the terms dialog's first paint;
#   normal start (terms accepted before):      main() to the main window's first paint;
# each with the resident memory (VmRSS) at that paint.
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

summary() {  # file, name, column: min, median, max over the runs
    sed -E 's/startup_ms=([0-9.]+) rss_kib=([0-9]+)/\1 \2/' "$1" | awk -v c="$3" '{print $c}' |
        sort -n | awk -v name="$2" '{v[NR]=$1} END {
            m = (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2
            printf "%-34s min %9.1f  median %9.1f  max %9.1f  (%d runs)\n", name, v[1], m, v[NR], NR }'
}

for kind in first normal; do
    : >"$work/$kind"
    for _ in $(seq "$runs"); do
        # A probe that hangs is stopped: the benchmark always ends.
        if ! timeout 60 "$probe" "$kind" 2>"$work/err" | grep '^startup_ms=' >>"$work/$kind"; then
            echo "$kind start: the probe failed: $(tail -n 1 "$work/err")" >&2
        fi
    done
done
[ -s "$work/first" ] && summary "$work/first" "first start, terms dialog [ms]" 1 &&
    summary "$work/first" "first start, VmRSS [KiB]" 2
[ -s "$work/normal" ] && summary "$work/normal" "normal start, main window [ms]" 1 &&
    summary "$work/normal" "normal start, VmRSS [KiB]" 2
[ -s "$work/first" ] && [ -s "$work/normal" ]
