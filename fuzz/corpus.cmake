# The kept corpus of every fuzz target as a regression test: a runner without libFuzzer feeds each
# input to the target once (fuzz/corpus_main.cpp). The seeds kept elsewhere in the tree (the script
# corpus, the document fixtures) are fed too.
file(GLOB VORP_SCRIPT_SEEDS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/script_corpus/*.vs
     ${CMAKE_SOURCE_DIR}/tests/script_corpus/*.vsi)
file(GLOB VORP_DOCUMENT_SEEDS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fixtures/documents/*.project)
set(VORP_FUZZ_SEEDS_script ${VORP_SCRIPT_SEEDS})
set(VORP_FUZZ_SEEDS_document ${VORP_DOCUMENT_SEEDS})
set(VORP_FUZZ_SEEDS_element_tree ${VORP_DOCUMENT_SEEDS})
set(VORP_FUZZ_SEEDS_movie ${VORP_DOCUMENT_SEEDS})
file(GLOB VORP_FUZZ_SEEDS_behaviour CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/timeline/fixtures/*.movie)
file(GLOB VORP_FUZZ_SEEDS_avm2_compile CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/flash_corpus/*.vs)
set(VORP_FUZZ_SEEDS_avm1_compile ${VORP_FUZZ_SEEDS_avm2_compile})
foreach(target archive object_file document script paint element_tree bitmap_ops aa_edges settings
        xml markup url_variables byte_array movie glyph_outline page page_edit sol behaviour avm1_compile avm2_compile)
    add_executable(fuzz_corpus_${target} ${CMAKE_SOURCE_DIR}/fuzz/${target}_fuzz.cpp ${CMAKE_SOURCE_DIR}/fuzz/corpus_main.cpp)
    target_include_directories(fuzz_corpus_${target} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
    target_link_libraries(fuzz_corpus_${target} PRIVATE vorp_app)
    file(MAKE_DIRECTORY ${CMAKE_SOURCE_DIR}/fuzz/corpus/${target})
    add_test(NAME fuzz_corpus.${target}
             COMMAND fuzz_corpus_${target} ${CMAKE_SOURCE_DIR}/fuzz/corpus/${target} ${VORP_FUZZ_SEEDS_${target}})
    set_tests_properties(fuzz_corpus.${target} PROPERTIES LABELS fuzz_corpus ENVIRONMENT "SDL_VIDEODRIVER=offscreen;SDL_AUDIODRIVER=dummy")
endforeach()
