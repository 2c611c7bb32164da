# Script programs with their expected output, run through the script runner: NAME.vs is the program,
# NAME.out its exact output, NAME.args (optional) extra runner arguments, one per line, NAME.then
# (optional) programs run after it in the same process (named *.vsi so that they are no cases themselves).
file(GLOB VORP_SCRIPT_CORPUS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/script_corpus/*.vs)
foreach(script ${VORP_SCRIPT_CORPUS})
    get_filename_component(name ${script} NAME_WE)
    add_test(NAME script_corpus.${name}
             COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:script_runner> -DNAME=${name}
                     -DACTUAL=${CMAKE_BINARY_DIR}/script_corpus/${name}.out
                     -P ${CMAKE_SOURCE_DIR}/tests/script_corpus/run_case.cmake
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/script_corpus)
    set_tests_properties(script_corpus.${name} PROPERTIES LABELS script_corpus)
    # The same program with every statement bound the general way must print the same.
    add_test(NAME script_corpus_unplanned.${name}
             COMMAND ${CMAKE_COMMAND} -DRUNNER=$<TARGET_FILE:script_runner> -DNAME=${name} -DEXTRA=--no-plans
                     -DACTUAL=${CMAKE_BINARY_DIR}/script_corpus_unplanned/${name}.out
                     -P ${CMAKE_SOURCE_DIR}/tests/script_corpus/run_case.cmake
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/script_corpus)
    set_tests_properties(script_corpus_unplanned.${name} PROPERTIES LABELS script_corpus)
endforeach()

# The whole corpus in one process under valgrind: no invalid access, nothing definitely lost.
find_program(VORP_VALGRIND valgrind)
if(VORP_VALGRIND AND NOT VORP_SANITIZE)
    set(corpus_names "")
    foreach(script ${VORP_SCRIPT_CORPUS})
        get_filename_component(file ${script} NAME)
        list(APPEND corpus_names ${file})
    endforeach()
    add_test(NAME script_corpus.valgrind
             COMMAND ${VORP_VALGRIND} --quiet --error-exitcode=1 --leak-check=full --errors-for-leak-kinds=definite
                     --suppressions=${CMAKE_SOURCE_DIR}/tests/support/valgrind.supp
                     $<TARGET_FILE:script_runner> ${corpus_names}
             WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/script_corpus)
    set_tests_properties(script_corpus.valgrind PROPERTIES LABELS "script_corpus;valgrind")
endif()
