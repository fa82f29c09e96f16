/*
 * Checks how a game finds, checks, loads and unloads native plug-in libraries from their folders.
 * A plug-in reaches the disk either by extraction from a signed pack or by being written straight
 * into a folder, which may be named as the player's own; the load rules differ between the two.
 * The game then reads the manifest, chooses the library for the platform, opens it and records the
 * plug-in, logging one line for each outcome. The tests assert on those lines, on the game's list
 * of plug-ins, on values a script handler computes with the plug-in, and on whether the loader
 * still holds the library.
 */
#include "NativePluginTestsSupport.h"

#include "AIModelBuilder.h"
#include "TestPlugin/TestPlugin.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "Lua50/lua50.h"

#include <dlfcn.h>

#include <functional>

using namespace NativePluginTestsSupport;
using Corvane::Tools::AIModelBuilder;

namespace {

// The name in this line is the one from the manifest, not the identifier TestPlugin used for
// folders and lookups.
const std::string kRegistered = "M Registered native plugin : Test Plugin";

// Adds a script side to the common fixture: MakeGameWithHandler writes a model whose handler uses
// the plug-in, and Poke runs that handler and returns what it computed. The game must be started
// between the two.
class NativePluginLoadingTest : public NativePluginFixture {
protected:
    // A game whose main AI model "Brain" keeps what its handler "onPoke" computes in `result`.
    EC::Game* MakeGameWithHandler(const std::string& pokeSource, const std::vector<std::string>& plugins = {})
    {
        // The model is written before the game is made, and listed in its description under the
        // same name.
        AIModelBuilder brain("Brain");
        brain.Handler("onPoke", "function Brain.onPoke() " + pokeSource + " end");
        std::string error;
        EXPECT_TRUE(brain.Write(folder, &error)) << error;
        GameWriter::Game description;
        description.aiModels = {"Brain"};
        description.plugins = plugins;
        return MakeGame("Main", description);
    }

    // Queues onPoke for the first player, lets one game update deliver it, and returns the global
    // `result` as text. An unset result comes back as "(nil)", so a handler that failed shows up
    // as a mismatch in the caller's comparison.
    std::string Poke(EC::Game* game)
    {
        game->GetMessageManager()->PushString("onPoke");
        game->GetMessageManager()->QueueMessage(game->FindPlayer(0), "Brain", EC::MessageManager::kUserEvent);
        game->Update();
        lua50_State* state = game->GetAIRuntime()->GetLuaState();
        lua50_getglobal(state, "result");
        const char* text = lua50_tostring(state, -1);
        // Copied before the pop, because Lua may free the string once it is off the stack.
        std::string value = text != nullptr ? text : "(nil)";
        lua50_pop(state, 1);
        return value;
    }

