#!/usr/bin/env bash
# Installs what is missing, builds, and runs every check, one step after the other; the first
# step that fails ends the run with its status.
#   1. the GCC build and every suite, including the replay of the fuzz corpus, then the Python
#      module's pytest suite against that build
#   2. the Clang build with AddressSanitizer and UndefinedBehaviorSanitizer, and every suite again
#   3. a short fuzzing run of every fuzz target (FUZZ_SECONDS each, 30 by default, two at a
#      time; longer runs: scripts/fuzz.sh)
#   4. the Debian package of the first build, checked without installing it
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
export QT_QPA_PLATFORM=offscreen
source "$root/scripts/sanitizer_env.sh"

step() {
    echo "=== $1"
    shift
    local start=$SECONDS
    "$@"
    echo "=== done in $((SECONDS - start)) s"
}

# A build that prints a compiler warning fails: the code builds warning-free, and a new warning
# is dealt with where it appears (a known false positive is silenced at its spot, with the reason).
without_warnings() {
    local log
    log=$(mktemp)
    "$@" 2>&1 | tee "$log"
    if grep -q 'warning:' "$log"; then
        rm -f "$log"
        echo "the build printed compiler warnings (above)" >&2
        return 1
    fi
    rm -f "$log"
}

# Many suites wait on the programs they start: twice as many at once as there are cores keeps the
# cores busy (the window's suites do not wait, and run one per core).
jobs=$(($(nproc) * 2))
step "Build" without_warnings "$root/scripts/setup.sh"
step "Tests" ctest --test-dir "${BUILD_DIR:-$root/build}" --output-on-failure -j "$jobs" -LE '^python$'
step "Python module tests (pytest)" ctest --test-dir "${BUILD_DIR:-$root/build}" --output-on-failure -L '^python$'
step "Sanitizer build (Clang, ASan, UBSan)" without_warnings "$root/scripts/build_sanitized.sh"
step "Sanitizer tests" ctest --test-dir "${SAN_BUILD_DIR:-$root/build-san}" --output-on-failure -j "$jobs" -LE '^gui$'
# The window's suites keep every address and behaviour check; only the leak check is off there:
# Qt's event dispatch keeps small allocations (event points, a string of the failure handler's
# test) until exit that no frame of ours owns.
step "Sanitizer tests (window)" env ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" \
    ctest --test-dir "${SAN_BUILD_DIR:-$root/build-san}" --output-on-failure -j "$(nproc)" -L '^gui$'
step "Fuzzing" "$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-30}"
step "Package" "$root/scripts/check_package.sh" "${BUILD_DIR:-$root/build}"
