#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ChildProcess {

// Runs `body` in a child process and fails the test when the body fails there, for what cannot
// be undone in a process (a quit request): the tests after it in the same program run as if it
// never happened. The child is the test program started again on this test alone (threads the
// test's set-up starts are there), which runs the test up to this call, then the body, and exits
// with the body's result; its failures are printed by the child. One call per test, or several
// in a fixed order.
template <class Body>
void Run(Body body)
{
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            body();
            std::fflush(stdout);
            std::fflush(stderr);
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    GTEST_FLAG_SET(death_test_style, style);
}

} // namespace ChildProcess
