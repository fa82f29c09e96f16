// The cache package and the xml transfers against a loopback HTTP peer, through the client's
// network manager and file cache, as a game's scripts and plug-ins see them.
#include "../Network/NetworkTestSupport.h"
#include "../WaitSupport.h"
#include "SystemAPITestsSupport.h"

#include "ClientCore/Cache/CacheManager.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

using namespace SystemAPITestsSupport;

namespace {

// This process's peak resident memory since the last ResetPeakResident, in bytes.
long PeakResident()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6)) * 1024;
    }
    return -1;
}

void ResetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

class Transfers : public SystemAPITest {
protected:
    void SetUp() override
    {
        SystemAPITest::SetUp();
        // The peer is on loopback: the development setting lets the scripts' URLs reach it.
        Corvane::EngineCore::GameLimits::SetLocalURLsAllowed(true);
        served = folder + "served";
        std::filesystem::create_directories(served);
        peer = std::make_unique<PeerProcess>(std::vector<std::string>{"http", served});
        ASSERT_NE(peer->Port(), 0);
        network.Init(Kernel::GetInstance(), nullptr);
        network.SetSocketTimeout(5);
        cache = std::make_unique<Corvane::ClientCore::CacheManager>();
        cache->SetFolderOverride((folder + "cache").c_str());
        cache->SetFolder("");
        cache->Init(&network, Kernel::GetInstance());
        cache->Open("http://owner/main.zpq");
    }
    void TearDown() override
    {
        cache.reset();
        Corvane::EngineCore::GameLimits::Reset();
        SystemAPITest::TearDown();
    }
    void Serve(const std::string& name, const std::string& content)
    {
        std::ofstream(served + "/" + name, std::ios::binary) << content;
    }
    // Client frames until the code's result is what is wanted, or a deadline only a fault reaches;
    // every result seen on the way.
    std::vector<std::string> PollUntil(const std::string& code, const std::string& wanted,
                                       double seconds = WaitSupport::kFaultSeconds)
    {
        std::vector<std::string> seen;
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            network.Update();
            Kernel::GetInstance()->GetFileManager()->Update();
            seen.push_back(RunHere(code));
            if (seen.back() == wanted)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return seen;
    }

    std::string served;
    std::unique_ptr<PeerProcess> peer;
    Corvane::ClientCore::NetworkManager network;
    std::unique_ptr<Corvane::ClientCore::CacheManager> cache;
};

TEST_F(Transfers, ACachedFileGoesFromZeroToOne)
{
    std::string content(900000, 'x');
    for (size_t i = 0; i < content.size(); i += 61)
        content[i] = '\n';
    Serve("notes.txt", content);
    Check({"cache.getFileStatus", "'notes.txt'", "-1"});
    for (const char* prefix : {"cache.addFile(", "native.call('cache.addFile', "}) {
        RunHere("cache.removeFile('notes.txt') " + std::string(prefix) + "'notes.txt', '" + peer->URL("/files/notes.txt") + "') return nil");
        const auto seen = PollUntil("return cache.getFileStatus('notes.txt')", "1");
        ASSERT_EQ(seen.back(), "1") << prefix;
        for (size_t i = 0; i + 1 < seen.size(); ++i) {
            const float status = std::stof(seen[i]);
            EXPECT_TRUE(status == -1.0f || (status >= 0.0f && status <= 0.99f)) << seen[i];
        }
    }
    const Case cases[] = {
        {"cache.getFileProperty", "'notes.txt', 6", std::to_string(content.size())},
        {"cache.getFileProperty", "'notes.txt', 1", "nil"},
        {"cache.getFileProperty", "'notes.txt', 3", "nil"},
        {"cache.getFileStatus", "'notes'", "-1", {"Cache : invalid file name ( 'notes' ) : format must be 'filename.ext'"}},
        {"cache.getFileContentAsString", "'missing.txt'", "''"},
        // A complete file stays when its receiving is cancelled.
        {"cache.cancelFileReceiving", "'notes.txt'", ""},
        {"cache.getFileStatus", "'notes.txt'", "1"},
    };
    for (const Case& c : cases)
        Check(c);
    EXPECT_EQ(RunHere("return cache.getFileContentAsString('notes.txt')"), content);
    Serve("small.txt", "hello cache");
    RunHere("cache.addFile('small.txt', '" + peer->URL("/files/small.txt") + "') return nil");
    ASSERT_EQ(PollUntil("return cache.getFileStatus('small.txt')", "1").back(), "1");
    Check({"cache.getFileContentAsString", "'small.txt'", "'hello cache'"});
    EXPECT_NE(RunHere("return cache.getFileHTTPHeader('notes.txt')").find("ETag"), std::string::npos);
}

