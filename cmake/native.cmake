# Native build: the product against winsim, with the tests under sanitizers.
enable_testing()
include(GoogleTest)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

# The benchmark's build turns them off: it measures the program's own speed.
option(QV_SANITIZE "Build the native target under AddressSanitizer and UndefinedBehaviorSanitizer" ON)
# The race detector's build (the tsan preset): ThreadSanitizer instead, for
# the same tests. winsim hides its own lock and state from the detector and
# orders threads only where Windows does (winsim/src/internal.h).
option(QV_TSAN "Build the native target under ThreadSanitizer instead" OFF)
if(QV_TSAN)
    set(SANITIZERS -fsanitize=thread -fno-omit-frame-pointer)
    add_compile_options(${SANITIZERS} -g -O1)
    add_link_options(${SANITIZERS})
    # Test names stay apart from the other build's in one CTest run; a report
    # fails the test (the process exits 66). Everything runs several times
    # slower than under the other sanitizers, so a test may take longer before
    # it counts as hung.
    set(TEST_PREFIX tsan.)
    set(TEST_LABELS tsan)
    set(TEST_TIMEOUT 300)
    # The shutdown signal handler logs, tidies and exits inside the handler:
    # a Windows GUI process gets those signals only through raise(), which
    # runs the handler synchronously, so its calls are no signal-safety fault.
    # The detector's default second of sleep at every process exit would be
    # counted against the program's own exit time.
    set(TEST_ENVIRONMENT
        "TSAN_OPTIONS=report_signal_unsafe=0 second_deadlock_stack=1 history_size=4 atexit_sleep_ms=0")
elseif(QV_SANITIZE)
    set(SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_compile_options(${SANITIZERS} -g)
    add_link_options(${SANITIZERS})
endif()
if(NOT QV_TSAN)
    set(TEST_PREFIX "")
    set(TEST_LABELS native)
    set(TEST_TIMEOUT 120)
    set(TEST_ENVIRONMENT "")
endif()

file(GLOB WINSIM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/winsim/src/*.cpp)
add_library(winsim STATIC ${WINSIM_SOURCES})
target_include_directories(winsim PUBLIC ${CMAKE_SOURCE_DIR}/winsim/include ${PRODUCT_INCLUDES})
target_link_libraries(winsim PUBLIC Threads::Threads GTest::gtest)

add_library(quorvane_product STATIC ${PRODUCT_SOURCES})
target_include_directories(quorvane_product PUBLIC ${PRODUCT_INCLUDES})
target_link_libraries(quorvane_product PUBLIC winsim)

file(GLOB WINSIM_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/winsim/tests/*.cpp)
add_executable(winsim_tests ${WINSIM_TEST_SOURCES})
target_link_libraries(winsim_tests PRIVATE winsim GTest::gtest GTest::gtest_main)
gtest_discover_tests(winsim_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "${TEST_PREFIX}"
    PROPERTIES TIMEOUT ${TEST_TIMEOUT} LABELS ${TEST_LABELS} ENVIRONMENT "${TEST_ENVIRONMENT}")

file(GLOB PRODUCT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/*.cpp)
if(PRODUCT_TEST_SOURCES)
    add_executable(quorvane_tests ${PRODUCT_TEST_SOURCES})
    # Whole archive: the product's statics must be built in every test process,
    # as they are in the real executable.
    target_link_libraries(quorvane_tests PRIVATE
        "$<LINK_LIBRARY:WHOLE_ARCHIVE,quorvane_product>" winsim GTest::gtest GTest::gtest_main)
    gtest_discover_tests(quorvane_tests DISCOVERY_TIMEOUT 60 TEST_PREFIX "${TEST_PREFIX}"
        PROPERTIES TIMEOUT ${TEST_TIMEOUT} LABELS ${TEST_LABELS} ENVIRONMENT "${TEST_ENVIRONMENT}")
endif()

# Under ThreadSanitizer only the two suites above: the counted costs replace
# the allocation functions and the thread start, which the detector needs for
# itself, the benchmark measures speed, and the fuzz target is clang's.
if(QV_TSAN)
    return()
endif()

# Counted costs of the input path: a binary of its own, since it replaces the
# allocation functions and the thread start of the whole process.
file(GLOB COST_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/cost/*.cpp)
add_executable(quorvane_cost_tests ${COST_TEST_SOURCES})
target_include_directories(quorvane_cost_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/native)
target_link_libraries(quorvane_cost_tests PRIVATE
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,quorvane_product>" winsim GTest::gtest GTest::gtest_main ${CMAKE_DL_LIBS})
gtest_discover_tests(quorvane_cost_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS native)

# The hook benchmark (not a test): scripts/bench.sh builds and runs it.
add_executable(quorvane_bench tests/bench/hook_bench.cpp tests/cost/cost_counters.cpp)
target_include_directories(quorvane_bench PRIVATE ${CMAKE_SOURCE_DIR}/tests/cost)
target_link_libraries(quorvane_bench PRIVATE
    "$<LINK_LIBRARY:WHOLE_ARCHIVE,quorvane_product>" winsim ${CMAKE_DL_LIBS})

include(cmake/fuzz.cmake)