    // The entry and whether the library is still mapped by the loader (only meaningful for a
    // library no other test holds).
    bool HasEntry(EC::Game* game, const char* id) { return game->GetNativePlugins().Find(id) != nullptr; }
};

// The whole good path in one test: extraction from a signed pack, loading at start because the
// game's description names the plug-in, use from a script, and unloading at stop.
TEST_F(NativePluginLoadingTest, PackPluginLoadsAtStartAndAnswersAHandler)
{
    std::string plugins = ExtractFromPack(PluginSetup());
    EC::Game* game = MakeGameWithHandler(
        "result = testplugin.add(2, 3) .. '|' .. testplugin.kAnswer .. '|' .. testplugin.kGreeting .. '|' .. "
        "testplugin.getContentsDirectory() .. '|' .. tostring(testplugin.hasNative('log', 'message'))",
        {"TestPlugin"});
    ASSERT_NE(game, nullptr);
    // Set before Start, which is when the plug-ins named in the description are looked for.
    game->SetPluginsFolder(plugins.c_str());
    ASSERT_TRUE(game->Start());
    EXPECT_TRUE(Logged("M Found 0 statically linked native plugin"));
    EXPECT_TRUE(Logged("M Valid certificate found in native plugin manifest file : " + plugins + "TestPlugin/Manifest.xml"));
    EXPECT_TRUE(Logged(kRegistered));
    EXPECT_FALSE(Logged("W Could not register all referenced native plugins !"));
    // The plug-in calls natives by script name: the answer follows what the engine handed it.
    ::K7ZX::Plugin* loaded = reinterpret_cast<::K7ZX::Plugin*>(game->GetNativePlugins().Find("TestPlugin")->plugin);
    const bool hasLog = static_cast<TestPlugin::Plugin*>(loaded)->GetEngineAPI().Find("log", "message") != nullptr;
    // The text joins five answers with bars: 2 + 3 gives 5, then the two constants, the plug-in's
    // contents folder, and whether it found log.message. The last is taken from the loaded
    // instance's own table, so the test holds whether or not the engine offers that native.
    EXPECT_EQ(Poke(game), "5|42|hello|" + plugins + "TestPlugin/Contents|" + (hasLog ? "true" : "false"));

    game->Stop();
    EXPECT_TRUE(Logged("M Unregistered native plugin file : Test Plugin"));
    EXPECT_EQ(game->GetNativePlugins().GetCount(), 0u);
}

// Every refusal leaves no entry behind (a second attempt is refused again, not waved through)
// and reports false with its own line.
TEST_F(NativePluginLoadingTest, RefusedLoads)
{
    Credentials& c = TestCredentials();
    struct Case {
        // Shown by SCOPED_TRACE, so a failure names its row.
        const char* label;
        // Lays out the plug-in; returns the plug-ins folder the game looks in.
        std::function<std::string(NativePluginLoadingTest&)> prepare;
        // Passed to LoadNativePlugin. It is mostly the folder name, but some rows use it to try a
        // path instead.
        std::string identifier;
        // The expected warning; "{P}" stands for the plug-ins folder.
        std::string warning;
    };
    // Builds a prepare step that packs the plug-in after `change` has altered it, signed by
    // `signer` or, when that is null, by the valid publisher. The step runs later, once the row
    // has a fresh fixture.
    auto packWith = [](std::function<void(PluginSetup&)> change, const Publisher* signer = nullptr) {
        return [change, signer](NativePluginLoadingTest& test) {
            PluginSetup setup;
            change(setup);
            return test.ExtractFromPack(setup, signer != nullptr ? *signer : TestCredentials().valid);
        };
    };
    // Made under the development setting, which lets the pack step pass them, and loaded
    // without it.
    auto devPackWith = [](std::function<void(PluginSetup&)> change, const Publisher* signer) {
        // Unlike packWith, this needs a signer, as the pointer is dereferenced without a test.
        return [change, signer](NativePluginLoadingTest& test) {
            EC::NativePluginExtractor::SetAllowUnsignedPlugins(true);
            PluginSetup setup;
            change(setup);
            std::string plugins = test.ExtractFromPack(setup, *signer);
            // Switched off before the load, so the game applies its full rules to files that the
            // extraction let through.
            EC::NativePluginExtractor::SetAllowUnsignedPlugins(false);
            return plugins;
        };
    };
    // Writes the plug-in straight to disk, with no pack, and names the folder as the player's.
    // Rows built this way get past the check against a pack and so reach the later refusals, such
    // as a malformed manifest or a missing entry point.
    auto inPlayerFolder = [](std::function<void(PluginSetup&)> change) {
        return [change](NativePluginLoadingTest& test) {
            PluginSetup setup;
            change(setup);
            const std::string player = test.folder + "player/";
            test.WriteFolder(player, setup);
            EC::GameFactory::SetPlayerPluginsFolder(player.c_str());
            return player;
        };
    };
    // For rows where the files are in order and the fault lies elsewhere, as in the identifier or
    // in a later change on disk.
    auto same = [](PluginSetup&) {};
    const std::string manifest = "Manifest.xml";
    // Relative to the plug-ins folder, so it serves both for paths on disk and after "{P}" in a
    // warning.
    const std::string library = "TestPlugin/Contents/Linux/libtestplugin.so";

    // The rows roughly follow the steps of a load: finding and parsing the manifest, choosing a
    // library, checking the identifier, opening the file, then certificates and signed contents.
    // Each warning belongs to one step, so a row also shows that the earlier steps let it pass.
    std::vector<Case> cases = {
        {"no plug-in folder", [](NativePluginLoadingTest& test) { return test.folder + "Plugins/"; }, "Missing",
         "W Could not open or parse native plugin manifest file : {P}Missing/Manifest.xml"},
        {"manifest not XML",
         inPlayerFolder([](PluginSetup& s) { s.pluginAttributes = "name=\"Test Plugin\" <<"; }), "TestPlugin",
         "W Could not open or parse native plugin manifest file : {P}TestPlugin/Manifest.xml"},
        {"plugin without name", inPlayerFolder([](PluginSetup& s) { s.pluginAttributes = ""; }), "TestPlugin",
         "W Malformed native plugin manifest file : {P}TestPlugin/Manifest.xml"},
        {"only other platforms",
         inPlayerFolder([](PluginSetup& s) {
             // Neither entry fits: the first is for another platform, and the second is for Linux
             // but names a toolset.
             s.files = "<platform type=\"iOS\"><arch type=\"arm64\">lib.dylib</arch></platform>"
                       "<platform type=\"Linux\" toolset=\"old\"><arch type=\"x86_64\">libtestplugin.so</arch></platform>";
         }),
         "TestPlugin",
         "W No native library file found for this platform in native plugin manifest file : {P}TestPlugin/Manifest.xml"},
        {"arch without type",
         inPlayerFolder([](PluginSetup& s) { s.files = "<platform type=\"Linux\"><arch>libtestplugin.so</arch></platform>"; }),
         "TestPlugin",
         "W No native library file found for this architecture in native plugin manifest file : "
         "{P}TestPlugin/Manifest.xml"},
        {"empty library name",
         inPlayerFolder([](PluginSetup& s) { s.files = "<platform type=\"Linux\"><arch type=\"x86_64\"></arch></platform>"; }),
         "TestPlugin",
         "W Empty library file name for this platform/architecture in native plugin manifest file : "
         "{P}TestPlugin/Manifest.xml"},
        {"library name ../x",
         inPlayerFolder([](PluginSetup& s) { s.files = "<platform type=\"Linux\"><arch type=\"x86_64\">../x</arch></platform>"; }),
         "TestPlugin", "W Invalid library file name in native plugin manifest file : {P}TestPlugin/Manifest.xml"},
        {"absolute library name",
         inPlayerFolder([](PluginSetup& s) {
             // The path leads to a real, loadable plug-in, so the refusal can only come from the
             // name being absolute.
             s.files = std::string("<platform type=\"Linux\"><arch type=\"x86_64\">") + CORVANE_TEST_PLUGIN +
                       "</arch></platform>";
         }),
         "TestPlugin", "W Invalid library file name in native plugin manifest file : {P}TestPlugin/Manifest.xml"},
        {"identifier ../x", inPlayerFolder(same), "../x", "W Invalid native plugin identifier : ../x"},
        {"absolute identifier", inPlayerFolder(same), "/tmp", "W Invalid native plugin identifier : /tmp"},
        {"no library", inPlayerFolder([](PluginSetup& s) { s.library.clear(); }), "TestPlugin",
         "W Could not open native plugin file : {P}" + library},
        {"no entry point", inPlayerFolder([](PluginSetup& s) { s.library = CORVANE_NO_ENTRY_PLUGIN; }), "TestPlugin",
         "W Could not find valid entry point in native plugin file : {P}" + library},
        {"null plug-in", inPlayerFolder([](PluginSetup& s) { s.library = CORVANE_NULL_PLUGIN; }), "TestPlugin",
         "W Native plugin file gave no plugin instance : {P}" + library},
        {"foreign certificate", devPackWith([&](PluginSetup& s) { s.certified = &c.foreign; }, &c.foreign),
         "TestPlugin", "W Invalid certificate found in native plugin manifest file : {P}TestPlugin/Manifest.xml"},
        {"self-signed certificate", devPackWith([&](PluginSetup& s) { s.certified = &c.selfSigned; }, &c.selfSigned),
         "TestPlugin", "W Invalid certificate found in native plugin manifest file : {P}TestPlugin/Manifest.xml"},
        {"expired certificate", devPackWith([&](PluginSetup& s) { s.certified = &c.expired; }, &c.expired),
         "TestPlugin", "W Invalid certificate found in native plugin manifest file : {P}TestPlugin/Manifest.xml"},
        {"pack plug-in without certificate", devPackWith([](PluginSetup& s) { s.certified = nullptr; }, &c.valid),
         "TestPlugin", "W No certificate found in native plugin manifest file : {P}TestPlugin/Manifest.xml"},
        {"flipped library byte",
         [&](NativePluginLoadingTest& test) {
             // Starts from a properly extracted plug-in, which would load as it is, so the single
             // change that follows is the only cause of the refusal.
             std::string plugins = packWith(same)(test);
             Bytes bytes = ReadBytes(plugins + library);
             // Flips one bit in the middle; the size stays the same, so a check of the length
             // alone would miss it.
             bytes[bytes.size() / 2] ^= 0x01;
             WriteBytes(plugins + library, bytes);
             return plugins;
         },
         "TestPlugin", "W Unverified native plugin file : {P}" + library},
        {"manifest changed after extraction",
         [&](NativePluginLoadingTest& test) {
             std::string plugins = packWith(same)(test);
             Bytes bytes = ReadBytes(plugins + "TestPlugin/" + manifest);
             // One byte differs from the manifest that was extracted, and the expected warning
             // names the manifest and not the library.
             bytes[1] = 'M';
             WriteBytes(plugins + "TestPlugin/" + manifest, bytes);
             return plugins;
         },
         "TestPlugin", "W Unverified native plugin file : {P}TestPlugin/Manifest.xml"},
        {"game data folder is not the player's",
         [](NativePluginLoadingTest& test) {
             // The same files that load from the player's folder, but this folder is only handed
             // to the game and never named as the player's. With no pack behind them either, they
             // are refused.
             test.WriteFolder(test.folder + "Plugins/", PluginSetup());
             return test.folder + "Plugins/";
         },
         "TestPlugin", "W Unverified native plugin file : {P}TestPlugin/Manifest.xml"},
        {"library escaping its folder",
         [&](NativePluginLoadingTest& test) {
             // Written without a library, so that the link below can take its place.
             std::string player = inPlayerFolder([](PluginSetup& s) { s.library.clear(); })(test);
             fs::create_directories(player + "TestPlugin/Contents/Linux");
             // The name inside the plug-in folder is valid and the target is a working plug-in;
             // only the place the link leads to is wrong.
             fs::create_symlink(CORVANE_TEST_PLUGIN, player + library);
             return player;
         },
         "TestPlugin", "W Native plugin file lies outside its plugin folder : {P}" + library},
    };

    for (Case& test : cases) {
        SCOPED_TRACE(test.label);
        // Gives each row a new fixture by hand. GoogleTest has already called SetUp once and will
        // call TearDown once at the end, so the pairs stay balanced.
        TearDown();
        SetUp();
        EC::Game* game = MakeGame("Main");
        ASSERT_NE(game, nullptr);
        // Runs after SetUp, since the prepare steps write below the new fixture's folder and may
        // set the player's folder.
        std::string plugins = test.prepare(*this);
        // Rows that named a player folder are found through it; the others need the folder set on
        // the game.
        if (EC::GameFactory::GetPlayerPluginsFolder().IsEmpty())
            game->SetPluginsFolder(plugins.c_str());
        std::string warning = test.warning;
        // The 3 is the length of "{P}". The two rows about identifiers have no placeholder and
        // keep their text as written.
        if (size_t at = warning.find("{P}"); at != std::string::npos)
            warning.replace(at, 3, plugins);
        for (int attempt = 0; attempt < 2; ++attempt) {
            // Cleared for each attempt, so the second must log the warning itself and cannot pass
            // on the first one's line.
            Lines().clear();
            EXPECT_FALSE(game->LoadNativePlugin(test.identifier.c_str())) << "attempt " << attempt;
            EXPECT_TRUE(Logged(warning)) << "attempt " << attempt << ", wanted: " << warning;
            EXPECT_FALSE(Logged(kRegistered));
            EXPECT_EQ(game->GetNativePlugins().GetCount(), 0u);
        }
    }
}

// With external plug-ins the files are installed beside the pack, not written out of it: each
// loads only while it holds the bytes the pack's signature covered.
TEST_F(NativePluginLoadingTest, ExternalPluginFilesAreCheckedAgainstThePack)
{
    // On only during the extraction, which then records what the pack's signature covers without
    // writing the files.
    EC::PakFile::SetExternalPlugins(true);
    PluginSetup setup;
    const Bytes library = ReadBytes(setup.library);
    // Made from the same setup and library bytes as the pack, so that the manifest written below
    // matches the one inside it.
    const Bytes manifest = SignedManifest(setup, TestCredentials().valid, {{setup.LibraryEntry(), library}});
    std::string plugins = ExtractFromPack(setup);
    EC::PakFile::SetExternalPlugins(false);
    ASSERT_FALSE(fs::exists(plugins + "TestPlugin/Manifest.xml")) << "nothing is written";
    WriteBytes(plugins + "TestPlugin/Manifest.xml", manifest);
    WriteBytes(plugins + "TestPlugin/Contents/Linux/libtestplugin.so", library);

    EC::Game* game = MakeGame("Main");
    game->SetPluginsFolder(plugins.c_str());
    // Loads without starting the game, since only the check of the files matters here.
    EXPECT_TRUE(game->LoadNativePlugin("TestPlugin"));
    EXPECT_TRUE(Logged(kRegistered));
    // Without this the plug-in would still be in the game's list, and the next load would succeed
    // without looking at the changed file.
    game->UnloadNativePlugins();

    Bytes rewritten = library;
    // A single flipped bit, with the manifest left as it was, so the refusal must name the
    // library.
    rewritten[rewritten.size() / 2] ^= 0x01;
    WriteBytes(plugins + "TestPlugin/Contents/Linux/libtestplugin.so", rewritten);
    Lines().clear();
    EXPECT_FALSE(game->LoadNativePlugin("TestPlugin"));
    EXPECT_TRUE(Logged("W Unverified native plugin file : " + plugins + "TestPlugin/Contents/Linux/libtestplugin.so"));
}

// A library without a usable entry point is closed again, not left mapped.
TEST_F(NativePluginLoadingTest, RefusedLibrariesAreClosed)
{
    // Both libraries open successfully and are refused only afterwards, one for its missing entry
    // point and one for returning no instance. That is the point where a handle could be left
    // open.
    for (const char* library : {CORVANE_NO_ENTRY_PLUGIN, CORVANE_NULL_PLUGIN}) {
        SCOPED_TRACE(library);
        PluginSetup setup;
        setup.library = library;
        const std::string player = folder + "player/";
        WriteFolder(player, setup);
        EC::GameFactory::SetPlayerPluginsFolder(player.c_str());
        EC::Game* game = MakeGame("Main");
        const std::string path = player + "TestPlugin/Contents/Linux/libtestplugin.so";
        EXPECT_FALSE(game->LoadNativePlugin("TestPlugin"));
        // With RTLD_NOLOAD dlopen loads nothing: it returns a handle only if the library is
        // already in the process, so null means it was closed.
        void* still = dlopen(fs::canonical(path).c_str(), RTLD_NOW | RTLD_NOLOAD);
        EXPECT_EQ(still, nullptr);
        // A handle found this way adds a reference, which has to be given back even when the
        // expectation has failed.
        if (still != nullptr)
            dlclose(still);
        // Clears the folder, so the next library starts from files of its own.
        fs::remove_all(player);
    }
}

// Shows that a plug-in without a certificate loads from the player's folder with a warning, and
// that an embedded client refuses the very same files.
TEST_F(NativePluginLoadingTest, PlayerFolderIsTrustedByWhereItLies)
{
    PluginSetup setup;
    // Writes a manifest with no certificate at all, the case where the folder alone decides.
    setup.certified = nullptr;
    const std::string player = folder + "player/";
    WriteFolder(player, setup);
    EC::GameFactory::SetPlayerPluginsFolder(player.c_str());
    // The description names no plug-in, so the script registers it itself. The call is the first
    // operand of the expression, so testplugin exists by the time testplugin.add is evaluated.
    EC::Game* game = MakeGameWithHandler("result = tostring(application.registerNativePlugin('TestPlugin')) .. '|' .. "
                                         "testplugin.add(1, 1)");
    ASSERT_TRUE(game->Start());
    // True from the registration, then 1 + 1.
    EXPECT_EQ(Poke(game), "true|2");
    EXPECT_TRUE(Logged("W No certificate found in native plugin manifest file : " + player + "TestPlugin/Manifest.xml"));
    EXPECT_TRUE(Logged(kRegistered));
    // Loading it again in the same game does not read the manifest again.
    fs::remove(player + "TestPlugin/Manifest.xml");
    Lines().clear();
    // Succeeds with the manifest gone and logs nothing, since the plug-in is already in the game's
    // list.
    EXPECT_TRUE(game->LoadNativePlugin("TestPlugin"));
    EXPECT_TRUE(Lines().empty());
    // Stopping drops the entry, so the load below has to read the manifest again, and the files
    // are written anew because the manifest was removed.
    game->Stop();

    // An embedded client takes no plug-in without a valid certificate, wherever it lies.
    WriteFolder(player, setup);
    // The same warning text as before now goes with a refusal, so the result of the load and not
    // the log line tells the two cases apart.
    kernel->SetEmbeddedClient(1);
    EXPECT_FALSE(game->LoadNativePlugin("TestPlugin"));
    EXPECT_TRUE(Logged("W No certificate found in native plugin manifest file : " + player + "TestPlugin/Manifest.xml"));
}

// Reads manifests without loading anything, to check which library name is chosen from the
// platform and arch entries and how the persistent attribute is understood. An arch without a type
// is passed over, as is a platform entry with a toolset or for another system.
TEST_F(NativePluginLoadingTest, ManifestPlatformArchitectureAndPersistence)
{
    struct Case {
        // Empty leaves the setup without entries of its own, and those rows expect the usual
        // libtestplugin.so.
        std::string files;
        std::string persistent; // the attribute's value, or none when empty
        const char* library;
        // The rows give 1 for "1" and "true" and 0 for "TRUE", "yes", "2" and a missing attribute,
        // so the comparison is exact and minds the case.
        EC::u8 persistentFlag;
    } cases[] = {
        {"<platform type=\"Linux\"><arch>first.so</arch><arch type=\"arm64\">second.so</arch></platform>", "", "second.so", 0},
        {"<platform type=\"Linux\"><arch type=\"arm64\">arm.so</arch><arch type=\"x86_64\">x64.so</arch></platform>",
         "1", "x64.so", 1},
        {"<platform type=\"Linux\" toolset=\"gcc4\"><arch type=\"x86_64\">old.so</arch></platform>"
         "<platform type=\"iOS\"><arch type=\"x86_64\">ios.so</arch></platform>"
         "<platform type=\"Linux\"><arch type=\"x86_64\">new.so</arch></platform>",
         "true", "new.so", 1},
        {"", "TRUE", "libtestplugin.so", 0},
        {"", "yes", "libtestplugin.so", 0},
        {"", "2", "libtestplugin.so", 0},
    };
    // One game serves all rows, as reading a manifest adds nothing to its list of plug-ins.
    EC::Game* game = MakeGame("Main");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.files + " persistent=" + c.persistent);
        PluginSetup setup;
        setup.files = c.files;
        if (!c.persistent.empty())
            setup.pluginAttributes += " persistent=\"" + c.persistent + "\"";
        // No library file is needed, because only the manifest is read.
        setup.library.clear();
        WriteFolder(folder + "player/", setup);
        EC::String name;
        EC::String library;
        // Neither 0 nor 1, so a flag that was never written fails the comparison in every row.
        EC::u8 persistent = 9;
        ASSERT_TRUE(game->ReadNativePluginManifest((folder + "player/TestPlugin/Manifest.xml").c_str(), name, library,
                                                   persistent, false));
        EXPECT_STREQ(name.GetBuffer(), "Test Plugin");
        EXPECT_STREQ(library.GetBuffer(), c.library);
        EXPECT_EQ(persistent, c.persistentFlag);
    }
}

