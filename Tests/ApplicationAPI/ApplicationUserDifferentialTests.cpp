// Functions of the application and user packages run twice from one handler: as the script
// call and, with the same arguments, through the caller plug-in as a native call. Both give the
// same described results; the script-only rows have no native.
#include "ApplicationAPITestsSupport.h"

using namespace ApplicationAPITestsSupport;

namespace {

// Each test gets its own fixture, so environment variables and other state set in one do not reach
// the next. Within a test, the script call and the native call act on the same game and run in the
// same holder instance.
class ApplicationUserTwins : public ApplicationAPITest {
protected:
    // The texts are pasted into Lua source as they stand, so a string argument needs its own
    // quotes, as in 'Holder'.
    struct Case {
        const char* function;  // package.name
        // Evaluated again for each side. An inner call such as application.getUser(1) therefore
        // runs as a script call even when the outer function is called natively.
        const char* arguments; // Lua expressions
        // Strings appear in quotes, several results are joined by commas, and an empty text means
        // the call returned nothing. That sets "''", one empty string, apart from "".
        const char* results;   // described
    };
    // Runs the script side first and the native side second, so a row that writes does its work
    // twice. Its result must be the same the second time, which rules out a call that succeeds
    // just once. Both checks let the test continue, so one run shows whether one side or both
    // differ.
    void Check(const Case& c)
    {
        const std::string arguments = c.arguments;
        // For getUserAt with argument 3 the script side becomes application.getUserAt(3), while
        // the native side passes the name as a string: native.call('application.getUserAt', 3).
        // Both are wrapped in native.describe, which makes the texts comparable.
        EXPECT_EQ(Script(std::string(c.function) + "(" + arguments + ")"), c.results) << "script " << c.function;
        EXPECT_EQ(Native(c.function, arguments), c.results) << "native " << c.function;
    }
};

} // namespace

