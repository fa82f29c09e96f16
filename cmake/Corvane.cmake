# Helpers that keep each area's CMakeLists.txt to a few lines.
# Sources are collected by folder: adding a file to an area's folder adds it to the build.

# Batched compilation. A sanitized unit spends most of its time on the code of the headers it
# includes (GoogleTest's templates, the standard library, the engine's inline functions), which
# every unit compiles and optimises again; a batch of files compiled as one unit does that once.
# A file that cannot share a unit (names that clash with another file's in an anonymous
# namespace, say) is left out with the source property SKIP_UNITY_BUILD_INCLUSION; so is a file
# with compile options or definitions of its own.
set(CORVANE_BATCH_SIZE 8 CACHE STRING "Source files compiled together as one unit (1: each alone)")

# The environment of every test: the software rasteriser on one thread (tests run in parallel,
# and pixels are then the same on every machine), the null sound driver, and the sanitizer
# options. The leak checker's tracer can crash at exit scanning the dynamic TLS of the GL
# driver, which is loaded with dlopen; those blocks are left out of its scan
# (intercept_tls_get_addr=0). The sanitizer's memmem checks the whole haystack on every call
# however early the match, so a search repeated through a text (a replace, an encoder, a scan
# for the next page) costs the square of the text's length under it alone: memmem is left
# unchecked (intercept_memmem=0), at the price of not seeing a range given to it too long.
# Options given in the caller's ASAN_OPTIONS or UBSAN_OPTIONS come after these and win.
set(CORVANE_ASAN_OPTIONS "detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:intercept_tls_get_addr=0:intercept_memmem=0")
set(CORVANE_UBSAN_OPTIONS "print_stacktrace=1:halt_on_error=1")

# The tests that run for minutes in the sanitized tree (they play a game for hundreds of frames,
# or many games one after another), with their seconds on an unloaded machine. CTest starts the
# costliest tests first, but it learns their costs only from an earlier run in the same tree: in a
# fresh tree (a clean clone's CI) it would start them in their order, near the end, and the last
# of them would run on alone while the other processors idle. These costs stand in until a run has
# measured them; a test missing here only starts in its turn.
set(CORVANE_LONG_TESTS
    "RendererGolden.DemoFramesOneAndSixHundred=150"
    "GameReach.WhatAGamesPackLoadsCountsAgainstTheBudget=140"
    "HostilePackTest.LongRecordListsLoadInTimeWithOneLinePerFault=60"
    "PlayerCommandLine.PlaysTheDemoGame=50"
    "LitGoldenES20.EveryPairOfTheLitSetUpLinks=40"
    "Packages/PackageSweepTest.EveryFunctionWithABodySurvivesHostileArguments/hud=30"
    "GameReach.RedirectsToNewHostNamesDoNotSlowTheFrames=26"
    "PlayerWindow.AClickPressesTheDemoButton=25"
    "GameReach.ATricklingTLSServerHoldsOnlyItsOwnRequest=21"
    "PlayerCommandLine.ScreenshotOfAHeadlessRunIsTheSameOnEveryRun=20"
    "HostilePackTest.FilesClaimingGigabytesAreRefusedInTimeWithOneLine=19"
    "GameReach.AQuitRequestEndsAStuckHandler=17"
    "Packages/PackageSweepTest.EveryFunctionWithABodySurvivesHostileArguments/scene=16"
    "GameReach.WhatAGameMakesTheEngineHoldHasOneBudget=70"
    "GameReach.WhatAScenesLightmapsAndCollidersHoldCountsAgainstTheBudget=45"
    "GameReach.WhatAGamesCopiesQueuesAndResultsCostComesFromTheBudget=38"
    "HostilePackTest.CrowdedTablesAndLargePicturesAreRefusedInTimeWithOneLine=27")
set(CORVANE_TEST_ENVIRONMENT
    "ALSOFT_DRIVERS=set:null"
    "GALLIUM_DRIVER=set:llvmpipe"
    "LP_NUM_THREADS=set:1"
    "ASAN_OPTIONS=string_prepend:${CORVANE_ASAN_OPTIONS}:"
    "UBSAN_OPTIONS=string_prepend:${CORVANE_UBSAN_OPTIONS}:")

# corvane_batch(TARGET)
# Replaces the target's C++ sources by batches of CORVANE_BATCH_SIZE files, once the calling
# folder's CMakeLists.txt has run (later target_sources and definitions are seen). A batch
# includes its files by paths relative to itself, so that the compiler cache finds the units of
# a checkout in another folder. Files that use a definition naming a path of this checkout are
# batched apart from the others: only their batches differ between two checkouts.
function(corvane_batch target)
    # A deferred call reads its arguments' variables when it runs: the name goes in as text.
    cmake_language(EVAL CODE "cmake_language(DEFER CALL _corvane_batch_now [[${target}]])")
endfunction()

