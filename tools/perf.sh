#!/usr/bin/env bash
# Speed benchmark of the installer: its own UnpackAllFiles (in the driver tools/perf/PerfUnpack.cpp)
# and its whole RunInstallation (tools/perf/PerfInstall.cpp: files, shared counts, registry values,
# the uninstaller, the uninstall entry, shortcuts, the log) against a plain file-by-file copy of
# the same tree, and of the uninstaller against a plain deletion of the installed tree. Whole
# processes under Wine, timed with the shell's clock, in alternating rounds; the figures are
# ratios of medians. The unpacking's line "unpack: R x plain copy (...)" for 2,000 files of 200 MB
# in three encrypted volumes comes before the last lines, the installation's "install: R x plain
# copy (...)" for the same package is the last. Before it the removals: "uninstall 20000 files"
# and "uninstall", the installed package removed by Kestrum.exe, started from its uninstall entry
# and answered by tools/perf/PerfRemove.cpp, against a plain deletion of the same installed tree by
# the same driver; then "uninstall phases", the uninstaller's removal phases alone in a process of
# their own (tools/perf/PerfUninstall.cpp) against the plain deletion in one process. A benchmark,
# not a test: ctest and .ci/run do not run it.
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
cmake --build "$build64" -j "$jobs" --target perf_tree perf_copy perf_unpack perf_install \
    perf_remove perf_uninstall Kestrum packbuilder_exe \
    >/dev/null
tree_exe=$build64/tools/perf/perf_tree.exe
copy_exe=$build64/tools/perf/perf_copy.exe
unpack_exe=$build64/tools/perf/perf_unpack.exe
install_exe=$build64/tools/perf/perf_install.exe
packbuilder_exe=$build64/tools/PackBuilder/PackBuilder.exe
remove_exe=$build64/tools/perf/perf_remove.exe
phases_exe=$build64/tools/perf/perf_uninstall.exe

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

# run_install NAME: one whole installation into an empty destination; prints its time in seconds.
# What an earlier round left outside the destination (registry, shared counts, shortcuts) is taken
# away first, untimed. The driver's output is kept in $scratch/NAME/install.log.
run_install() {
    local dir=$scratch/$1 t0 t1
    rm -rf "$dir/dest"
    wine "$install_exe" "$(winpath "$dir/pkg")" --clean </dev/null >"$dir/clean.log" 2>&1 ||
        fail "$1: perf_install --clean failed: $(cat "$dir/clean.log")"
    t0=$(now)
    wine "$install_exe" "$(winpath "$dir/pkg")" --memory </dev/null >"$dir/install.log" 2>&1 ||
        fail "$1: perf_install failed: $(cat "$dir/install.log")"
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

# check_installed NAME: the destination holds the source tree, and beside it the uninstaller and
# the uninstall log that the installation puts there.
check_installed() {
    local dir=$scratch/$1 expected got
    expected=$(tree_size "$dir/src/files")
    got=$(find "$dir/dest" -type f ! -name Kestrum.exe ! -name install.log -printf '%s\n' |
        LC_ALL=C awk '{ n++; b += $1 } END { printf "%d %d", n, b }')
    [ "$got" = "$expected" ] ||
        fail "$1: the installation left $got (files bytes) of the tree, not $expected"
    diff -rq -x Kestrum.exe -x install.log "$dir/src/files" "$dir/dest" >/dev/null ||
        fail "$1: the installation left files that differ from the source"
    [ -f "$dir/dest/Kestrum.exe" ] && [ -f "$dir/dest/install.log" ] ||
        fail "$1: the installation left no uninstaller or no uninstall log"
}

# The driver's peak working set, and its page-file use at the end (under Wine the "peak" page-file
# figure is the process's private memory at the moment it asks).
peak_memory() { LC_ALL=C awk '/^peak working set:/ { print $4 }' "$scratch/$1/${2:-unpack}.log"; }
pagefile_use() {
    LC_ALL=C awk '/^peak page-file use:/ { print $4 }' "$scratch/$1/${2:-unpack}.log"
}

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

# run_uninstall NAME: installs the package (untimed), then removes it with Kestrum.exe from its
# uninstall entry; prints the removal's time in seconds. Only the running uninstaller's own file
# may stay in the destination (the installation does not log it).
run_uninstall() {
    local dir=$scratch/$1 t0 t1 left
    run_install "$1" >/dev/null
    t0=$(now)
    wine "$remove_exe" --kestrum "Kestrum perf" </dev/null >"$dir/uninstall.log" 2>&1 ||
        fail "$1: the uninstallation failed: $(cat "$dir/uninstall.log")"
    t1=$(now)
    left=$(find "$dir/dest" -type f ! -name Kestrum.exe | wc -l)
    [ "$left" -eq 0 ] || fail "$1: the uninstallation left $left files in the destination"
    elapsed "$t0" "$t1"
}

# run_phases NAME: installs the package (untimed), then runs the uninstaller's removal phases on
# its log in the driver; prints the removal's time in seconds. The driver's output is kept in
# $scratch/NAME/phases.log.
run_phases() {
    local dir=$scratch/$1 t0 t1 left
    run_install "$1" >/dev/null
    t0=$(now)
    wine "$phases_exe" "$(winpath "$dir/dest/install.log")" --memory </dev/null \
        >"$dir/phases.log" 2>&1 || fail "$1: the removal phases failed: $(cat "$dir/phases.log")"
    t1=$(now)
    left=$(find "$dir/dest" -type f ! -name Kestrum.exe | wc -l)
    [ "$left" -eq 0 ] || fail "$1: the removal phases left $left files in the destination"
    elapsed "$t0" "$t1"
}

# run_plain_delete NAME [--delete]: installs the package (untimed), then deletes its destination
# tree file by file; prints the deletion's time in seconds. By default the driver starts the
# deletion as a child on a desktop of its own, as it starts Kestrum.exe; with --delete the
# deletion is the driver's process itself, as the removal phases are.
run_plain_delete() {
    local dir=$scratch/$1 mode=${2:---plain} t0 t1
    run_install "$1" >/dev/null
    t0=$(now)
    wine "$remove_exe" "$mode" "$(winpath "$dir/dest")" </dev/null >"$dir/delete.log" 2>&1 ||
        fail "$1: the plain deletion failed: $(cat "$dir/delete.log")"
    t1=$(now)
    [ ! -e "$dir/dest" ] || fail "$1: the plain deletion left the destination"
    elapsed "$t0" "$t1"
}

# measure_uninstall NAME: alternating rounds of the two removals; sets uninstall_median,
# delete_median and kestrum_memory (the uninstaller's largest peak working set).
measure_uninstall() {
    local name=$1 r tu td m
    local -a uninstalls=() deletes=()
    kestrum_memory=0
    for ((r = 1; r <= rounds; r++)); do
        tu=$(run_uninstall "$name")
        m=$(LC_ALL=C awk '/^Kestrum.exe peak working set:/ { print $5 }' \
            "$scratch/$name/uninstall.log")
        kestrum_memory=$(LC_ALL=C awk -v a="$kestrum_memory" -v b="${m:-0}" \
            'BEGIN { print (b > a ? b : a) }')
        td=$(run_plain_delete "$name")
        uninstalls+=("$tu")
        deletes+=("$td")
        echo "$name round $r: uninstall $tu s, plain delete $td s"
    done
    uninstall_median=$(median "${uninstalls[@]}")
    delete_median=$(median "${deletes[@]}")
}

# measure_phases NAME: alternating rounds of the removal phases and the plain deletion, each one
# process; sets phases_median, phases_delete_median and phases_memory.
measure_phases() {
    local name=$1 r tp td
    local -a phases=() deletes=()
    for ((r = 1; r <= rounds; r++)); do
        tp=$(run_phases "$name")
        td=$(run_plain_delete "$name" --delete)
        phases+=("$tp")
        deletes+=("$td")
        echo "$name round $r: removal phases $tp s, plain delete $td s ($(head -n 1 "$scratch/$name/phases.log"))"
    done
    phases_median=$(median "${phases[@]}")
    phases_delete_median=$(median "${deletes[@]}")
    phases_memory=$(peak_memory "$name" phases)
}

# removal_line HEAD REMOVAL DELETE: "HEAD: R x plain delete (...)" for the two medians.
removal_line() {
    LC_ALL=C awk -v head="$1" -v u="$2" -v d="$3" -v n="$rounds" 'BEGIN {
        printf "%s: %.2f x plain delete (median removal %.2f s, median delete %.2f s, %d round%s)\n",
            head, u / d, u, d, n, n == 1 ? "" : "s" }'
}

