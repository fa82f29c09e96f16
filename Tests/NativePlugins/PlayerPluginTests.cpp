// Native plug-ins the way players and authors meet them: k7zplayer run as a process on a
// bundle whose pack carries signed plug-ins, with the test root as its trust-root setting,
// and the README's "Write a native plug-in" steps run as written.
#include "NativePluginTestsSupport.h"

#include "AIModelBuilder.h"
#include "PluginSigner.h"
#include "../Tools/ToolProcess.h"

#include <sstream>

using namespace NativePluginTestsSupport;
using Corvane::Tools::AIModelBuilder;
using Corvane::Tools::PluginSigner;
using ToolTest::ReadText;
using ToolTest::RunTool;
using ToolTest::ToolRun;

namespace {

// The player names this game's folder under its home by this number in hex, which extracted()
// spells out as "5eed"; change both together.
constexpr std::uint32_t kGameIdentifier = 0x5eed;

// No cipher or passphrase is given, so the PEM is unencrypted. BIO_get_mem_data points into the
// BIO's own buffer, so the text is copied into `pem` before BIO_free releases it.
std::string KeyPEM(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    return pem;
}

// Collects one bundle in `files` and plays it in a child process. Call AddPlugin first, then
// AddGame, then Sign for signed plug-ins, then Play; bytes changed after Sign no longer match
// their digest. The kernel settings made by SetUp don't reach the child, which gets its own on the
// command line.
class PlayerPluginTest : public NativePluginFixture {
protected:
    // One plug-in of the bundle: its folder's files as the pack stores them.
    void AddPlugin(const PluginSetup& setup)
    {
        const std::string text = setup.ManifestText();
        // The manifest goes in before the library, so after a first AddPlugin files[0] is the
        // manifest and files[1] the library. Tests index the list on that basis.
        files.emplace_back(setup.ManifestEntry(), Bytes(text.begin(), text.end()));
        files.emplace_back(setup.LibraryEntry(), ReadBytes(setup.library));
    }

    // A game whose user model prints what `source` computes into `result` when the user joins.
    void AddGame(const std::string& source, const std::vector<std::string>& plugins)
    {
        const std::string stage = folder + "stage/";
        AIModelBuilder brain("Brain");
        // `source` must leave its answer in `result`. tostring lets nil and booleans print too:
        // `result = testplugin ~= nil` prints "[Brain] false" when the package is absent.
        brain.Handler("onInit", "function Brain.onInit() " + source + " print('[Brain] ' .. tostring(result)) end");
        std::string error;
        // A failed ASSERT leaves only this helper; the test that called it goes on, with an
        // incomplete `files`.
        ASSERT_TRUE(brain.Write(stage, &error)) << error;
        GameWriter::Game description;
        description.identifier = kGameIdentifier;
        description.aiModels = {"Brain"};
        description.plugins = plugins;
        ASSERT_TRUE(GameWriter::WriteFile(description, stage + "Games/Main.gam"));
        // Names are made relative to the stage with forward slashes, giving "Games/Main.gam" for
        // the game file. The walk has no fixed order, so only entries added before this call have
        // a known index.
        for (const auto& entry : fs::recursive_directory_iterator(stage))
            if (entry.is_regular_file())
                files.emplace_back(fs::relative(entry.path(), stage).generic_string(), ReadBytes(entry.path().string()));
    }

    void Sign(const Publisher& publisher = TestCredentials().valid)
    {
        PluginSigner signer;
        std::string error;
        ASSERT_TRUE(signer.Load(KeyPEM(publisher.key), ToPEM(publisher.certificate), error)) << error;
        ASSERT_TRUE(signer.SignPlugins(files, error)) << error;
    }

