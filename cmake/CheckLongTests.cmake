# Fails when CORVANE_LONG_TESTS names a test that the tree does not have: a renamed or removed
# test would otherwise lose its early start without a word. Run by CTest as
#   cmake -DCTEST=<ctest> -DTREE=<build tree> -DNAMES=<name=seconds;...> -P CheckLongTests.cmake
execute_process(COMMAND ${CTEST} --test-dir ${TREE} -N
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "ctest -N failed in ${TREE}")
endif()
set(missing "")
foreach(entry IN LISTS NAMES)
    string(REPLACE "=" ";" entry "${entry}")
    list(GET entry 0 test)
    string(REGEX REPLACE "([][.*+?^$()|\\\\])" "\\\\\\1" pattern "${test}")
    if(NOT listing MATCHES "Test +#[0-9]+: ${pattern}\n")
        list(APPEND missing "${test}")
    endif()
endforeach()
if(missing)
    message(FATAL_ERROR "CORVANE_LONG_TESTS names tests this tree does not have: ${missing}")
endif()
message(STATUS "Every long test named in CORVANE_LONG_TESTS exists.")
