#!/usr/bin/env bash
# Start-up of the configurator window, offscreen, over several fresh processes:
#   first start  (empty configuration folder): main() to the terms dialog's first paint;
#   normal start (terms accepted before):      main() to the main window's first paint;
# each with the resident memory (VmRSS) at that paint; and side by side, the baseline: an empty
# QMainWindow in a program linking the same Qt libraries (qvr_gui_startup_bare_probe), main() to
# its first paint. The goal: the normal start's median within 1.5 times the baseline's.
# QT_QPA_PLATFORM picks the platform (default offscreen; xcb under a real or virtual X server).
# Usage: bench/gui_startup.sh [RUNS]   (BUILD_DIR picks the build, default build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build}
runs=${1:-10}
probe=$build/qvr_gui_startup_probe
bare=$build/qvr_gui_startup_bare_probe
for p in "$probe" "$bare"; do
    [ -x "$p" ] || { echo "build the target $(basename "$p") first ($p)" >&2; exit 1; }
done
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

summary() {  # file, name, column: min, median, max over the runs
    sed -E 's/startup_ms=([0-9.]+) rss_kib=([0-9]+)/\1 \2/' "$1" | awk -v c="$3" '{print $c}' |
        sort -n | awk -v name="$2" '{v[NR]=$1} END {
            m = (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2
            printf "%-34s min %9.1f  median %9.1f  max %9.1f  (%d runs)\n", name, v[1], m, v[NR], NR }'
}

# The runs of each kind alternate, so a busy moment of the machine weighs on all of them alike.
for kind in first normal bare; do : >"$work/$kind"; done
for _ in $(seq "$runs"); do
    for kind in first normal bare; do
        run=("$probe" "$kind")
        [ "$kind" = bare ] && run=("$bare")
        # A probe that hangs is stopped: the benchmark always ends.
        if ! timeout 60 "${run[@]}" 2>"$work/err" | grep '^startup_ms=' >>"$work/$kind"; then
            echo "$kind start: the probe failed: $(tail -n 1 "$work/err")" >&2
        fi
    done
done
[ -s "$work/first" ] && summary "$work/first" "first start, terms dialog [ms]" 1 &&
    summary "$work/first" "first start, VmRSS [KiB]" 2
[ -s "$work/normal" ] && summary "$work/normal" "normal start, main window [ms]" 1 &&
    summary "$work/normal" "normal start, VmRSS [KiB]" 2
[ -s "$work/bare" ] && summary "$work/bare" "bare window, same libraries [ms]" 1 &&
    summary "$work/bare" "bare window, VmRSS [KiB]" 2
median() { sed -E 's/startup_ms=([0-9.]+).*/\1/' "$1" | sort -n | awk '{v[NR]=$1} END {
    print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2 }'; }
if [ -s "$work/normal" ] && [ -s "$work/bare" ]; then
    awk -v n="$(median "$work/normal")" -v b="$(median "$work/bare")" 'BEGIN {
        printf "normal start / bare window (medians): %.2f (goal: at most 1.50)\n", n / b }'
fi
[ -s "$work/first" ] && [ -s "$work/normal" ] && [ -s "$work/bare" ]
