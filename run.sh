#!/usr/bin/env bash
# Installs what is missing, builds, and starts the configurator with the simulated kit in the
# port list, so the tool can be tried without hardware. Further arguments are passed on.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/setup.sh"
build=${BUILD_DIR:-$root/build}
if [ -x "$build/qvr62471-configurator" ]; then
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "$(uname)" = Linux ]; then
        echo "No display found: the window cannot open here. Try the command line: $build/qvr62471-cli --help"
        exit 1
    fi
    exec "$build/qvr62471-configurator" --simulate "$@"
fi
exec "$build/qvr62471-cli" "${@:---help}"
