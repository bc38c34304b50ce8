#!/usr/bin/env bash
# Configures and builds the Clang build of the suites with AddressSanitizer and
# UndefinedBehaviorSanitizer, its libraries also instrumented for libFuzzer, so that the same
# folder holds the fuzz targets (fuzz/). No benchmarks there. SAN_BUILD_DIR names the folder
# (build-san by default). Run the suites with: ctest --test-dir build-san (after sourcing
# scripts/sanitizer_env.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${SAN_BUILD_DIR:-$root/build-san}
# shellcheck source=scripts/sanitizer_env.sh
source "$root/scripts/sanitizer_env.sh"

# shellcheck source=scripts/ccache_launcher.sh
source "$root/scripts/ccache_launcher.sh"
# -O1 and line tables only: about half the build time of -O2 -g, with file and line in reports.
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
    -DQVR_LIBRARY_UNITY_BATCH=8 \
    -DQVR_SANITIZE=ON -DQVR_FUZZ=ON -DQVR_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