// A file's size comes from its status: asking for it reads none of the file, whether it is a
// download or a loose file of the data folder (the peak memory does not grow by its size). What
// the read would refuse is refused as well.
TEST_F(Transfers, AFilesSizeIsTakenFromItsStatus)
{
    Serve("sized.bin", "12345");
    RunHere("cache.addFile('sized.bin', '" + peer->URL("/files/sized.bin") + "') return nil");
    ASSERT_EQ(PollUntil("return cache.getFileStatus('sized.bin')", "1").back(), "1");
    Check({"cache.getFileProperty", "'sized.bin', 6", "5"});
    // The download and a loose file grow on disk to 256 MiB of content (sparse: no disk space
    // is taken).
    const std::string download = cache->GetCacheFilePath("sized.bin").GetBuffer();
    const auto header = std::filesystem::file_size(download) - 5;
    std::filesystem::resize_file(download, header + (256u << 20));
    std::ofstream(folder + "loose.bin", std::ios::binary) << "loose";
    std::filesystem::resize_file(folder + "loose.bin", 256u << 20);
    ResetPeakResident();
    const long before = PeakResident();
    ASSERT_GT(before, 0);
    // 268435456 as a script's number reads.
    Check({"cache.getFileProperty", "'sized.bin', 6", "2.68435e+08"});
    Check({"cache.getFileProperty", "'loose.bin', 6", "2.68435e+08"});
    EXPECT_LT(PeakResident() - before, 64l << 20);

    // Nothing a read would take: an empty file, a folder, a pipe (not waited on), a link out of
    // the player's folders, and a download holding nothing past its header.
    std::ofstream(folder + "empty.bin").close();
    std::filesystem::create_directories(folder + "folder.bin");
    ASSERT_EQ(mkfifo((folder + "pipe.bin").c_str(), 0600), 0);
    const std::string outside = folder.substr(0, folder.size() - 1) + "-outside.bin";
    std::ofstream(outside) << "outside";
    std::filesystem::create_symlink(outside, folder + "link.bin");
    std::filesystem::resize_file(download, header);
    for (const char* name : {"empty.bin", "folder.bin", "pipe.bin", "link.bin", "sized.bin"})
        Check({"cache.getFileProperty", "'" + std::string(name) + "', 6", "nil"});
    std::filesystem::remove(outside);
}

// A cached file larger than the game budget leaves room for (the engine's copy and the script's
// string) is refused by its size before it is read, with one line however often it is asked
// for; with room it is read whole.
TEST_F(Transfers, ContentPastTheBudgetsRoomIsRefusedBeforeItIsRead)
{
    using Corvane::EngineCore::GameBudget;
    const std::string content(4 << 20, 'b');
    Serve("big.txt", content);
    RunHere("cache.addFile('big.txt', '" + peer->URL("/files/big.txt") + "') return nil");
    ASSERT_EQ(PollUntil("return cache.getFileStatus('big.txt')", "1").back(), "1");
    const auto limit = GameBudget::GetLimit();
    GameBudget::SetLimit(GameBudget::GetUsed() + (6 << 20));
    const auto refusals = GameBudget::GetRefusalCount();
    const Case refused{"cache.getFileContentAsString", "'big.txt'", "''",
                       {"cache.getFileContentAsString : 'big.txt' is larger than the game's memory budget leaves room "
                        "for; not read"}};
    Check(refused, "", false);
    // Asked again and again (a script's retry loop, a plug-in), the file is refused without a line.
    Check({"cache.getFileContentAsString", "'big.txt'", "''"});
    // Refused by its size, not by a budget refusal after the whole file was read.
    EXPECT_EQ(GameBudget::GetRefusalCount(), refusals);
    GameBudget::SetLimit(limit);
    EXPECT_EQ(RunHere("return cache.getFileContentAsString('big.txt')"), content);
    // Once it was read, a new refusal is told again.
    GameBudget::SetLimit(GameBudget::GetUsed() + (6 << 20));
    Check(refused, "", false);
    GameBudget::SetLimit(limit);
    // A budget of 0 is none: the file is read whole.
    GameBudget::SetLimit(0);
    EXPECT_EQ(RunHere("return cache.getFileContentAsString('big.txt')"), content);
    GameBudget::SetLimit(limit);
}

