#!/usr/bin/env bash
# Sets up the machine, builds both targets (x86_64 and i686) and runs every test under Wine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

bash "$top/tools/setup.sh"

build64=${BUILD64:-$top/build/x86_64}
build32=${BUILD32:-$top/build/i686}
cmake -S "$top" -B "$build64" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-x86_64.cmake" >/dev/null
cmake --build "$build64" -j "$jobs"
# The 32-bit build only has to compile: this machine runs no 32-bit code.
cmake -S "$top" -B "$build32" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-i686.cmake" >/dev/null
cmake --build "$build32" -j "$jobs"

source "$top/tools/bench.sh"
trap bench_stop EXIT
bench_start "$build64/wineprefix"
cd "$build64"
status=0
ctest --output-on-failure -j "$jobs" --timeout 300 "$@" </dev/null || status=$?
if [ "$status" -ne 0 ] && [ -s Testing/Temporary/LastTestsFailed.log ]; then
    # What each failed test said, once more at the end, where a short tail of the log still shows it.
    echo "==== failed tests: what they said ===="
    awk -F: 'NR == FNR { failed[$2] = 1; next }
        /^[0-9]+\/[0-9]+ Testing: / { name = $0; sub(/^[0-9]+\/[0-9]+ Testing: /, "", name); keep = 0; n = 0; said = "" }
        /^Output:$/ { keep = name in failed; next }
        /^<end of output>$/ { keep = 0; next }
        /^Test (Passed|Failed)/ && said != "" { if ($0 !~ /Passed/) printf "---- %s\n%s", name, said; said = "" }
        keep && !/^[0-9a-f]+:(err|fixme|warn):/ && !/^-+$/ && n++ < 60 { said = said $0 "\n" }' \
        Testing/Temporary/LastTestsFailed.log Testing/Temporary/LastTest.log
fi
exit "$status"
