# The settings reader's fuzz target, built by clang in a tree of its own
# (tests/fuzz) and run for a bounded number of inputs as a CTest test.
find_program(FUZZ_CLANGXX NAMES clang++ clang++-14 REQUIRED)
include(ExternalProject)

set(FUZZ_BINARY_DIR ${CMAKE_BINARY_DIR}/fuzz)
ExternalProject_Add(settings_fuzz
    SOURCE_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz
    BINARY_DIR ${FUZZ_BINARY_DIR}
    CMAKE_ARGS -DCMAKE_CXX_COMPILER=${FUZZ_CLANGXX} -DCMAKE_BUILD_TYPE=Debug -DQUORVANE_ROOT=${CMAKE_SOURCE_DIR}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    USES_TERMINAL_BUILD ON)

# New inputs go to the first folder, in the build tree; the seeds stay as they are.
file(MAKE_DIRECTORY ${FUZZ_BINARY_DIR}/corpus)
add_test(NAME settings_reader_fuzz
    COMMAND ${FUZZ_BINARY_DIR}/settings_reader_fuzz
        -runs=20000 -max_total_time=60 -timeout=10 -seed=1
        -dict=${CMAKE_SOURCE_DIR}/tests/fuzz/settings.dict
        ${FUZZ_BINARY_DIR}/corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/seeds)
set_tests_properties(settings_reader_fuzz PROPERTIES LABELS native TIMEOUT 300)
