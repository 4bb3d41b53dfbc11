#!/usr/bin/env bash
# Speed benchmark of the installer's unpacking: the installer's own UnpackAllFiles (in the driver
# tools/perf/PerfUnpack.cpp) against a plain file-by-file copy of the same tree. Whole processes
# under Wine, timed with the shell's clock, in alternating rounds; the figure is the ratio of the
# medians. The last line is "unpack: R x plain copy (...)" for 2,000 files of 200 MB in three
# encrypted volumes. A benchmark, not a test: ctest and .ci/run do not run it.
# PERF_ROUNDS (default 3): rounds per package.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
rounds=${PERF_ROUNDS:-3}
# The 20,000-file package takes no further round once its unpacking has taken this long in all:
# at the installer's current look-up speed a single round takes minutes.
large_budget=${PERF_LARGE_BUDGET:-150}

bash "$top/tools/setup.sh"

build64=${BUILD64:-$top/build/x86_64}
cmake -S "$top" -B "$build64" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-x86_64.cmake" >/dev/null
cmake --build "$build64" -j "$jobs" --target perf_tree perf_copy perf_unpack packbuilder_exe \
    >/dev/null
tree_exe=$build64/tools/perf/perf_tree.exe
copy_exe=$build64/tools/perf/perf_copy.exe
unpack_exe=$build64/tools/perf/perf_unpack.exe
packbuilder_exe=$build64/tools/PackBuilder/PackBuilder.exe

scratch=$top/build/perf
source "$top/tools/bench.sh"
finish() {
    bench_stop
    rm -rf "$scratch"
}
trap finish EXIT
rm -rf "$scratch"
mkdir -p "$scratch"
bench_start "$build64/perfprefix"

fail() {
    echo "perf: $*" >&2
    exit 1
}

