/*
 * Checks when the shared NotificationCenter holds postings and when it delivers them. Postings
 * wait until FlushNotifications has been called twice; after that they go straight to the
 * observers. The fixture records each delivery as one line of text, which the tests compare. Since
 * the center is shared between tests, it is reset before and after each one, which also drops the
 * observers that refer to the fixture or to a test's locals.
 */
#include "Shell/NotificationCenter.h"

#include <gtest/gtest.h>

namespace {

class NotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        center.Reset();
        center.AddObserver("", [this](const std::string& name, const NotificationCenter::Parameters* parameters) {
            std::string line = name;
            // A posting made with std::nullopt arrives as a null pointer, so it must be tested
            // before the loop reads it.
            if (parameters == nullptr)
                line += " null";
            else
                for (const auto& [key, value] : *parameters)
                    line += " " + key + "=" + value;
            delivered.push_back(line);
        });
    }
    void TearDown() override { center.Reset(); }

    NotificationCenter& center = NotificationCenter::Shared();
    std::vector<std::string> delivered;
};

} // namespace

TEST_F(NotificationCenterTest, HoldsUntilTheSecondTickThenDeliversEachNameOnce)
{
    center.PostNotification("applicationWillResignActive", NotificationCenter::Parameters{{"n", "1"}});
    center.PostNotification("applicationDidEnterBackground", std::nullopt);
    center.PostNotification("applicationWillResignActive", NotificationCenter::Parameters{{"n", "2"}});
    center.FlushNotifications();
    EXPECT_TRUE(delivered.empty()) << "the first tick holds";
    EXPECT_FALSE(center.IsFlushed());
    center.FlushNotifications();
    // The second applicationWillResignActive replaces the first: n=2 arrives, n=1 never does, and
    // three postings make two deliveries.
    const std::vector<std::string> expected = {"applicationDidEnterBackground null", "applicationWillResignActive n=2"};
    EXPECT_EQ(delivered, expected);
    // Flushed for good: later postings go out at once.
    center.PostNotification("applicationDidBecomeActive", std::nullopt);
    center.FlushNotifications();
    EXPECT_EQ(delivered.back(), "applicationDidBecomeActive null");
    EXPECT_EQ(delivered.size(), 3u);
}

TEST_F(NotificationCenterTest, ObserversOfOneNameHearOnlyIt)
{
    int heard = 0;
    // The lambda refers to a local, so nothing may be posted between the end of this test and the
    // reset in TearDown.
    center.AddObserver("applicationWillTerminate", [&](const std::string&, const NotificationCenter::Parameters*) { ++heard; });
    center.FlushNotifications();
    center.FlushNotifications();
    center.PostNotification("applicationDidBecomeActive", std::nullopt);
    center.PostNotification("applicationWillTerminate", std::nullopt);
    EXPECT_EQ(heard, 1);
    // The fixture's observer gets both postings, including the one the named observer also heard.
    EXPECT_EQ(delivered.size(), 2u);
}