// A plug-in copies a cached file into its memory and writes memory as a cache file.
TEST_F(Transfers, PluginMemoryInAndOut)
{
    K7ZX::NativeAPIFunction write = NativeCaller::Lookup("cache.writeFileContent");
    K7ZX::NativeAPIFunction read = NativeCaller::Lookup("cache.readFileContent");
    ASSERT_NE(write, nullptr);
    ASSERT_NE(read, nullptr);
    const std::string data = "sixteen bytes!!!";
    char copy[17] = {};
    Record arguments[3];
    Record result[1];
    ASSERT_TRUE(runtime->BeginOutermostCall());
    arguments[0].SetString("plugin.bin");
    arguments[1].type = Record::kTypeHandle;
    arguments[1].value.bits = reinterpret_cast<uintptr_t>(data.data());
    arguments[2].SetString("16"); // a numeric text is not a size
    EXPECT_EQ(write(3, arguments, result), 1u);
    EXPECT_EQ(Describe(result[0]), "false");
    arguments[2].SetNumber(0.0f);
    write(3, arguments, result);
    EXPECT_EQ(Describe(result[0]), "false");
    arguments[2].SetNumber(16.0f);
    write(3, arguments, result);
    EXPECT_EQ(Describe(result[0]), "true");
    runtime->EndOutermostCall();
    PollUntil("return nil", "never", 0.5); // the file manager writes it
    ASSERT_TRUE(runtime->BeginOutermostCall());
    arguments[0].SetString("plugin.bin");
    arguments[1].value.bits = reinterpret_cast<uintptr_t>(copy);
    read(2, arguments, result);
    EXPECT_EQ(Describe(result[0]), "true");
    EXPECT_EQ(std::string(copy), data);
    arguments[0].SetNumber(5.0f);
    read(2, arguments, result);
    EXPECT_EQ(Describe(result[0]), "false");
    // A plug-in reads by name what a game's script could, never a file elsewhere on the machine
    // nor the player's own log.
    const std::string outside = (std::filesystem::temp_directory_path() /
                                 ("corvane-outside-" + std::to_string(getpid()) + ".bin")).string();
    for (const std::string& path : {outside, folder + "K7ZClient.log"}) {
        std::ofstream(path, std::ios::binary) << "not the game's!!";
        char other[17] = {};
        arguments[0].SetString(path.c_str());
        arguments[1].value.bits = reinterpret_cast<uintptr_t>(other);
        read(2, arguments, result);
        EXPECT_EQ(Describe(result[0]), "false") << path;
        EXPECT_EQ(std::string(other), "") << path;
    }
    std::filesystem::remove(outside);
    runtime->EndOutermostCall();
}

