#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures and builds.
# Used by run.sh, test.sh and package.sh; BUILD_DIR, BUILD_TYPE and QVR_CMAKE_ARGS (further
# configure options) may be set by the caller.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build_dir=${BUILD_DIR:-$root/build}
build_type=${BUILD_TYPE:-RelWithDebInfo}

packages=(build-essential cmake ninja-build pkg-config ccache lld
          clang libclang-rt-14-dev
          qt6-base-dev qt6-serialport-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev libgl-dev
          libyaml-cpp-dev libssl-dev libcli11-dev nlohmann-json3-dev
          libgtest-dev libgmock-dev libbenchmark-dev
          pybind11-dev python3-dev python3-numpy python3-pytest
          dpkg-dev file lintian desktop-file-utils appstream shellcheck)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing missing packages: ${missing[*]}"
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    export DEBIAN_FRONTEND=noninteractive
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# shellcheck source=scripts/ccache_launcher.sh
source "$root/scripts/ccache_launcher.sh"
read -ra extra <<<"${QVR_CMAKE_ARGS:-}"
# Line tables and function names only (-g1): a third off the compile time of the test files,
# which spend it generating code and its debug information, with file and line still in every
# backtrace. BUILD_TYPE=Debug gives full debug information.
flags=()
[ "$build_type" = RelWithDebInfo ] && flags=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG")
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" "${flags[@]}" \
    "${launcher[@]}" "${extra[@]}" >/dev/null
cmake --build "$build_dir" -j "$(nproc)"
