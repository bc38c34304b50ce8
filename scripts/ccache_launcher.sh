# shellcheck shell=bash disable=SC2034
# Sourced by the build scripts: sets `launcher` to the CMake option that compiles through ccache,
# when it is installed. Paths are taken relative to this checkout and the build folder's own
# path is left out of the key, so that a fresh clone anywhere on the machine is served by the
# cache that an earlier build filled.
launcher=()
if command -v ccache >/dev/null; then
    launcher=("-DCMAKE_CXX_COMPILER_LAUNCHER=env;CCACHE_BASEDIR=$root;CCACHE_NOHASHDIR=true;ccache")
fi
