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
        local n=99
        while [ -e /tmp/.X11-unix/X$n ] || [ -e /tmp/.X$n-lock ]; do n=$((n + 1)); done
        Xvfb ":$n" -screen 0 1024x768x24 -nolisten tcp </dev/null >/dev/null 2>&1 &
        bench_xvfb_pid=$!
        export DISPLAY=":$n"
        for _ in $(seq 50); do [ -e /tmp/.X11-unix/X$n ] && break; sleep 0.1; done
    fi
    rm -rf "$WINEPREFIX"
    wineboot -i </dev/null >/dev/null 2>&1
    wineserver -w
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
