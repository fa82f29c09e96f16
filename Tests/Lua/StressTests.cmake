# The Lua tests, the Lua corpus and a run of script-package tests again, with the collector
# stressed (a full collection, finalizers included, wherever one may happen) and with the stack
# stressed (moved at every stack check), under label vmstress. The corpus script on the
# collector leaves out its own expected output, which pins when collections happen.
set(lua_stress_runs
    "LuaTests|-*OracleAgrees*:*ScriptTest.*/garbage"
    "ScriptingTests|*"
    "AITests|AIRuntimeTest.*:ScriptPackageTest.*"
    "DataAPITests|TableTest.*:HashtableTest.*:StringMathTwins.*")
foreach(mode gc stack)
    foreach(run IN LISTS lua_stress_runs)
        string(REPLACE "|" ";" parts "${run}")
        list(GET parts 0 program)
        list(GET parts 1 filter)
        if(NOT TARGET ${program})
            continue()
        endif()
        get_target_property(folder ${program} BINARY_DIR)
        add_test(NAME LuaStress.${mode}.${program}
                 COMMAND ${program} --gtest_filter=${filter}
                 WORKING_DIRECTORY ${folder})
        set_tests_properties(LuaStress.${mode}.${program} PROPERTIES
            LABELS vmstress
            TIMEOUT 900
            ENVIRONMENT_MODIFICATION "${CORVANE_TEST_ENVIRONMENT};CORVANE_LUA_STRESS=set:${mode}")
    endforeach()
endforeach()