    // Packs the files into the bundle and plays it; the log is read into `log`.
    ToolRun Play(std::vector<std::string> settings = {})
    {
        // The bundle is packed anew from `files` at each call, while the home folder stays, so a
        // second Play in one test meets what the first one extracted.
        PackWriter writer{PackWriter::Options()};
        for (const auto& [name, bytes] : files)
            writer.AddFile(name, bytes);
        fs::create_directories(folder + "bundle");
        EXPECT_TRUE(writer.Write(folder + "bundle/K7ZMain.zpq"));
        const std::string root = folder + "root.pem";
        const std::string pem = ToPEM(TestCredentials().root.certificate);
        WriteBytes(root, Bytes(pem.begin(), pem.end()));
        std::vector<std::string> command = {CORVANE_K7ZPLAYER, "--headless", "--driver", "none", "--frames", "3",
                                            "--home", home(), "--setting", "PluginTrustRoots=" + root};
        for (const std::string& setting : settings) {
            command.push_back("--setting");
            command.push_back(setting);
        }
        command.push_back(folder + "bundle");
        ToolRun run = RunTool(command);
        log = ReadText(home() + "K7ZClient.log");
        return run;
    }

    std::string home() const { return folder + "home/"; }
    // Where the player writes the plug-ins of this game's pack.
    std::string extracted() const { return home() + "5eed/Plugins/"; }
    bool InLog(const std::string& text) const { return log.find(text) != std::string::npos; }