function(_corvane_batch_now target)
    if(CORVANE_BATCH_SIZE LESS 2)
        return()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(binary_dir ${target} BINARY_DIR)
    get_target_property(definitions ${target} COMPILE_DEFINITIONS)
    set(path_macros)
    foreach(definition IN LISTS definitions)
        if(definition MATCHES "^([A-Za-z_][A-Za-z_0-9]*)=(.*)$")
            set(macro ${CMAKE_MATCH_1})
            set(value "${CMAKE_MATCH_2}")
            string(FIND "${value}" "/" slash)
            string(FIND "${value}" "$<" expression)
            if(NOT slash EQUAL -1 OR NOT expression EQUAL -1)
                list(APPEND path_macros ${macro})
            endif()
        endif()
    endforeach()
    list(JOIN path_macros "|" path_pattern)
    # Batches are cut from the sorted list of all the target's files, and a file left out only
    # leaves a gap in its own batch: the other batches stay as they were.
    set(plain)
    set(bound)
    foreach(source IN LISTS sources)
        if(NOT source MATCHES "\\.cpp$")
            continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE file)
        file(READ ${file} text)
        if(path_pattern AND text MATCHES "(${path_pattern})")
            list(APPEND bound ${file})
        else()
            list(APPEND plain ${file})
        endif()
    endforeach()
    set(batch_dir ${binary_dir}/CMakeFiles/${target}.dir/Batches)
    set(index 0)
    foreach(group plain bound)
        list(SORT ${group})
        list(LENGTH ${group} count)
        set(start 0)
        while(start LESS count)
            list(SUBLIST ${group} ${start} ${CORVANE_BATCH_SIZE} candidates)
            math(EXPR start "${start} + ${CORVANE_BATCH_SIZE}")
            set(members)
            foreach(candidate IN LISTS candidates)
                # A file with options of its own must be compiled with them, so alone.
                get_source_file_property(skip ${candidate} SKIP_UNITY_BUILD_INCLUSION)
                get_source_file_property(options ${candidate} COMPILE_OPTIONS)
                get_source_file_property(flags ${candidate} COMPILE_FLAGS)
                get_source_file_property(own_definitions ${candidate} COMPILE_DEFINITIONS)
                if(NOT skip AND NOT options AND NOT flags AND NOT own_definitions)
                    list(APPEND members ${candidate})
                endif()
            endforeach()
            list(LENGTH members size)
            if(size LESS 2)
                continue()
            endif()
            set(content "// Generated by the build: these files compiled as one unit.\n")
            foreach(member IN LISTS members)
                file(RELATIVE_PATH relative ${batch_dir} ${member})
                string(APPEND content "#include \"${relative}\"\n")
            endforeach()
            set(batch ${batch_dir}/${target}_${index}.cpp)
            file(CONFIGURE OUTPUT ${batch} CONTENT "${content}" @ONLY)
            set_source_files_properties(${members} PROPERTIES HEADER_FILE_ONLY ON)
            target_sources(${target} PRIVATE ${batch})
            math(EXPR index "${index} + 1")
        endwhile()
    endforeach()
    # In a batch every file is an included one, so the compiler would take the test fixtures and
    # helpers that files keep in their anonymous namespace for types of a shared header.
    if(index GREATER 0)
        target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
    endif()
endfunction()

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
    corvane_batch(${name})
endfunction()

# corvane_test(NAME LABEL label [TIMEOUT seconds] [LIBS lib...])
# One GoogleTest executable of every .cpp in the calling folder, registered with CTest under the label.
# Each test may run for TIMEOUT seconds (900 by default: a limit only a hung test reaches, with room
# for a machine loaded ten times over), in CORVANE_TEST_ENVIRONMENT.
function(corvane_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "LIBS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 900)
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
    # A test program's own code is mostly assertions run once: in the sanitized test tree it is
    # compiled with light optimisation (-Og), which makes it about three times quicker to build.
    # The engine it tests keeps the tree's -O1.
    target_compile_options(${name} PRIVATE $<$<CONFIG:Test>:-Og>)
    corvane_batch(${name})
    # A parameterised test is named by its suite, test and row name alone: without NO_PRETTY_VALUES
    # CTest appends the printed parameter, which for a struct is its raw bytes.
    # Listing a sanitized program's tests takes more than the default 5 s on a busy machine, and
    # a listing that times out stops the whole ctest run.
    gtest_discover_tests(${name}
        NO_PRETTY_VALUES
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT})
    # The environment is a list, which the discovery's PROPERTIES would split: it is set on the
    # discovered tests by a script that CTest runs after the discovery's own.
    set(environment_script ${CMAKE_CURRENT_BINARY_DIR}/${name}_environment.cmake)
    file(CONFIGURE OUTPUT ${environment_script} CONTENT [[
foreach(test IN LISTS @name@_TESTS)
    set_tests_properties("${test}" PROPERTIES ENVIRONMENT_MODIFICATION "@CORVANE_TEST_ENVIRONMENT@")
endforeach()
foreach(entry IN ITEMS @CORVANE_LONG_TESTS@)
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 test)
    list(GET entry 1 seconds)
    # list(FIND), not if(IN_LIST): CTest reads this file without the policy that if() needs for it.
    list(FIND @name@_TESTS "${test}" found)
    if(NOT found EQUAL -1)
        set_tests_properties("${test}" PROPERTIES COST ${seconds})
    endif()
endforeach()
]] @ONLY)
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${environment_script})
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
