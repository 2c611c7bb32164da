#!/usr/bin/env bash
# Runs test executables of the normal build under valgrind (memcheck), as many at once as there are
# cores. Blocks of the pooled allocator are handed out 16 bytes into their system block, so blocks still
# held at exit show as "possibly lost": only definite and indirect leaks and invalid accesses count as
# errors. (The pool's small blocks are cut from regions the pool maps itself; memcheck sees those
# regions, not the blocks.) Tests that mainly run outside programs (Interop) are left to the plain and
# sanitizer passes: valgrind does not follow into those programs.
# Usage: scripts/valgrind.sh [test_name ...]   (default: test_core)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tests=("$@")
[ ${#tests[@]} -gt 0 ] || tests=(test_core)
jobs="${VORP_JOBS:-$(nproc)}"
logs="$(mktemp -d)"
trap 'rm -rf "$logs"' EXIT

run_one() {
    valgrind -q --leak-check=full --errors-for-leak-kinds=definite,indirect --show-possibly-lost=no \
        --error-exitcode=1 --suppressions="$here/tests/support/valgrind.supp" \
        "$here/build/tests/$1" --gtest_brief=1 --gtest_filter="${VORP_VALGRIND_FILTER:--*Interop*}" \
        >"$logs/$1.log" 2>&1
}

status=0
pids=()
names=()
finish() {  # waits for the oldest running executable and prints its log
    local pid="${pids[0]}" name="${names[0]}"
    pids=("${pids[@]:1}")
    names=("${names[@]:1}")
    if wait "$pid"; then echo "valgrind: $name passed"; else echo "valgrind: $name FAILED"; status=1; fi
    cat "$logs/$name.log"
}
for t in "${tests[@]}"; do
    [ ${#pids[@]} -lt "$jobs" ] || finish
    run_one "$t" &
    pids+=($!)
    names+=("$t")
done
while [ ${#pids[@]} -gt 0 ]; do finish; done
exit $status
