#!/usr/bin/env bash
# Builds the core tests with ThreadSanitizer into build-tsan/ and runs them, so that the allocator's
# threads test (and any other test that starts threads) is checked for data races; then the value tests
# whose threads fill the listener-call queue, and the URL loading tests (their transfers run on worker
# threads).
# Usage: scripts/tsan.sh [gtest filter, default: every core test]
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
filter="${1:-*}"
dir="$here/build-tsan"
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$here" -B "$dir" -G Ninja -DVORP_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORP_BENCH=OFF \
    "${launcher[@]}" >/dev/null
cmake --build "$dir" -j "${VORP_JOBS:-$(nproc)}" --target test_core test_values
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
TSAN_OPTIONS="halt_on_error=1:exitcode=66" "$dir/tests/test_core" --gtest_brief=1 --gtest_filter="$filter"
TSAN_OPTIONS="halt_on_error=1:exitcode=66" "$dir/tests/test_values" --gtest_brief=1 --gtest_filter='*Thread*:Url*'
