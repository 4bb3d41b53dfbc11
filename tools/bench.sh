# Test bench: a Wine session with a fresh prefix and an X display. Sourced by the test and demo scripts.
# bench_start PREFIX starts it; bench_stop ends what bench_start started.

export LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml=;winemenubuilder.exe=d"
export WINEARCH=win64

bench_xvfb_pid=
bench_start() {
    export WINEPREFIX=$1
    if [ -z "${DISPLAY:-}" ]; then
        # Xvfb picks a free display itself and names it once it listens: two benches starting at
        # the same time never share one.
        local named
        named=$(mktemp)
        Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$named" </dev/null >/dev/null 2>&1 &
        bench_xvfb_pid=$!
        local waited=0
        until [ -s "$named" ]; do
            kill -0 "$bench_xvfb_pid" 2>/dev/null || { echo "Xvfb did not start" >&2; return 1; }
            [ $waited -ge 600 ] && { echo "Xvfb named no display" >&2; return 1; }
            sleep 0.1
            waited=$((waited + 1))
        done
        export DISPLAY=":$(head -n1 "$named" | tr -d '[:space:]')"
        rm -f "$named"
    fi
    rm -rf "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
    # The title-bar buttons' symbol font (Debian's fonts-wine): this Wine finds it only in the
    # prefix's own font folder, and without it the buttons show the letters "r", "0" and "1".
    if [ -f /usr/share/wine/fonts/marlett.ttf ]; then
        cp /usr/share/wine/fonts/marlett.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    fi
    # A persistent server, and Wine's services started once with no pipe of ours attached.
    wineserver -p
    wine wineboot </dev/null >/dev/null 2>&1
}

bench_stop() {
    [ -n "${WINEPREFIX:-}" ] && wineserver -k 2>/dev/null || true
    if [ -n "$bench_xvfb_pid" ]; then
        kill "$bench_xvfb_pid" 2>/dev/null || true
        bench_xvfb_pid=
    fi
}
