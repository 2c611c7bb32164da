#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer) and
# runs each for a while on its seed corpus. Not part of the normal build or of CI.
# Usage: fuzz/run.sh [seconds per target, default 180] [target ...]
# VORP_FUZZ_FLAGS adds libFuzzer flags (a later -timeout=N overrides the default 10 s, for instance).
# Targets: archive, object_file, document, element_tree, script, swf_adpcm, string_parse, paint, bitmap_ops, aa_edges,
# xml, markup, url_variables, byte_array, movie, avm1_compile, avm2_compile, glyph_outline, page, page_edit, sol, settings,
# behaviour. An input worth keeping (a crash once fixed, a new
# shape) goes into fuzz/corpus/TARGET, which CTest runs on every build (fuzz/corpus.cmake).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds="${1:-180}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(archive object_file document element_tree script swf_adpcm string_parse bitmap_document bmp gif jpeg png tga psd paint bitmap_ops aa_edges
    xml markup url_variables byte_array movie glyph_outline avm1_compile avm2_compile page page_edit sol settings behaviour)
build="$here/build-fuzz"
flags="-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined"
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" \
    -DVORP_TESTS=OFF -DVORP_BENCH=OFF >/dev/null
cmake --build "$build" --target vorp_app -j "${VORP_JOBS:-3}"
# Link what the program itself links: the library and its dependencies as CMake resolved them.
libs="$(awk '/^build vorp: /{f=1} f&&/LINK_LIBRARIES/{sub(/^ *LINK_LIBRARIES = /,""); print; exit}' "$build/build.ninja")"
libs="${libs//libvorp_app.a/$build/libvorp_app.a} -lpthread"
inc="-I$here/app_source -I$here/fuzz"
mkdir -p "$build/fuzz"
# Seeds: generated once into the tree when a corpus folder is empty.
corpora=(archive object_file bitmap_document)
for c in "${corpora[@]}"; do
    if [ -z "$(ls -A "$here/fuzz/corpus/$c" 2>/dev/null)" ]; then
        mkdir -p "$build/fuzz/seed_sources" "$build/fuzz/seeds"
        for d in "${corpora[@]}"; do mkdir -p "$build/fuzz/seeds/$d" "$here/fuzz/corpus/$d"; done
        clang++ -std=c++20 $flags -fsanitize=address,undefined $inc "$here/fuzz/make_seeds.cpp" $libs -o "$build/fuzz/make_seeds"
        "$build/fuzz/make_seeds" "$build/fuzz/seeds/archive" "$build/fuzz/seeds/object_file" "$build/fuzz/seed_sources" \
            "$build/fuzz/seeds/bitmap_document"
        # Only the empty corpus folders take the fresh seeds.
        for d in "${corpora[@]}"; do
            [ -n "$(ls -A "$here/fuzz/corpus/$d" 2>/dev/null)" ] || cp "$build/fuzz/seeds/$d"/* "$here/fuzz/corpus/$d/"
        done
        break
    fi
done
for t in "${targets[@]}"; do
    clang++ -std=c++20 $flags -fsanitize=fuzzer,address,undefined $inc "$here/fuzz/${t}_fuzz.cpp" $libs \
        -o "$build/fuzz/${t}_fuzz"
    work="$build/fuzz/corpus_$t"
    mkdir -p "$work" "$here/fuzz/corpus/$t"
    # Seeds kept elsewhere in the tree.
    seeds=()
    [ "$t" = script ] && seeds=("$here/tests/script_corpus")
    [ "$t" = avm1_compile ] && seeds=("$here/tests/flash_corpus")
    [ "$t" = avm2_compile ] && seeds=("$here/tests/flash_corpus")
    [ "$t" = document ] && seeds=("$here/tests/fixtures/documents")
    [ "$t" = element_tree ] && seeds=("$here/tests/fixtures/documents")
    [ "$t" = page ] && seeds=("$here/fuzz/corpus/markup" "$here/tests/fixtures/page")
    # The image readers and the bitmap documents run to their own limits: one canvas of up to 256 MB,
    # the frames of an animation as much again, the layers of a Photoshop document up to 1 GB.
    # Filling canvases that large takes seconds under the sanitizers: these targets wait longer.
    rss=2048
    timeout=10
    case "$t" in bmp | gif | jpeg | png | tga | psd | bitmap_document) rss=2560 timeout=30 ;; esac
    # Scripts nest deeply only when long: the script target takes inputs of up to 100 KB (libFuzzer's
    # default bound follows the corpus and stays near 7 KB).
    limits=()
    [ "$t" = script ] && limits=(-max_len=102400)
    echo "fuzzing $t for $seconds s"
    ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$here/tests/support/lsan.supp UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "$build/fuzz/${t}_fuzz" -max_total_time="$seconds" -rss_limit_mb="$rss" -timeout="$timeout" -print_final_stats=1 \
        -artifact_prefix="$build/fuzz/${t}-" "${limits[@]}" ${VORP_FUZZ_FLAGS:-} "$work" "$here/fuzz/corpus/$t" "${seeds[@]}"
done
