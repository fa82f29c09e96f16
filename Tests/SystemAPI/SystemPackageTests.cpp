// The system package as script and as native: the answers of this machine, client functions,
// clipboard, a fixed clock, location through the fixed provider, listings and URLs.
#include "SystemAPITestsSupport.h"
#include "../WaitSupport.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Location/LocationDelegate.h"
#include "EngineCore/LowLevel/Location/LocationState.h"
#include "EngineCore/LowLevel/System/System.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <thread>

using namespace SystemAPITestsSupport;

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string Folder(bool (*get)(String&))
{
    String path;
    if (!get(path))
        return "";
    path.ReplaceChar('\\', '/');
    return path.GetBuffer() != nullptr ? path.GetBuffer() : "";
}

TEST_F(SystemAPITest, AnswersOfThisMachine)
{
    const Case cases[] = {
        {"system.getOSType", "", "4"},
        {"system.getOSVersionString", "", Quoted(System::GetOSVersionString())},
        {"system.getDeviceModel", "", Quoted(System::GetDeviceModel())},
        {"system.getDeviceName", "", Quoted(System::GetDeviceName())},
        {"system.getDeviceUniqueIdentifier", "", Quoted(System::GetDeviceUniqueIdentifier())},
        {"system.getOSLanguage", "", std::to_string(System::GetLanguage())},
        {"system.getClientType", "", "0"},
        {"system.getHomeDirectory", "", Quoted(Folder(&System::GetHomeDirectory))},
        {"system.getDocumentsDirectory", "", Quoted(Folder(&System::GetDocumentsDirectory))},
        {"system.hasPersistentStorageManager", "", "false"},
        {"system.openPersistentStorageManager", "1, 2, true", "false"},
        // The graphics device is not started in this game: no description, no capability.
        {"system.getGPUModelDescription", "", "''"},
        {"system.getGPUCapability", "0", "false"},
        {"system.getSupportedScreenResolutionAt", "system.getSupportedScreenResolutionCount()", "nil,nil"},
        {"system.getClientConfigString", "'no such option'", "nil"},
    };
    for (const Case& c : cases)
        Check(c);
    EXPECT_EQ(RunHere("return tostring(system.getLanguage() == system.getOSLanguage())"), "true");
    EXPECT_EQ(NativeAPITable::Find("system", "getLanguage"), nullptr);
    u32 major = 0, minor = 0, patch = 0;
    ASSERT_TRUE(System::GetOSVersion(major, minor, patch));
    Check({"system.getOSVersion", "", std::to_string(major) + "," + std::to_string(minor) + "," + std::to_string(patch)});
}

TEST_F(SystemAPITest, ClipboardRoundTrip)
{
    Check({"system.setClipboardText", "'copied text'", ""});
    Check({"system.getClipboardText", "", "'copied text'"});
    // An empty text leaves the clipboard as it was.
    Check({"system.setClipboardText", "''", ""});
    Check({"system.getClipboardText", "", "'copied text'"});
}

// A client function that records what it was given and answers with a row of outputs.
struct ClientRecorder {
    static inline u32 count = 0;
    static inline std::string inputs;
    static inline std::vector<Record> outputs;

    static u32 Call(u32 argumentCount, const Record* arguments, Record* results)
    {
        count = argumentCount;
        inputs = DescribeAll(argumentCount, arguments);
        for (size_t i = 0; i < outputs.size(); ++i)
            results[i] = outputs[i];
        return static_cast<u32>(outputs.size());
    }
};

// Any number of values joined by commas (a plug-in function takes fewer than 32).
const std::string kJoin = "local function join(...) local s = '' for i = 1, arg.n do s = s .. (i > 1 and ',' or '') .. "
                          "tostring(arg[i]) end return s end ";

