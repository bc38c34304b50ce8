#!/usr/bin/env bash
# Packs an already built build folder into its .deb (CPack) and checks the package without
# installing it: the file list, the extracted programs, lintian, the desktop entry, the AppStream
# metainfo and whether apt could resolve its dependencies. Usage: scripts/check_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
arch=$(dpkg --print-architecture)
deb=$build/cpack/qvr62471_${version}_${arch}.deb
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "check_package: $*" >&2
    failures=$((failures + 1))
}

rm -rf "$build/cpack"
(cd "$build" && cpack -G DEB -B "$build/cpack" >"$tmp/cpack.log" 2>&1) || {
    cat "$tmp/cpack.log" >&2
    echo "check_package: cpack failed" >&2
    exit 1
}
[ -f "$deb" ] || { ls "$build/cpack" >&2; echo "check_package: no $deb" >&2; exit 1; }
echo "check_package: $deb"

# What the package must hold.
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$tmp/files"
for path in /usr/bin/qvr62471-cli /usr/bin/qvr62471-configurator \
    /usr/share/qvr62471/images/korvane.ico /usr/share/qvr62471/images/korvane_short.png \
    /usr/share/qvr62471/images/logo_col_resize.png \
    /usr/share/applications/qvr62471-configurator.desktop \
    /usr/share/icons/hicolor/48x48/apps/qvr62471-configurator.png \
    /usr/share/icons/hicolor/256x256/apps/qvr62471-configurator.png \
    /usr/share/metainfo/example.korvane.qvr62471.configurator.metainfo.xml \
    /usr/lib/udev/rules.d/60-qvr62471.rules \
    /usr/share/man/man1/qvr62471-cli.1.gz /usr/share/man/man1/qvr62471-configurator.1.gz \
    /usr/share/bash-completion/completions/qvr62471-cli \
    /usr/share/doc/qvr62471/copyright /usr/share/doc/qvr62471/changelog.gz; do
    grep -qx "$path" "$tmp/files" || fail "the package lacks $path"
done
grep -q '^Depends:.*libqt6widgets6' <(dpkg-deb -f "$deb") || fail "no dependencies computed"

# The extracted programs run from the package's own layout, with nothing from the build.
root=$tmp/root
dpkg-deb -x "$deb" "$root"
run() { env -u LD_LIBRARY_PATH -u QT_PLUGIN_PATH -u DISPLAY -u WAYLAND_DISPLAY "$@"; }
for program in qvr62471-cli qvr62471-configurator; do
    out=$(run "$root/usr/bin/$program" --version 2>&1) || fail "$program --version failed: $out"
    [[ $out == *"$version"* ]] || fail "$program --version printed '$out', not $version"
    readelf -d "$root/usr/bin/$program" | grep -qiE 'rpath|runpath' && fail "$program has an RPATH"
    file "$root/usr/bin/$program" | grep -q 'not stripped' && fail "$program is not stripped"
done
# Only `plot` loads the drawing libraries, through its own program.
grep -qx /usr/lib/qvr62471/qvr62471-plot "$tmp/files" || fail "the package lacks the plot program"
if ldd "$root/usr/bin/qvr62471-cli" | grep -E 'libQt6'; then
    fail "qvr62471-cli links Qt: only its serial side and the plot program may"
fi
# Qt comes with the serial side, loaded from the package's own folder when a port is wanted.
grep -qx /usr/lib/qvr62471/serial/libqvr62471-serial.so "$tmp/files" || fail "the package lacks the serial side"
out=$(run "$root/usr/bin/qvr62471-cli" ports --all --json 2>&1) || fail "ports failed: $out"
[[ $out == *'"ports"'* ]] || fail "ports printed '$out'"
out=$(run "$root/usr/bin/qvr62471-cli" dump --port ttyQVR62471-none 2>&1) && fail "dump of no port succeeded"
[[ $out == *"No such port"* ]] || fail "a port that is not there gave '$out'"
run "$root/usr/bin/qvr62471-cli" plot "$(dirname "$0")/../tests/data/two_runs_data.csv" \
    --output "$tmp/plot.png" >"$tmp/plot.out" 2>&1 || { cat "$tmp/plot.out" >&2; fail "plot failed"; }
[ -s "$tmp/plot.png" ] || fail "plot wrote no picture"
run "$root/usr/bin/qvr62471-cli" defaults >"$tmp/defaults.yaml" || fail "defaults failed"
image=$(run "$root/usr/bin/qvr62471-cli" image "$tmp/defaults.yaml") || fail "image failed"
count=$(tr ',' '\n' <<<"$image" | grep -c '0x[0-9A-F][0-9A-F]' || true)
[ "$count" = 48 ] || fail "image of the defaults gave $count values: $image"

# The Python module, from the package's own folder, with Debian's python3.
module_dir=$root/usr/lib/python3/dist-packages
if grep -q '^QVR_BUILD_PYTHON:BOOL=ON' "$build/CMakeCache.txt"; then
    ls "$module_dir"/qvr62471.cpython-*.so >/dev/null 2>&1 || fail "the package lacks the Python module"
    grep -qx /usr/lib/python3/dist-packages/qvr62471.pyi "$tmp/files" || fail "the package lacks the module's stubs"
    out=$(cd "$tmp" && run env PYTHONPATH="$module_dir" /usr/bin/python3 -c \
        'import qvr62471; print(len(qvr62471.image(qvr62471.defaults())))' 2>&1) ||
        fail "import qvr62471 failed: $out"
    [ "$out" = 48 ] || fail "the Python module's image of the defaults gave '$out' values"
    grep -q '^Depends:.*python3-numpy' <(dpkg-deb -f "$deb") || fail "no dependency on python3-numpy"
fi

# Debian's own checks, pedantic ones included. Any tag at all is a failure: the informational
# tags we keep are explained in the package's lintian overrides.
lintian --pedantic --display-info --fail-on error,warning,info,pedantic --tag-display-limit 0 \
    "$deb" >"$tmp/lintian" 2>&1 || {
    cat "$tmp/lintian" >&2
    fail "lintian reports tags"
}
grep -v '^running with root privileges' "$tmp/lintian" | sed 's/^/lintian: /' || true
desktop-file-validate "$root/usr/share/applications/qvr62471-configurator.desktop" ||
    fail "desktop-file-validate"
appstreamcli validate --no-net \
    "$root/usr/share/metainfo/example.korvane.qvr62471.configurator.metainfo.xml" >"$tmp/as" 2>&1 || {
    cat "$tmp/as" >&2
    fail "appstreamcli validate"
}
grep -q "release version=\"$version\"" \
    "$root/usr/share/metainfo/example.korvane.qvr62471.configurator.metainfo.xml" ||
    fail "the metainfo's releases do not name $version"
apt-get install --simulate -qq "$deb" >"$tmp/apt" 2>&1 || {
    cat "$tmp/apt" >&2
    fail "apt-get cannot resolve the package's dependencies"
}

if [ "$failures" -gt 0 ]; then
    echo "check_package: $failures problem(s)" >&2
    exit 1
fi
echo "check_package: all checks passed"