// The rows share one game and run in the order listed, so some depend on earlier ones. Moving,
// adding or removing a row that writes can change what later rows should expect.
TEST_F(ApplicationUserTwins, BothPackages)
{
    // The environment starts empty, so after 'k' is set to 2, even twice, the variable count is 1,
    // index 0 names 'k' and index 1 gives an empty name. User 1 goes through the same steps with
    // 'b'. There are three users, which makes index 3 the first one out of range. User 2 is
    // remote, and its environment setters report false. The last row reaches the holder's onPair
    // handler, which swaps its two arguments, so 'a', 'b' comes back as 'b', 'a' and proves that
    // several results keep their order.
    const Case cases[] = {
        {"application.getUserCount", "", "3"},
        {"application.getUserAt", "3", "nil"},
        {"application.getUserAt", "1", "h3:second"},
        {"application.getUser", "2", "h3:remote"},
        {"application.getUser", "-1", "nil"},
        {"application.getCurrentUser", "", "h3:user"},
        {"application.getCurrentUserSceneName", "", "''"},
        {"application.getCurrentUserScene", "", "nil"},
        {"application.getCurrentUserScenePreloadingStatus", "", "-1"},
        {"application.getCurrentUserAIState", "'Holder'", "''"},
        {"application.getCurrentUserAIVariable", "'Holder', 'none'", "nil"},
        {"application.setCurrentUserAIVariable", "'Holder', 'none', 1", "false"},
        {"application.setCurrentUserEnvironmentVariable", "'k', 2", ""},
        {"application.getCurrentUserEnvironmentVariable", "'k'", "2"},
        {"application.getCurrentUserEnvironmentVariableCount", "", "1"},
        {"application.getCurrentUserEnvironmentVariableNameAt", "0", "'k'"},
        {"application.getCurrentUserEnvironmentVariableNameAt", "1", "''"},
        {"application.getCurrentUserEnvironmentVariableStatus", "'none'", "1"},
        {"application.getCurrentUserEnvironmentName", "", "'Default'"},
        {"application.setCurrentUserEnvironmentURL", "'http://127.0.0.1/env'", ""},
        {"application.getCurrentUserEnvironmentURL", "", "'http://127.0.0.1/env'"},
        {"application.checkCurrentUserEnvironmentLocalStorageDevice", "", "true"},
        {"application.checkCurrentUserEnvironmentLocalStorageSpace", "", "true"},
        {"application.checkCurrentUserEnvironmentLocalStorageWriteAccess", "", "true"},
        {"application.checkCurrentUserEnvironmentLocalStorageExistence", "", "true"},
        {"application.checkCurrentUserEnvironmentLocalStorageValidity", "", "true"},
        {"application.isModelLoaded", "'NoModel'", "false"},
        {"application.isResourceLoaded", "'Extra', 8", "true"},
        {"application.isResourceLoaded", "'Extra', 1", "false"},
        {"application.getResourceProperty", "'Extra', 8, 1", "nil"},
        {"application.getResourceProperty", "'NoTexture', 1, 3", "nil"},
        {"application.getLoadedResourceCount", "0", "0"},
        {"application.getFrameTimeFactor", "", "1"},
        {"application.getUseAverageFrameTime", "", "false"},
        {"application.getOption", "96", "nil"},
        {"application.isPluginRegistered", "'native'", "false"},
        {"application.isOverlayMoviePlaying", "", "false"},
        {"application.getAudioListenerObject", "", "nil"},
        {"application.getCurrentUserMainObject", "", "nil"},
        {"user.isLocal", "application.getUser(1)", "true"},
        {"user.isLocal", "application.getUser(2)", "false"},
        {"user.isLocal", "{}", "false"},
        {"user.getID", "application.getUser(1)", "1"},
        {"user.getID", "nil", "0"},
        {"user.getSceneName", "application.getUser(2)", "''"},
        {"user.getAIModelCount", "application.getCurrentUser()", "2"},
        {"user.getAIModelNameAt", "application.getCurrentUser(), 0", "'Probe'"},
        {"user.hasAIModel", "application.getCurrentUser(), 'Probe'", "true"},
        {"user.hasAIModel", "application.getUser(2), 'Probe'", "false"},
        {"user.getAIState", "application.getCurrentUser(), 'Holder'", "''"},
        {"user.getActiveCamera", "application.getUser(1)", "nil"},
        {"user.setActiveCamera", "application.getUser(1), application.getUser(1)", "false"},
        {"user.getScene", "application.getUser(1)", "nil"},
        {"user.getScenePreloadingStatus", "application.getUser(1)", "-1"},
        {"user.getEnvironmentStatus", "application.getUser(2)", "1"},
        {"user.getEnvironmentStatus", "application.getUser(1)", "0"},
        {"user.getEnvironmentSaveResult", "application.getUser(1)", "0"},
        {"user.getEnvironmentLoadResult", "application.getUser(1)", "0"},
        {"user.setEnvironmentTitle", "application.getUser(1), 'T'", "true"},
        {"user.getEnvironmentTitle", "application.getUser(1)", "'T'"},
        {"user.setEnvironmentDescription", "application.getUser(2), 'D'", "false"},
        {"user.getEnvironmentDescription", "application.getUser(2)", "''"},
        {"user.setEnvironmentVariable", "application.getUser(1), 'b', false", "true"},
        {"user.getEnvironmentVariable", "application.getUser(1), 'b'", "false"},
        {"user.getEnvironmentVariableCount", "application.getUser(1)", "1"},
        {"user.getEnvironmentVariableStatus", "application.getUser(1), 'none'", "1"},
        {"user.clearEnvironment", "application.getUser(2)", "false"},
        {"user.getRenderPriority", "application.getUser(2)", "0"},
        {"user.getClearMode", "application.getUser(1)", "0"},
        {"user.isRenderingEnabled", "application.getUser(2)", "false"},
        {"user.getLocalSoundSourceObject", "application.getUser(1)", "nil"},
        {"user.getLocalSoundSourceReferenceDistance", "application.getUser(1)", "1"},
        {"user.sendEventImmediate", "application.getCurrentUser(), 'Holder', 'onPair', 'a', 'b'", "'b','a'"},
    };
    // A mismatch does not end the loop. The message names just the function, so where one has
    // several rows, the compared texts tell them apart.
    for (const Case& c : cases)
        Check(c);
}

// The script-only rows have no native twin; setAudioListenerObject writes its boolean on both sides.
TEST_F(ApplicationUserTwins, Departures)
{
    // Called without arguments, since the answer depends on the name alone. The inner quotes
    // belong to the expected text: the answer arrives as a Lua string and is described like one.
    for (const char* function : {"application.createRuntimeScene", "application.destroyRuntimeScene",
                                 "application.getDataProfileName", "application.saveCurrentUserScreen",
                                 "user.getMainCamera", "user.getMainObject", "user.setDisplay",
                                 "user.deleteEnvironment", "user.getEnvironmentDeleteResult"})
        EXPECT_EQ(Native(function), "'no native'") << function;
    // Clearing the listener with nil counts as success, and doing it again through the native call
    // does too.
    EXPECT_EQ(Script("application.setAudioListenerObject(nil)"), "true");
    EXPECT_EQ(Native("application.setAudioListenerObject", "nil"), "true");
    EXPECT_EQ(Script("application.getDataProfileName()"), "''");
    // User 2 is the remote user, and asking for its main camera gives nil rather than an error.
    EXPECT_EQ(Script("user.getMainCamera(application.getUser(2))"), "nil");
    // No environment has been deleted in this test, because the native deleteEnvironment above
    // found no function to run, so the result is still 0.
    EXPECT_EQ(Script("user.getEnvironmentDeleteResult(application.getUser(1))"), "0");
}
