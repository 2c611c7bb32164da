#!/usr/bin/env bash
# Runs test executables of the normal build under valgrind (memcheck). Blocks of the pooled allocator
# are handed out 16 bytes into their system block, so blocks still held at exit show as "possibly
# lost": only definite and indirect leaks and invalid accesses count as errors. (The pool's small
# blocks are cut from regions the pool maps itself; memcheck sees those regions, not the blocks.)
# Usage: scripts/valgrind.sh [test_name ...]   (default: test_core)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tests=("$@")
[ ${#tests[@]} -gt 0 ] || tests=(test_core)
status=0
for t in "${tests[@]}"; do
    echo "valgrind: $t"
    valgrind -q --leak-check=full --errors-for-leak-kinds=definite,indirect --show-possibly-lost=no \
        --error-exitcode=1 --suppressions="$here/tests/support/valgrind.supp" \
        "$here/build/tests/$t" --gtest_brief=1 || status=1
done
exit $status
