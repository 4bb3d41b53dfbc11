#!/usr/bin/env bash
# Runs one test program under Wine for ctest. On a loaded machine Wine now and then fails to start
# a process at all: it ends within a moment, before the program's first line, with no word said.
# That is no answer of the test, so such a start is made again (twice at most). So is a test program
# that ends with 97: its own desktop could not be set up (the desktop's process did not start or
# cannot reach the display). Anything else the program printed, even one line, is its answer and
# stands, whatever its exit code.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2 3; do
    wine "$@" 2>&1 | tee "$out"
    rc=${PIPESTATUS[0]}
    if [ "$rc" -eq 97 ]; then
        echo "wine-test: the test's desktop did not start (start $attempt)" >&2
        continue
    fi
    if [ "$rc" -eq 0 ] || [ -s "$out" ]; then
        exit "$rc"
    fi
    echo "wine-test: Wine ended with $rc before the program said anything (start $attempt)" >&2
done
exit "$rc"