# A Linux path as Wine's drive Z: sees it.
winpath() {
    local p=${1//\//\\}
    printf 'Z:%s' "$p"
}

now() { date +%s.%N; }
elapsed() { LC_ALL=C awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { printf '%s\n' "$@" | LC_ALL=C sort -g | LC_ALL=C awk '{ v[NR] = $1 } END {
    if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The number of files and of bytes below a folder.
tree_size() {
    find "$1" -type f -printf '%s\n' | LC_ALL=C awk '{ n++; b += $1 } END { printf "%d %d", n, b }'
}

# make_package NAME FILES BYTES: $scratch/NAME/src (Install.Ini and files\), its package in
# $scratch/NAME/pkg with three data volumes; the script installs into $scratch/NAME/dest.
make_package() {
    local dir=$scratch/$1 files=$2 bytes=$3
    mkdir -p "$dir"
    wine "$tree_exe" "$(winpath "$dir/src")" "$(winpath "$dir/dest")" "$files" "$bytes" \
        </dev/null >"$dir/tree.log" 2>&1 || fail "perf_tree: $(cat "$dir/tree.log")"
    [ "$(tree_size "$dir/src/files")" = "$files $bytes" ] ||
        fail "$1: the source tree has $(tree_size "$dir/src/files") (files bytes), not $files $bytes"
    # A volume a little over a third of the data: three volumes.
    wine "$packbuilder_exe" "$(winpath "$dir/src")" "$(winpath "$dir/pkg")" \
        --volume-size $((bytes / 3 + bytes / 50)) </dev/null >"$dir/pack.log" 2>&1 ||
        fail "PackBuilder: $(cat "$dir/pack.log")"
    local volumes
    volumes=$(find "$dir/pkg" -name 'data.[0-9]*' | wc -l)
    [ "$volumes" -eq 3 ] || fail "$1: $volumes data volumes, not 3"
    echo "package $1: $files files, $bytes bytes, $volumes volumes"
}

# run_unpack NAME: one run of the driver into an empty destination; prints its time in seconds.
# The driver's output is kept in $scratch/NAME/unpack.log.
run_unpack() {
    local dir=$scratch/$1 t0 t1
    rm -rf "$dir/dest"
    t0=$(now)
    wine "$unpack_exe" "$(winpath "$dir/pkg")" --memory </dev/null >"$dir/unpack.log" 2>&1 ||
        fail "$1: perf_unpack failed: $(cat "$dir/unpack.log")"
    t1=$(now)
    elapsed "$t0" "$t1"
}

run_copy() {
    local dir=$scratch/$1 t0 t1
    rm -rf "$dir/dest"
    t0=$(now)
    wine "$copy_exe" "$(winpath "$dir/src/files")" "$(winpath "$dir/dest")" </dev/null \
        >"$dir/copy.log" 2>&1 || fail "$1: perf_copy failed: $(cat "$dir/copy.log")"
    t1=$(now)
    elapsed "$t0" "$t1"
}

# check_dest NAME WHAT: the destination holds exactly the source tree, every file and byte.
check_dest() {
    local dir=$scratch/$1 expected got
    expected=$(tree_size "$dir/src/files")
    got=$(tree_size "$dir/dest")
    [ "$got" = "$expected" ] ||
        fail "$1: $2 left $got (files bytes) in the destination, not $expected"
    diff -rq "$dir/src/files" "$dir/dest" >/dev/null ||
        fail "$1: $2 left files that differ from the source"
}

# The driver's peak working set, and its page-file use at the end (under Wine the "peak" page-file
# figure is the process's private memory at the moment it asks).
peak_memory() { LC_ALL=C awk '/^peak working set:/ { print $4 }' "$scratch/$1/unpack.log"; }
pagefile_use() { LC_ALL=C awk '/^peak page-file use:/ { print $4 }' "$scratch/$1/unpack.log"; }

# measure NAME BUDGET: alternating rounds; sets unpack_median, copy_median, rounds_done.
# After the first round the budget (seconds of unpacking, 0: none) may end the rounds early.
measure() {
    local name=$1 budget=$2 r tu tc spent=0
    local -a unpacks=() copies=()
    for ((r = 1; r <= rounds; r++)); do
        tu=$(run_unpack "$name")
        [ "$r" -eq 1 ] && check_dest "$name" "the unpacking"
        tc=$(run_copy "$name")
        [ "$r" -eq 1 ] && check_dest "$name" "the copy"
        unpacks+=("$tu")
        copies+=("$tc")
        echo "$name round $r: unpack $tu s, copy $tc s ($(head -n 1 "$scratch/$name/unpack.log"))"
        spent=$(LC_ALL=C awk -v a="$spent" -v b="$tu" 'BEGIN { print a + b }')
        if [ "$budget" != 0 ] &&
            LC_ALL=C awk -v s="$spent" -v b="$budget" 'BEGIN { exit !(s > b) }'; then
            r=$((r + 1))
            break
        fi
    done
    rounds_done=$((r - 1))
    unpack_median=$(median "${unpacks[@]}")
    copy_median=$(median "${copies[@]}")
}

ratio_line() {
    LC_ALL=C awk -v u="$unpack_median" -v c="$copy_median" -v n="$rounds_done" -v head="$1" 'BEGIN {
        printf "%s: %.2f x plain copy (median unpack %.2f s, median copy %.2f s, %d round%s)\n",
            head, u / c, u, c, n, n == 1 ? "" : "s" }'
}

mb=$((1000 * 1000))

# Peak memory at a tenth of the size, same file count ratio.
make_package p200 200 $((20 * mb))
run_unpack p200 >/dev/null
check_dest p200 "the unpacking"
memory_small=$(peak_memory p200)
pagefile_small=$(pagefile_use p200)
rm -rf "$scratch/p200"

make_package p20000 20000 $((200 * mb))
measure p20000 "$large_budget"
line_large=$(ratio_line "unpack 20000 files")
rm -rf "$scratch/p20000"

make_package p2000 2000 $((200 * mb))
measure p2000 0
memory_large=$(peak_memory p2000)
pagefile_large=$(pagefile_use p2000)
line_main=$(ratio_line "unpack")

echo "$line_large"
echo "peak memory: $memory_small MB at 20 MB, $memory_large MB at 200 MB (perf_unpack's peak" \
    "working set; page-file use $pagefile_small MB and $pagefile_large MB)"
echo "$line_main"
