#!/usr/bin/env bash
# The demo: sets the machine up (tools/setup.sh), builds what the demo needs, makes the demo
# package with the package builder and installs it under Wine. With a working X display the
# installer opens there and you click through it; without one it runs on a virtual display
# (Xvfb), where our driver (tools/demo/DemoDriver) walks the wizard to its last page and saves a
# picture of each page in build/demo/screenshots/. The Wine prefix stays in build/demo/wineprefix.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD64:-$top/build/x86_64}
demo=$top/build/demo
trap 'echo "demo: failed at line $LINENO of tools/demo.sh" >&2' ERR

bash "$top/tools/setup.sh"

cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-x86_64.cmake" \
    -DKESTRUM_DEMO_DIR="$demo" >/dev/null
cmake --build "$build" -j "$(nproc)" --target demo_app demo_driver install_exe Kestrum unrar \
    packbuilder_exe demo_pack demo_ocx demo_tlb demo_prepare demo_plugin demo_shared >/dev/null

# A person's display when it answers; otherwise the bench starts a virtual one.
interactive=
if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
    interactive=1
else
    unset DISPLAY
fi

source "$top/tools/bench.sh"
trap bench_stop EXIT
mkdir -p "$demo"
bench_start "$demo/wineprefix"
cmake --build "$build" --target demo_package >/dev/null

package=$demo/package
if [ -n "$interactive" ]; then
    echo "demo: the installer is open on your display ($DISPLAY); click through it"
    (cd "$package" && wine install.exe </dev/null >/dev/null 2>&1) || true
    shots="none (the wizard ran on your display)"
else
    rm -rf "$demo/screenshots" "$demo/driver.txt"
    mkdir -p "$demo/screenshots"
    # Inside a Wine desktop of its own, so the windows get their frames without a window manager.
    wine explorer /desktop=KestrumDemo,1024x768 "$build/tools/demo/bin/DemoDriver.exe" \
        "$package/install.exe" "$demo/screenshots" "$demo/driver.txt" </dev/null >/dev/null 2>&1 &
    driver=$!
    for _ in $(seq 600); do
        [ -s "$demo/driver.txt" ] && grep -q '^end' "$demo/driver.txt" && break
        kill -0 "$driver" 2>/dev/null || break
        sleep 0.5
    done
    if ! grep -q '^end ok' "$demo/driver.txt" 2>/dev/null; then
        echo "demo: the driver did not reach the last page:" >&2
        cat "$demo/driver.txt" >&2 2>/dev/null || true
        exit 1
    fi
    shots="build/demo/screenshots/ ($(ls "$demo/screenshots" | wc -l) pictures)"
fi

target="$WINEPREFIX/drive_c/Program Files/Kestrum Demo"
if [ ! -f "$target/KestrumDemo.exe" ]; then
    echo "demo: nothing was installed (the wizard was left before its end)"
    exit 1
fi
files=$(cd "$target" && find . -type f | sed 's|^\./||' | sort | paste -sd, - | sed 's/,/, /g')
also=
[ -f "$WINEPREFIX/drive_c/windows/system32/KestrumDemoShared.dll" ] &&
    also="$also, the shared library KestrumDemoShared.dll into C:\\windows\\system32"
links=$(find "$WINEPREFIX/drive_c/users" -path '*/Programs/Демонстрация Kestrum/*.lnk' 2>/dev/null |
    sed 's|.*/||' | sort | paste -sd, - | sed 's/,/, /g')
[ -n "$links" ] && also="$also, shortcuts $links into the Start menu's Programs\\Демонстрация Kestrum"
wine reg query 'HKCU\Software\Kestrum\Demo' </dev/null >/dev/null 2>&1 &&
    also="$also, registry values into HKEY_CURRENT_USER\\Software\\Kestrum\\Demo"
echo "demo: installed $files into C:\\Program Files\\Kestrum Demo$also (Wine prefix build/demo/wineprefix); screenshots: $shots; remove it with: WINEPREFIX=$demo/wineprefix wine uninstaller"