# measure_install NAME: alternating rounds of the installation and the plain copy; sets
# install_median, install_copy_median, install_rounds.
measure_install() {
    local name=$1 r ti tc
    local -a installs=() copies=()
    for ((r = 1; r <= rounds; r++)); do
        ti=$(run_install "$name")
        [ "$r" -eq 1 ] && check_installed "$name"
        tc=$(run_copy "$name")
        installs+=("$ti")
        copies+=("$tc")
        echo "$name round $r: install $ti s, copy $tc s ($(grep -m 1 "^script read" "$scratch/$name/install.log"))"
    done
    install_rounds=$rounds
    install_median=$(median "${installs[@]}")
    install_copy_median=$(median "${copies[@]}")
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
run_install p200 >/dev/null
check_installed p200
install_memory_small=$(peak_memory p200 install)
rm -rf "$scratch/p200"

make_package p20000 20000 $((200 * mb))
measure p20000 "$large_budget"
line_large=$(ratio_line "unpack 20000 files")
measure_uninstall p20000
line_uninstall_large=$(removal_line "uninstall 20000 files" "$uninstall_median" "$delete_median")
kestrum_memory_large=$kestrum_memory
rm -rf "$scratch/p20000"

make_package p2000 2000 $((200 * mb))
measure p2000 0
memory_large=$(peak_memory p2000)
pagefile_large=$(pagefile_use p2000)
line_main=$(ratio_line "unpack")
measure_install p2000
install_memory_large=$(peak_memory p2000 install)
measure_uninstall p2000
line_uninstall=$(removal_line "uninstall" "$uninstall_median" "$delete_median")
kestrum_memory_small=$kestrum_memory
measure_phases p2000
line_phases=$(removal_line "uninstall phases" "$phases_median" "$phases_delete_median")
line_install=$(LC_ALL=C awk -v u="$install_median" -v c="$install_copy_median" \
    -v n="$install_rounds" 'BEGIN {
    printf "install: %.2f x plain copy (median install %.2f s, median copy %.2f s, %d round%s)\n",
        u / c, u, c, n, n == 1 ? "" : "s" }')

echo "$line_large"
echo "peak memory: $memory_small MB at 20 MB, $memory_large MB at 200 MB (perf_unpack's peak" \
    "working set; page-file use $pagefile_small MB and $pagefile_large MB)"
echo "$line_main"
echo "install peak memory: $install_memory_small MB at 20 MB, $install_memory_large MB at 200 MB" \
    "(perf_install's peak working set)"
echo "uninstall peak memory: Kestrum.exe $kestrum_memory_small MB at 2,000 files," \
    "$kestrum_memory_large MB at 20,000 files; the removal phases' driver $phases_memory MB at" \
    "2,000 files"
echo "$line_uninstall_large"
echo "$line_uninstall"
echo "$line_phases"
echo "$line_install"
