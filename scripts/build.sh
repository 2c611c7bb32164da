#!/usr/bin/env bash
# Configures and builds into build/ (or the folder named by VORP_BUILD_DIR).
# VORP_SANITIZE=1 builds with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/;
# VORP_SANITIZE=thread builds with ThreadSanitizer into build-tsan/ (scripts/tsan.sh runs its tests).
set -euo pipefail
# The builds keep line tables only (-g1): stack traces from valgrind and the sanitizers still name
# file and line, and compiling and linking are a good deal faster and smaller than with full debug
# information. Configure a folder of your own with -g for stepping through locals in a debugger.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitize="${VORP_SANITIZE:-0}"
if [ "$sanitize" = "1" ]; then
    dir="${VORP_BUILD_DIR:-$here/build-asan}"
    # Benchmarks are not run under the sanitizers: that build leaves them out.
    extra=(-DVORP_SANITIZE=ON -DVORP_SHARED_APP=ON -DCMAKE_BUILD_TYPE=Debug -DVORP_BENCH=OFF -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DCMAKE_C_FLAGS_DEBUG=-g1)
elif [ "$sanitize" = "thread" ]; then
    dir="${VORP_BUILD_DIR:-$here/build-tsan}"
    extra=(-DVORP_TSAN=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORP_BENCH=OFF)
else
    dir="${VORP_BUILD_DIR:-$here/build}"
    extra=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG")
fi
launcher=()
if command -v ccache >/dev/null 2>&1; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
    # The test executables compile GoogleTest's headers once, as a precompiled header; ccache
    # caches such compilations only with these allowances.
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
fi
cmake -S "$here" -B "$dir" -G Ninja "${extra[@]}" "${launcher[@]}" >/dev/null
cmake --build "$dir" -j "$(nproc)"
