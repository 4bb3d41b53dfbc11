#!/usr/bin/env bash
# A benchmark, not a test: installs the demo package ROUNDS times (default 5), each in a fresh
# Wine prefix on a virtual display, with tools/demo/DemoDriver answering every window at once,
# and prints the median of each time the driver measured: from install.exe's start to its first
# window (the licence), to the wizard, to the Final page, and the installation itself (from the
# confirmation to the Final page). Run tools/demo.sh once first (it builds the demo).
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
build=${BUILD64:-$top/build/x86_64}
demo=$top/build/demo
rounds=${ROUNDS:-5}
source "$top/tools/bench.sh"
trap bench_stop EXIT
mkdir -p "$demo"
results=$(mktemp)
for round in $(seq "$rounds"); do
    unset DISPLAY
    bench_start "$demo/bench-prefix"
    rm -f "$demo/bench.txt"
    mkdir -p "$demo/bench-shots"
    wine explorer /desktop=KestrumBench,1024x768 "$build/tools/demo/bin/DemoDriver.exe" \
        "$demo/package/install.exe" "$demo/bench-shots" "$demo/bench.txt" --timing \
        </dev/null >/dev/null 2>&1 || true
    if ! grep -q '^end ok' "$demo/bench.txt"; then
        echo "bench: round $round failed:" >&2
        cat "$demo/bench.txt" >&2
        exit 1
    fi
    grep '^time ' "$demo/bench.txt" >> "$results"
    bench_stop
done
rm -rf "$demo/bench-prefix" "$demo/bench-shots"
for what in "to first window" "to wizard" "to final page" "of installation"; do
    grep "^time $what " "$results" | LC_ALL=C awk '{print $NF}' | LC_ALL=C sort -n |
        LC_ALL=C awk -v what="$what" '{v[NR]=$1} END {m = NR % 2 ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2;
            printf "time %s: median %.3f s of %d (min %.3f, max %.3f)\n", what, m, NR, v[1], v[NR]}'
done
rm -f "$results"
