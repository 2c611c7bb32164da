#!/usr/bin/env bash
# Installs what is missing, checks the include layers and sizes, builds and runs every test (the normal build, then the sanitizer build).
# VORP_SANITIZE=0 skips the sanitizer build; VORP_SANITIZE=only runs only it.
# VORP_VALGRIND=0 skips the valgrind pass over the normal build's test executables.
# After the normal pass, the sanitizer pass leaves the browser judges (Ruffle, Chromium) out: their tests
# still make their movies and pages under the sanitizers, and the same output was judged just before.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$here/scripts/install-deps.sh"
python3 "$here/scripts/check-layers.py"
python3 "$here/scripts/check-sizes.py"
export SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
jobs="$(nproc)"
# Much of the tests' time goes to waiting on outside programs (judges starting, test servers, Xvfb)
# rather than to the processor: the passes run two tests more than there are cores (on 2 cores the
# image, sound and URL judges then take about 0.7 of the time). More than that starves the
# browser judges, which give a movie a fixed time to play. VORP_TEST_JOBS sets the number.
test_jobs="${VORP_TEST_JOBS:-$((jobs + 2))}"
mode="${VORP_SANITIZE:-1}"
# Each stage's time is printed as it ends, so a run on another machine tells where its minutes went.
stage() {
    local name="$1" started=$SECONDS
    shift
    "$@"
    echo "stage $name: $(((SECONDS - started) / 60)) min $(((SECONDS - started) % 60)) s on $jobs cores"
}
if [ "$mode" != "only" ]; then
    stage build env VORP_SANITIZE=0 bash "$here/scripts/build.sh"
    stage tests ctest --test-dir "$here/build" -j "$test_jobs" --output-on-failure --timeout 600
    if [ "${VORP_VALGRIND:-1}" = "1" ]; then
        mapfile -t executables < <(cd "$here/build/tests" && ls test_* | grep -v '[][]')
        stage valgrind bash "$here/scripts/valgrind.sh" "${executables[@]}"
    fi
fi
if [ "$mode" = "1" ] || [ "$mode" = "only" ]; then
    stage sanitizer-build env VORP_SANITIZE=1 bash "$here/scripts/build.sh"
    skip_browsers=0
    [ "$mode" = "1" ] && skip_browsers=1
    stage sanitizer-tests env VORP_SKIP_BROWSER_JUDGES=$skip_browsers ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 LSAN_OPTIONS=suppressions=$here/tests/support/lsan.supp UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir "$here/build-asan" -j "$test_jobs" --output-on-failure --timeout 900 -LE no_sanitize
fi
echo "stage all: $((SECONDS / 60)) min $((SECONDS % 60)) s on $jobs cores"