TEST_F(Transfers, DocumentsAreSentAndReceived)
{
    Serve("doc.xml", "<doc><item n=\"1\"/></doc>");
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<a>";
    for (int i = 0; i < 300; ++i)
        deep += "</a>";
    Serve("deep.xml", deep);
    for (const char* prefix : {"xml.receive(", "native.call('xml.receive', "}) {
        const std::string document = "local x = this.doc() ";
        EXPECT_EQ(RunHere(document + "return tostring(" + prefix + "x, '" + peer->URL("/files/doc.xml") + "'))"), "true");
        ASSERT_EQ(PollUntil(document + "return xml.getReceiveStatus(x)", "1").back(), "1");
        EXPECT_EQ(RunHere(document + "return xml.getReceiveStatus(x) .. xml.toString(xml.getRootElement(x))"),
                  "1<doc>\r\n\t<item n=\"1\" />\r\n</doc>");

        // Text nested deeper than the parser takes fails as any bad text: -3, every time.
        Lines().clear();
        EXPECT_EQ(RunHere(document + "return tostring(" + prefix + "x, '" + peer->URL("/files/deep.xml") + "', 'X-Test: 1'))"), "true");
        ASSERT_EQ(PollUntil(document + "return native.call('xml.getReceiveStatus', x)", "-3").back(), "-3");
        EXPECT_EQ(RunHere(document + "return xml.getReceiveStatus(x)"), "-3");
        EXPECT_NE(std::find(Lines().begin(), Lines().end(), "Parse XML failed : Elements are nested deeper than 256 levels."),
                  Lines().end());
    }
    // A send and a receive of one document at once: each has its own file, so both complete.
    const std::string document = "local x = this.doc() ";
    EXPECT_EQ(RunHere(document + "xml.createFromString(x, '<out/>') return tostring(xml.send(x, '" + peer->URL("/echo") +
                      "')) .. tostring(xml.receive(x, '" + peer->URL("/files/doc.xml") + "'))"),
              "truetrue");
    EXPECT_EQ(PollUntil(document + "return xml.getSendStatus(x) .. ',' .. xml.getReceiveStatus(x)", "1,1").back(), "1,1");
    Check({"xml.getSendStatus", "xml.newInstance()", "-1"});
}

// A finished reply kept in memory goes to the parse worker as the blocks it arrived in: the
// script call that finds it finished neither reads it back through a file nor copies it, and the
// worker joins the blocks in their order (a text of several blocks, each byte telling its place).
TEST_F(Transfers, AFinishedReplyGoesToTheParseAsItsBlocks)
{
    std::string text(3 << 20, ' ');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + (i * 7 + i / 4099) % 26);
    Serve("long.xml", "<d>" + text + "</d>");
    const std::string document = "local x = this.doc() ";
    EXPECT_EQ(RunHere(document + "return tostring(xml.receive(x, '" + peer->URL("/files/long.xml") + "'))"), "true");
    const auto opened = Corvane::EngineCore::File::GetOpenedForLoadCount();
    ASSERT_EQ(PollUntil(document + "return xml.getReceiveStatus(x)", "1").back(), "1");
    EXPECT_EQ(Corvane::EngineCore::File::GetOpenedForLoadCount(), opened);
    EXPECT_TRUE(RunHere(document + "return xml.getElementValue(xml.getRootElement(x))") == text);
}

// The password of an authentication goes to the request and nowhere near the log.
TEST_F(Transfers, AuthenticationKeepsThePasswordOutOfTheLog)
{
    std::vector<std::string> all;
    static std::vector<std::string>* sink = nullptr;
    sink = &all;
    Log::SetMessageCallback([](u32, const char* text) { sink->emplace_back(text); });
    Log::SetWarningCallback([](u32, const char* text) { sink->emplace_back(text); });
    Log::SetErrorCallback([](u32, const char* text) { sink->emplace_back(text); });
    RunHere("network.authenticate('" + peer->URL("/echo") + "', 'player', 's3cr3t-pw') "
            "native.call('network.authenticate', '" + peer->URL("/echo") + "', 'player', 's3cr3t-pw') return nil");
    EXPECT_EQ(Kernel::GetInstance()->GetServerTable()->networkStatus, 1u);
    PollUntil("return nil", "never", 1.0);
    Log::SetErrorCallback(nullptr);
    for (const std::string& line : all)
        EXPECT_EQ(line.find("s3cr3t-pw"), std::string::npos) << line;
}

} // namespace
