# Native build: the product against winsim, with the tests under sanitizers.
enable_testing()
include(GoogleTest)
find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

# The benchmark's build turns them off: it measures the program's own speed.
option(QV_SANITIZE "Build the native target under AddressSanitizer and UndefinedBehaviorSanitizer" ON)
if(QV_SANITIZE)
    set(SANITIZERS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_compile_options(${SANITIZERS} -g)
    add_link_options(${SANITIZERS})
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
gtest_discover_tests(winsim_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS native)

file(GLOB PRODUCT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/native/*.cpp)
if(PRODUCT_TEST_SOURCES)
    add_executable(quorvane_tests ${PRODUCT_TEST_SOURCES})
    # Whole archive: the product's statics must be built in every test process,
    # as they are in the real executable.
    target_link_libraries(quorvane_tests PRIVATE
        "$<LINK_LIBRARY:WHOLE_ARCHIVE,quorvane_product>" winsim GTest::gtest GTest::gtest_main)
    gtest_discover_tests(quorvane_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120 LABELS native)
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
