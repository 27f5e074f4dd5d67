# Windows build: 32-bit, statically linked, GUI subsystem. Every program and
# the helper library land in bin/, so the library sits beside the executables.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
set(STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

# The resource compiler takes no compiler warning flags: keep the project's
# compile options to C and C++.
get_directory_property(project_options COMPILE_OPTIONS)
set(language_options)
foreach(option IN LISTS project_options)
    list(APPEND language_options "$<$<COMPILE_LANGUAGE:C,CXX>:${option}>")
endforeach()
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${language_options}")

add_library(QuorvaneHelper SHARED
    ${CMAKE_SOURCE_DIR}/src/helper/QuorvaneHelper.cpp
    ${CMAKE_SOURCE_DIR}/src/helper/QuorvaneHelper.def
    ${CMAKE_SOURCE_DIR}/src/core/threadStack.cpp)
target_include_directories(QuorvaneHelper PRIVATE ${CMAKE_SOURCE_DIR}/src)
set_target_properties(QuorvaneHelper PROPERTIES PREFIX "" OUTPUT_NAME QuorvaneHelper)
target_link_options(QuorvaneHelper PRIVATE ${STATIC_RUNTIME})
target_link_libraries(QuorvaneHelper PRIVATE user32)

file(GLOB RESOURCE_SCRIPTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/*.rc)
# The resource compiler reports no dependencies: a redrawn image must still
# rebuild the resources.
file(GLOB RESOURCE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/resources/images/* ${CMAKE_SOURCE_DIR}/resources/*.manifest)
set_source_files_properties(${RESOURCE_SCRIPTS} PROPERTIES OBJECT_DEPENDS "${RESOURCE_FILES}")
add_executable(Quorvane WIN32 ${PRODUCT_SOURCES} ${RESOURCE_SCRIPTS})
target_include_directories(Quorvane PRIVATE ${PRODUCT_INCLUDES})
target_link_options(Quorvane PRIVATE ${STATIC_RUNTIME})
# Sections lie in the file as they lie in memory, so a loader can map the
# image rather than copy it (Wine copies an image whose sections are not
# page-aligned in the file, and the copy stays resident whole).
target_link_options(Quorvane PRIVATE -Wl,--file-alignment,4096)
target_link_libraries(Quorvane PRIVATE QuorvaneHelper user32 gdi32 shell32 advapi32)

file(GLOB TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*.cpp)
foreach(tool_source ${TOOL_SOURCES})
    get_filename_component(tool ${tool_source} NAME_WE)
    add_executable(${tool} ${tool_source})
    target_link_options(${tool} PRIVATE ${STATIC_RUNTIME})
endforeach()

enable_testing()
add_subdirectory(${CMAKE_SOURCE_DIR}/tests/wine ${CMAKE_BINARY_DIR}/wine-tests)