// A persistent plug-in stays loaded when its game unloads its plug-ins, and loads again at the
// next start; the engine-wide table keeps its first record.
TEST_F(NativePluginLoadingTest, PersistentPluginOutlivesItsGame)
{
    PluginSetup setup;
    setup.pluginAttributes += " persistent=\"true\"";
    const std::string player = folder + "player/";
    WriteFolder(player, setup);
    EC::GameFactory::SetPlayerPluginsFolder(player.c_str());
    // The description is built by a lambda called on the spot; it names the plug-in so that both
    // starts load it.
    EC::Game* game = MakeGame("Main", [] {
        GameWriter::Game description;
        description.plugins = {"TestPlugin"};
        return description;
    }());
    ASSERT_TRUE(game->Start());
    game->Stop();
    // The line a normal unload logs must be absent.
    EXPECT_FALSE(Logged("M Unregistered native plugin file : Test Plugin"));
    // Resolved to its real path, so that the loader is asked about the file itself.
    const std::string path = fs::canonical(player + "TestPlugin/Contents/Linux/libtestplugin.so");
    // The counterpart of the check for refused libraries: here a handle must come back, as the
    // library stays in the process after the stop.
    void* still = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(still, nullptr);
    if (still != nullptr)
        dlclose(still);
    ASSERT_TRUE(game->Start());
    // The second start lists the plug-in in the game again.
    EXPECT_EQ(game->GetNativePlugins().GetCount(), 1u);
    // Still one record after two starts, so loading a persistent plug-in again does not add a
    // second.
    EXPECT_EQ(kernel->GetGameFactory()->GetPersistentPlugins().GetCount(), 1u);
    game->Stop();
}

} // namespace
