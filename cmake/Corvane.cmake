# Helpers that keep each area's CMakeLists.txt to a few lines.
# Sources are collected by folder: adding a file to an area's folder adds it to the build.

# corvane_library(NAME DIRS dir... [LIBS lib...])
# A static library of every .cpp and .c in the given folders (not their subfolders).
function(corvane_library name)
    cmake_parse_arguments(ARG "" "" "DIRS;LIBS" ${ARGN})
    set(sources)
    foreach(dir IN LISTS ARG_DIRS)
        file(GLOB found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
        list(APPEND sources ${found})
    endforeach()
    if(NOT sources)
        # Headers only, for now.
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/Sources)
        target_link_libraries(${name} INTERFACE ${ARG_LIBS})
        return()
    endif()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/Sources)
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# corvane_test(NAME LABEL label [TIMEOUT seconds] [LIBS lib...])
# One GoogleTest executable of every .cpp in the calling folder, registered with CTest under the label.
# Each test may run for TIMEOUT seconds (300 by default).
function(corvane_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "LIBS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(${name} ${sources})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    target_compile_definitions(${name} PRIVATE
        CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
        CORVANE_BINARY_DIR="${PROJECT_BINARY_DIR}"
        CORVANE_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/Data")
    # A parameterised test is named by its suite, test and row name alone: without NO_PRETTY_VALUES
    # CTest appends the printed parameter, which for a struct is its raw bytes.
    gtest_discover_tests(${name}
        NO_PRETTY_VALUES
        DISCOVERY_MODE PRE_TEST
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT ALSOFT_DRIVERS=null)
endfunction()

# corvane_bench(AREA [LIBS lib...])
# One benchmark program, bench_AREA, of every .cpp in the calling folder.
function(corvane_bench area)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
    if(NOT sources)
        return()
    endif()
    add_executable(bench_${area} ${sources})
    target_link_libraries(bench_${area} PRIVATE ${ARG_LIBS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# corvane_fuzz(NAME SOURCE [LIBS lib...])
# One libFuzzer target, fuzz_NAME.
function(corvane_fuzz name source)
    cmake_parse_arguments(ARG "" "" "LIBS" ${ARGN})
    add_executable(fuzz_${name} ${source})
    target_link_libraries(fuzz_${name} PRIVATE ${ARG_LIBS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()
