#!/usr/bin/env bash
# Builds the release build (in build-release/, without tests and benchmarks) and writes the
# Debian package dist/qvr62471_<version>_<arch>.deb. Installs missing Debian packages first, as
# run.sh and test.sh do.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
build=${BUILD_DIR:-$root/build-release}
BUILD_DIR=$build BUILD_TYPE=Release QVR_CMAKE_ARGS="-DQVR_BUILD_TESTS=OFF -DQVR_BUILD_BENCH=OFF" \
    "$root/scripts/setup.sh"
rm -rf "$build/cpack"
(cd "$build" && cpack -G DEB -B "$build/cpack" >/dev/null)
mkdir -p "$root/dist"
for deb in "$build"/cpack/*.deb; do
    cp "$deb" "$root/dist/"
    echo "$root/dist/$(basename "$deb")"
done