TEST_F(SystemAPITest, ClientFunctionsTakeAtMostThirtyTwoValuesEachWay)
{
    static const K7ZX::AIFunction function = {"recorder", &ClientRecorder::Call};
    static const K7ZX::AIFunction boastful = {"boastful", [](u32 c, const Record* a, Record* r) {
                                                  ClientRecorder::Call(c, a, r);
                                                  return 40u;
                                              }};
    ASSERT_TRUE(Kernel::GetInstance()->RegisterClientFunction("recorder", &function));
    ASSERT_TRUE(Kernel::GetInstance()->RegisterClientFunction("boastful", &boastful));
    std::string forty;
    std::string firstThirtyTwo;
    for (int i = 1; i <= 40; ++i) {
        forty += ", " + std::to_string(i);
        if (i <= 32)
            firstThirtyTwo += (i > 1 ? "," : "") + std::to_string(i);
    }
    // The native with the name and 40 numbers, called directly (a plug-in function gets fewer).
    auto native = [&](const char* name) {
        std::vector<Record> arguments(41);
        arguments[0].SetString(name);
        for (int i = 1; i <= 40; ++i)
            arguments[i].SetNumber(static_cast<f32>(i));
        Record results[NativeAPITable::kMaxVariableResults];
        EXPECT_TRUE(runtime->BeginOutermostCall());
        const u32 written = NativeCaller::Lookup("system.callClientFunction")(41, arguments.data(), results);
        const std::string described = DescribeAll(written, results);
        runtime->EndOutermostCall();
        return described;
    };

    // Three outputs, the second of a type no script value has: the copy ends there.
    ClientRecorder::outputs.assign(3, Record());
    ClientRecorder::outputs[0].SetNumber(7.0f);
    ClientRecorder::outputs[1].type = 4;
    ClientRecorder::outputs[2].SetString("never");
    EXPECT_EQ(RunHere(kJoin + "return join(system.callClientFunction('recorder'" + forty + "))"), "7");
    EXPECT_EQ(ClientRecorder::count, 32u);
    EXPECT_EQ(ClientRecorder::inputs, firstThirtyTwo);
    ClientRecorder::count = 0;
    EXPECT_EQ(native("recorder"), "7");
    EXPECT_EQ(ClientRecorder::count, 32u);
    EXPECT_EQ(ClientRecorder::inputs, firstThirtyTwo);

    // A script table travels as nil, and its slot still counts; every value type comes back.
    ClientRecorder::outputs.assign(4, Record());
    ClientRecorder::outputs[1].SetBoolean(true);
    ClientRecorder::outputs[2].SetString("text");
    ClientRecorder::outputs[3].SetNumber(0.5f);
    Check({"system.callClientFunction", "'recorder', 'a', {}, false", "nil,true,'text',0.5"});
    EXPECT_EQ(ClientRecorder::count, 3u);
    EXPECT_EQ(ClientRecorder::inputs, "'a',nil,false");

    // A function that claims more outputs than there is room for gives the first 32.
    ClientRecorder::outputs.assign(32, Record());
    for (int i = 0; i < 32; ++i)
        ClientRecorder::outputs[i].SetNumber(static_cast<f32>(i + 1));
    EXPECT_EQ(RunHere(kJoin + "return join(system.callClientFunction('boastful'))"), firstThirtyTwo);
    EXPECT_EQ(native("boastful"), firstThirtyTwo);

    Check({"system.callClientFunction", "'missing'", "", {"Could not find client function 'missing'"}});
}

// Sunday 1 January 2023, one minute and one second after local midnight.
i64 FixedClock()
{
    std::tm local{};
    local.tm_year = 123;
    local.tm_mon = 0;
    local.tm_mday = 1;
    local.tm_min = 1;
    local.tm_sec = 1;
    local.tm_isdst = -1;
    return static_cast<i64>(std::mktime(&local));
}

TEST_F(SystemAPITest, DateFieldsOnAFixedClock)
{
    System::SetTimeSource(&FixedClock);
    const Case cases[] = {
        {"system.getYear", "", "2023"},
        {"system.getMonth", "", "0"},
        {"system.getDayOfMonth", "", "1"},
        {"system.getDayOfWeek", "", "0"},
        {"system.getTimeOfDay", "", "61"},
        {"system.getUnixTimestampString", "", Quoted(std::to_string(FixedClock()))},
    };
    for (const Case& c : cases)
        Check(c);
    System::SetTimeSource(nullptr);
}

TEST_F(SystemAPITest, LocationAndHeadingThroughTheFixedProvider)
{
    LocationSettings settings;
    settings.provider = "fixed";
    settings.latitude = 48.5f;
    settings.longitude = 2.25f;
    settings.altitude = 35.0f;
    settings.magneticHeading = 90.0f;
    settings.trueHeading = 92.0f;
    LocationDelegate_Configure(settings);
    LocationState* location = Kernel::GetInstance()->GetLocationState();
    location->Shutdown(); // probed again with the fixed provider

    Check({"system.getLastKnownHeading", "", "-1"});
    Check({"system.getLastKnownLocation", "", "0,0,0"});
    Check({"system.areLocationUpdatesSupported", "", "true"});
    Check({"system.areHeadingUpdatesSupported", "", "true"});
    Check({"system.enableLocationUpdates", "true", "true"});
    Check({"system.enableHeadingUpdates", "true", "true"});
    location->Update(); // the kernel frame reads the provider
    const Case cases[] = {
        {"system.areLocationUpdatesEnabled", "", "true"},
        {"system.getLastKnownLocation", "", "48.5,2.25,35"},
        {"system.getLastKnownHeading", "", "90"},
        {"system.getLastKnownTrueHeading", "", "92"},
    };
    for (const Case& c : cases)
        Check(c);
    Check({"system.enableHeadingUpdates", "false", "true"});
    Check({"system.getLastKnownTrueHeading", "", "-1"});

    location->Shutdown();
    LocationDelegate_Configure(LocationSettings());
    Check({"system.areLocationUpdatesSupported", "", "false"});
    Check({"system.enableLocationUpdates", "true", "false"});
    Check({"system.areLocationUpdatesEnabled", "", "false"});
}

