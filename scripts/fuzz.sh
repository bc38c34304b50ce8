#!/usr/bin/env bash
# Fuzzes every target of fuzz/ (or those named) for SECONDS each, two at a time, from its corpus
# in fuzz/corpus/<name>/. New inputs go to a scratch folder, not into the repository; a crash,
# a sanitizer report, a time-out or runaway memory fails the run and leaves the input in
# <build>/fuzz-artifacts/ (replay it with <build>/fuzz/fuzz_<name> FILE).
#   scripts/fuzz.sh [SECONDS] [NAME...]      needs scripts/build_sanitized.sh first
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${SAN_BUILD_DIR:-$root/build-san}
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(yaml decode raw_registers bridge_replies data_log)
jobs_at_once=${FUZZ_JOBS:-2}
# shellcheck source=scripts/sanitizer_env.sh
source "$root/scripts/sanitizer_env.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=$build_dir/fuzz-artifacts
mkdir -p "$artifacts"

fuzz_one() {
    local name=$1
    mkdir -p "$work/$name"
    # -timeout: one input taking seconds is a hang; -rss_limit_mb: runaway memory is a fault.
    if "$build_dir/fuzz/fuzz_$name" "$work/$name" "$root/fuzz/corpus/$name" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$name-" >"$work/$name.log" 2>&1; then
        echo "fuzz_$name: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name.log" |
            grep -o '[0-9]*$') inputs in ${seconds} s, no fault"
    else
        echo "fuzz_$name FAILED; the end of its log:"
        tail -n 60 "$work/$name.log"
        touch "$work/$name.failed"
    fi
}

for name in "${targets[@]}"; do
    [ -x "$build_dir/fuzz/fuzz_$name" ] || { echo "no fuzz target fuzz_$name in $build_dir/fuzz"; exit 1; }
    while [ "$(jobs -rp | wc -l)" -ge "$jobs_at_once" ]; do wait -n || true; done
    fuzz_one "$name" &
done
wait
! compgen -G "$work/*.failed" >/dev/null
