#!/usr/bin/env bash
# Start-up of the configurator window, over several fresh processes:
#   first start  (empty configuration folder): to the terms dialog's first paint;
#   normal start (terms accepted before):      to the main window's first paint;
# each timed from main() and from the exec (the loading of the libraries included), with the
# resident memory (VmRSS) at that paint; and side by side, the baseline: an empty QMainWindow in
# a program linking the same Qt libraries (qvr_gui_startup_bare_probe), timed the same way.
# The goal: under an X server, the normal start's median from the exec (the first map, as the
# user waits for it) within 1.5 times the baseline's.
# QT_QPA_PLATFORM picks the platform: by default xcb when DISPLAY names an X server (real or
# Xvfb), where the window is mapped as the user sees it; offscreen otherwise.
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
if [ -z "${QT_QPA_PLATFORM:-}" ]; then
    QT_QPA_PLATFORM=offscreen
    [ -n "${DISPLAY:-}" ] && QT_QPA_PLATFORM=xcb
fi
export QT_QPA_PLATFORM
echo "platform: $QT_QPA_PLATFORM, $runs runs of each kind"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

summary() {  # file, name, column: min, median, max over the runs
    awk -v c="$3" '{print $c}' "$1" | sort -n | awk -v name="$2" '{v[NR]=$1} END {
        m = (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2
        printf "%-40s min %9.1f  median %9.1f  max %9.1f  (%d runs)\n", name, v[1], m, v[NR], NR }'
}
median() {  # file, column
    awk -v c="$2" '{print $c}' "$1" | sort -n | awk '{v[NR]=$1} END {
        print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2 }'
}

# Each run gives one line: ms from main() to the paint, VmRSS then, ms from the exec to the
# paint (the libraries' loading included, as the user waits for it). The runs of each kind
# alternate, so a busy moment of the machine weighs on all of them alike.
for kind in first normal bare; do : >"$work/$kind"; done
for _ in $(seq "$runs"); do
    for kind in first normal bare; do
        run=("$probe" "$kind")
        [ "$kind" = bare ] && run=("$bare")
        exec_us=${EPOCHREALTIME/./}
        # A probe that hangs is stopped: the benchmark always ends.
        if ! line=$(timeout 60 "${run[@]}" 2>"$work/err" | grep '^startup_ms='); then
            echo "$kind start: the probe failed: $(tail -n 1 "$work/err")" >&2
            continue
        fi
        sed -E 's/startup_ms=([0-9.]+) rss_kib=([0-9]+) paint_epoch_us=([0-9]+)/\1 \2 \3/' \
            <<<"$line" | awk -v e="$exec_us" '{printf "%s %s %.1f\n", $1, $2, ($3 - e) / 1000}' \
            >>"$work/$kind"
    done
done
names=([1]="main() to paint [ms]" [2]="VmRSS at paint [KiB]" [3]="exec to paint [ms]")
for column in 1 3 2; do
    [ -s "$work/first" ] && summary "$work/first" "first start, terms, ${names[$column]}" $column
    [ -s "$work/normal" ] && summary "$work/normal" "normal start, ${names[$column]}" $column
    [ -s "$work/bare" ] && summary "$work/bare" "bare window, ${names[$column]}" $column
done
if [ -s "$work/normal" ] && [ -s "$work/bare" ]; then
    ratio() { awk -v n="$(median "$work/normal" "$1")" -v b="$(median "$work/bare" "$1")" \
        'BEGIN { printf "%.2f", n / b }'; }
    echo "normal start / bare window, exec to paint (medians): $(ratio 3)" \
        "(goal: at most 1.50 under an X server: the wait the user sees)"
    echo "normal start / bare window, main() to paint (medians): $(ratio 1)" \
        "(the program's own start-up work, without the libraries' loading)"
fi
[ -s "$work/first" ] && [ -s "$work/normal" ] && [ -s "$work/bare" ]