    std::vector<PluginSigner::File> files;
    std::string log;
};

TEST_F(PlayerPluginTest, SignedPackPluginLoadsAndAnswersAHandler)
{
    AddPlugin(PluginSetup());
    AddGame("result = testplugin.add(2, 3) .. '|' .. testplugin.getContentsDirectory()", {"TestPlugin"});
    Sign();
    ToolRun run = Play();
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(InLog("Registered native plugin : Test Plugin")) << log;
    // 2 + 3 gives the 5, and the path must lie in the folder the player extracted to. The newline
    // in the expected text pins the end of the path: no trailing slash.
    EXPECT_NE(run.out.find("[Brain] 5|" + extracted() + "TestPlugin/Contents\n"), std::string::npos) << run.out << log;
}

// Each library is its own: the second is not handed the first one's image.
TEST_F(PlayerPluginTest, TwoPackPluginsLoadWithTheirOwnPackages)
{
    PluginSetup second;
    second.id = "SecondPlugin";
    second.library = CORVANE_SECOND_PLUGIN;
    second.libraryFile = "libsecondplugin.so";
    second.pluginAttributes = "name=\"Second Plugin\"";
    AddPlugin(PluginSetup());
    AddPlugin(second);
    // The sums differ, 1 + 2 = 3 and 30 + 40 = 70, and the path is asked of the second package, so
    // an answer from the first plug-in would show as TestPlugin/Contents.
    AddGame("result = testplugin.add(1, 2) .. '|' .. secondplugin.add(30, 40) .. '|' .. "
            "secondplugin.getContentsDirectory()",
            {"TestPlugin", "SecondPlugin"});
    Sign();
    ToolRun run = Play();
    EXPECT_TRUE(InLog("Registered native plugin : Test Plugin")) << log;
    EXPECT_TRUE(InLog("Registered native plugin : Second Plugin")) << log;
    EXPECT_NE(run.out.find("[Brain] 3|70|" + extracted() + "SecondPlugin/Contents\n"), std::string::npos)
        << run.out << log;
}

TEST_F(PlayerPluginTest, PlayerFolderSettingLoadsAnUnsignedPlugin)
{
    const std::string player = folder + "player/";
    PluginSetup setup;
    setup.certified = nullptr;
    // The pack gets no plug-in here, so testplugin can only come from the player's folder.
    // WriteFolder joins names straight onto its argument and needs the trailing slash; the setting
    // is given without one.
    WriteFolder(player, setup);
    AddGame("result = testplugin.add(4, 4)", {"TestPlugin"});
    ToolRun run = Play({"PluginFolder=" + folder + "player"});
    EXPECT_TRUE(InLog("Registered native plugin : Test Plugin")) << log;
    EXPECT_NE(run.out.find("[Brain] 8\n"), std::string::npos) << run.out << log;
}

TEST_F(PlayerPluginTest, UnsignedPackPluginLoadsOnlyWithTheDevelopmentSetting)
{
    PluginSetup setup;
    // A null publisher leaves the certificate element out of the manifest, and Sign is not called,
    // so the pack holds the manifest's text alone.
    setup.certified = nullptr;
    AddPlugin(setup);
    // Comparing with nil keeps the handler from failing when the plug-in was refused, so both runs
    // print an answer.
    AddGame("result = testplugin ~= nil", {"TestPlugin"});
    ToolRun refused = Play();
    EXPECT_TRUE(InLog("Failed to open plugin : Plugins/TestPlugin/Manifest.xml is not signed.")) << log;
    EXPECT_FALSE(InLog("Registered native plugin")) << log;
    EXPECT_NE(refused.out.find("[Brain] false\n"), std::string::npos) << refused.out;

    ToolRun loaded = Play({"UnsignedPlugins=yes"});
    EXPECT_TRUE(InLog("Registered native plugin : Test Plugin")) << log;
    EXPECT_NE(loaded.out.find("[Brain] true\n"), std::string::npos) << loaded.out;
}

TEST_F(PlayerPluginTest, LibraryThatDiffersFromItsSignedDigestIsRefused)
{
    AddPlugin(PluginSetup());
    AddGame("result = testplugin ~= nil", {"TestPlugin"});
    Sign();
    // files[1] is the library because AddPlugin ran first. One flipped bit keeps the size the
    // same, and flipping it before Sign would simply sign the changed bytes.
    Bytes& library = files[1].second;
    library[library.size() / 2] ^= 0x01;
    ToolRun run = Play();
    EXPECT_TRUE(InLog("Failed to open plugin : cannot validate signature.")) << log;
    EXPECT_FALSE(InLog("Registered native plugin")) << log;
    EXPECT_FALSE(fs::exists(extracted() + "TestPlugin/Contents/Linux/libtestplugin.so"));
    EXPECT_NE(run.out.find("[Brain] false\n"), std::string::npos) << run.out;
}

// Links planted where the plug-in's files go: a file link is replaced, never written through;
// a folder link that leads out of the plug-ins folder refuses the file.
TEST_F(PlayerPluginTest, PlantedLinksAreNotWrittenThrough)
{
    AddPlugin(PluginSetup());
    AddGame("result = testplugin ~= nil", {"TestPlugin"});
    Sign();
    const std::string victim = folder + "victim.txt";
    WriteBytes(victim, Bytes{'k', 'e', 'e', 'p'});
    const std::string library = extracted() + "TestPlugin/Contents/Linux/libtestplugin.so";
    fs::create_directories(fs::path(library).parent_path());
    fs::create_symlink(victim, library);
    ToolRun run = Play();
    // The victim keeps its text and the link is gone, yet the plug-in still loads: a planted file
    // link is no reason to refuse.
    EXPECT_EQ(ReadBytes(victim), (Bytes{'k', 'e', 'e', 'p'}));
    EXPECT_FALSE(fs::is_symlink(library));
    EXPECT_TRUE(InLog("Registered native plugin : Test Plugin")) << log;

    const std::string outside = folder + "outside/";
    fs::create_directories(outside);
    fs::remove_all(extracted() + "TestPlugin/Contents/Linux");
    fs::create_directory_symlink(outside, extracted() + "TestPlugin/Contents/Linux");
    run = Play();
    EXPECT_FALSE(fs::exists(outside + "libtestplugin.so"));
    EXPECT_TRUE(InLog("Failed to extract native plug-in file: " + library)) << log;
    // The first run did register the plug-in, so this check also needs the player to start its log
    // afresh on the second run.
    EXPECT_FALSE(InLog("Registered native plugin")) << log;
}

TEST_F(PlayerPluginTest, SignerRefusesWhatItCannotSign)
{
    Credentials& c = TestCredentials();
    PluginSigner signer;
    std::string error;
    EXPECT_FALSE(signer.Load(KeyPEM(c.foreign.key), ToPEM(c.valid.certificate), error));
    EXPECT_EQ(error, "the key does not belong to the first certificate");
    EXPECT_FALSE(signer.Load(KeyPEM(c.valid.key), "not a certificate", error));
    EXPECT_EQ(error, "the certificate file holds no PEM certificate");
    ASSERT_TRUE(signer.Load(KeyPEM(c.valid.key), ToPEM(c.valid.certificate), error)) << error;

    // Closes the plug-in element but not the manifest. The third case also leaves the library out
    // and still expects the marker error.
    const std::string noEnd = "<manifest><plugin name=\"P\"><files/></plugin>";
    struct Case {
        std::vector<PluginSigner::File> files;
        std::string error;
    } cases[] = {
        {{{"Plugins/P/Manifest.xml", Bytes(noEnd.begin(), noEnd.end())}, {"Plugins/P/Contents/Linux/p.so", {1}}},
         "Plugins/P/Manifest.xml: no </manifest> end marker"},
        {{{"Plugins/P/Manifest.xml", Bytes{'<', 'm', '>', '<', '/', 'm', 'a', 'n', 'i', 'f', 'e', 's', 't', '>'}},
          {"Plugins/P/Contents/Linux/p.so", {1}}},
         "Plugins/P/Manifest.xml: no </plugin> to put the certificate in"},
        {{{"Plugins/P/Manifest.xml", Bytes(noEnd.begin(), noEnd.end())}}, "Plugins/P/Manifest.xml: no </manifest> end marker"},
    };
    for (Case& test : cases) {
        EXPECT_FALSE(signer.SignPlugins(test.files, error));
        EXPECT_EQ(error, test.error);
    }

    // A manifest signed before is signed again from its text alone.
    AddPlugin(PluginSetup());
    Sign();
    // The next Sign receives a manifest that already carries a signature. Equal bytes mean the old
    // record is dropped, not added to, and they need a signature scheme without random padding.
    const Bytes once = files[0].second;
    Sign();
    EXPECT_EQ(files[0].second, once);
    EXPECT_EQ(RunTool({CORVANE_K7ZPACK, "--sign-key", "key.pem", folder + "out.zpq", folder}).exitCode, 2)
        << "a key without its certificate";
}

// The README's steps as an author runs them: this tree's tools and header stand in for the
// release tree's, and the output goes to the test's folder.
TEST_F(PlayerPluginTest, TheReadmeStepsSignPackAndPlayAPlugin)
{
    const std::string block = ToolTest::ShellBlockAfter(ReadText(CORVANE_SOURCE_DIR "/README.md"), "## Write a native plug-in");
    ASSERT_NE(block, "") << "README.md has no sh block under \"## Write a native plug-in\"";
    for (const char* step : {"c++ ", "$bin/k7zpack --sign-key ", "$bin/k7zplayer ", "--setting PluginTrustRoots="})
        EXPECT_NE(block.find(step), std::string::npos) << step << " is not a step";
    const std::string bin = fs::path(CORVANE_K7ZPLAYER).parent_path().string();
    // These assignments point the README's variables at the built tools, the SDK headers and the
    // scratch folder. `bin` is the player's folder, so k7zpack has to lie beside it.
    const std::string script =
        ToolTest::ReadmeScript(block, "bin='" + bin + "' sdk='" CORVANE_SDK_INCLUDE "' out='" + folder + "HelloPlugin'");
    const ToolRun run = RunTool({"/bin/bash", "-c", script});
    EXPECT_EQ(run.exitCode, 0) << script << run.out << run.err;
    EXPECT_NE(run.out.find("[HelloPlugin] Hello, player\n"), std::string::npos) << run.out << run.err;
    EXPECT_NE(run.out.find("Registered native plugin : Hello Plugin"), std::string::npos) << run.out;
}

} // namespace