class Listings : public SystemAPITest {
protected:
    void SetUp() override
    {
        SystemAPITest::SetUp();
        listed = folder + "listed";
        std::filesystem::create_directories(listed + "/beta");
        std::filesystem::create_directories(listed + "/alpha");
        for (const char* name : {"b.txt", "a.txt", "c.dat"})
            std::ofstream(listed + "/" + name) << name;
    }
    // The call's result and then the table's elements, in one outermost call.
    std::string List(const std::string& call)
    {
        return RunHere("local t = table.newInstance() local found = " + call +
                       " local s = tostring(found) for i = 0, table.getSize(t) - 1 do s = s .. ',' .. table.getAt(t, i) end return s");
    }
    std::string listed;
};

TEST_F(Listings, LaterNamesFirst)
{
    for (const char* prefix : {"system.findFiles(", "native.call('system.findFiles', "}) {
        const std::string call = std::string(prefix) + "t, '" + listed + "', ";
        EXPECT_EQ(List(call + "'*.txt')"), "true,b.txt,a.txt");
        EXPECT_EQ(List(call + "'*.png')"), "false");
        EXPECT_EQ(List(call + "'*.txt') found = " + call + "'*.dat')"), "true,b.txt,a.txt,c.dat");
    }
    EXPECT_EQ(List("system.findDirectories(t, 'file://" + listed + "/')"), "true,beta,alpha");
    EXPECT_EQ(List("native.call('system.findDirectories', t, '" + listed + "/missing')"), "false");
}

// A handle that names no table gets nothing, and the call says so.
TEST_F(Listings, AHandleThatIsNoTableGetsNothing)
{
    const std::string arguments = "h, '" + listed + "', '*.txt'";
    EXPECT_EQ(RunHere("local h = application.getCurrentUser() return native.describe(system.findFiles(" + arguments +
                      "), native.call('system.findFiles', " + arguments + "), system.findDirectories(h, '" + listed + "'))"),
              "false,false,false");
}

struct URLRecorder {
    static inline std::vector<std::string> calls;
    static bool Open(const String& url, const String& target, void*)
    {
        calls.push_back(std::string(url.GetBuffer()) + "|" + (target.GetBuffer() != nullptr ? target.GetBuffer() : ""));
        return true;
    }
};

TEST_F(SystemAPITest, URLsReachTheClientOrTheOpenerAsOneArgument)
{
    Kernel::GetInstance()->SetOpenURLCallback(&URLRecorder::Open, nullptr);
    URLRecorder::calls.clear();
    Check({"system.openURL", "'http://example.invalid/a b', '_blank'", ""});
    EXPECT_EQ(URLRecorder::calls, (std::vector<std::string>{"http://example.invalid/a b|_blank", "http://example.invalid/a b|_blank"}));
    Kernel::GetInstance()->SetOpenURLCallback(nullptr, nullptr);

    // Without the client's callback the system's opener runs with the URL as its one argument:
    // no shell reads it.
    const std::string opener = folder + "opener.sh";
    const std::string written = folder + "arguments.txt";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" << written << ".part' && mv '" << written
                          << ".part' '" << written << "'\n";
    std::filesystem::permissions(opener, std::filesystem::perms::owner_all);
    System::SetURLOpener(opener.c_str());
    // A host that is nobody's, by number: a game's web link is checked on its resolved host.
    const std::string url = "http://198.51.100.7/?q=1;touch " + folder + "pwned";
    RunHere("system.openURL('" + url + "', '') return nil");
    // The opener starts on a thread of its own: the setting stays until it has run.
    WaitSupport::Until([&] { return std::filesystem::exists(written); });
    System::SetURLOpener(nullptr);
    std::ifstream in(written);
    std::string count, argument;
    std::getline(in, count);
    std::getline(in, argument);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(argument, url);
    EXPECT_FALSE(std::filesystem::exists(folder + "pwned"));
}

// Some mail clients attach the local file that a mail link's attach or attachment parameter
// names: such a link never reaches the opener, however the parameter is spelt; the same words
// elsewhere in the link do not stop it.
TEST_F(SystemAPITest, AMailLinkThatAsksForAnAttachmentIsNotOpened)
{
    Kernel::GetInstance()->SetOpenURLCallback(&URLRecorder::Open, nullptr);
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"mailto:a@example.test?attach=/etc/passwd", false},
        {"mailto:a@example.test?subject=hi&ATTACHMENT=file:///etc/passwd", false},
        {"mailto:a@example.test?subject=hi;Attach=x", false},
        {"mailto:a@example.test?%61ttach=x", false},
        {"mailto:a@example.test&attach=x", false},
        {"mailto:a@example.test?attach", false},
        {"mailto:a@example.test?subject=attach&body=attachment", true},
        {"mailto:a@example.test?body=see%26attach%3Dx", true},
    };
    for (const auto& c : cases) {
        URLRecorder::calls.clear();
        RunHere(std::string("system.openURL('") + c.url + "', '') return nil");
        EXPECT_EQ(!URLRecorder::calls.empty(), c.opened) << c.url;
    }
    Kernel::GetInstance()->SetOpenURLCallback(nullptr, nullptr);
}

} // namespace
