#include "ClientCore/Cache/CacheEntry.h"
#include "ClientCore/Cache/CacheManager.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "NetworkTestSupport.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "PackWriter.h"
#include "ResourceWriter.h"

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>

using namespace Corvane::ClientCore;
using Corvane::EngineCore::Buffer;
using Corvane::EngineCore::FileManager;
using Corvane::EngineCore::Kernel;
using Corvane::EngineCore::Origin;
using Corvane::EngineCore::String;
using Corvane::EngineCore::u32;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Pattern(size_t size)
{
    std::string content(size, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 131 + i / 4096) % 251);
    return content;
}

// Holds the file manager's worker inside each chunk write (not the header's) until it is opened.
// With openWhenWaited, a thread about to wait for the write opens it: the write then ends only
// because someone waits for it.
struct WriteGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
    bool openWhenWaited = false;

    static void Writing(const FileManager::FileEntry& entry, void* self)
    {
        if (entry.value == 0)
            return;
        WriteGate& gate = *static_cast<WriteGate*>(self);
        std::unique_lock<std::mutex> lock(gate.mutex);
        gate.entered = true;
        gate.changed.wait(lock, [&] { return gate.open; });
    }
    static void Waiting(void* self)
    {
        WriteGate& gate = *static_cast<WriteGate*>(self);
        if (gate.openWhenWaited)
            gate.Open();
    }
    void Open()
    {
        std::lock_guard<std::mutex> lock(mutex);
        open = true;
        changed.notify_all();
    }
    bool Is(bool WriteGate::*flag)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return this->*flag;
    }
    FileManager::WriteHooks Hooks() { return {&Writing, &Waiting, this}; }
};

class Cache : public NetworkFixture {
protected:
    void SetUp() override
    {
        NetworkFixture::SetUp();
        kernel->Init(1);
        root = ScratchFolder("cache");
        std::filesystem::create_directories(root / "served");
        Corvane::Tools::PackWriter::Options options;
        Corvane::Tools::PackWriter writer(options);
        writer.AddFile("data/hello.txt", std::vector<std::uint8_t>(3000, 'h'));
        ASSERT_TRUE(writer.Write((root / "served" / "data.zpq").string()));
        peer = std::make_unique<PeerProcess>(std::vector<std::string>{"http", (root / "served").string()});
        ASSERT_NE(peer->Port(), 0);
    }
    void TearDown() override
    {
        cache.reset();
        kernel->Shutdown();
        std::filesystem::remove_all(root);
        NetworkFixture::TearDown();
    }
    std::unique_ptr<CacheManager> NewCache(bool revalidate)
    {
        auto made = std::make_unique<CacheManager>();
        made->SetFolderOverride((root / "cache").string().c_str());
        made->SetFolder("");
        made->Init(&manager, kernel);
        made->SetRevalidate(revalidate);
        made->Open("http://owner/main.zpq");
        return made;
    }
    // The client's frame: the network step, then the file manager's (the kernel frame's).
    void Frame() override
    {
        manager.Update();
        kernel->GetFileManager()->Update();
    }
    bool WaitForStatus(const String& key, float status, double seconds = 300)
    {
        return Pump([&] { return cache->GetFileStatus(key, true) == status; }, seconds);
    }

    Kernel* kernel = Kernel::GetInstance();
    std::filesystem::path root;
    std::unique_ptr<PeerProcess> peer;
    std::unique_ptr<CacheManager> cache;
};

} // namespace

TEST_F(Cache, DownloadWritesItsHeaderAndMountsThePack)
{
    cache = NewCache(true);
    String url(peer->URL("/files/data.zpq").c_str());
    u32 packsBefore = kernel->GetFileManager()->GetPakFileCount();
    cache->AddFile(Origin::Player, url, url, "", "", false, false);
    ASSERT_TRUE(WaitForStatus(url, 1.0f));
    EXPECT_EQ(kernel->GetFileManager()->GetPakFileCount(), packsBefore + 1);

    std::string pack = ReadFile((root / "served" / "data.zpq").string());
    std::string stored = ReadFile(cache->GetCacheFilePath(url).GetBuffer());
    ASSERT_GT(stored.size(), pack.size());
    u32 length = static_cast<unsigned char>(stored[8]) | (static_cast<unsigned char>(stored[9]) << 8);
    ASSERT_EQ(stored.size() - length, pack.size());
    EXPECT_EQ(stored.substr(0, 4), "KWC2");
    EXPECT_EQ(static_cast<unsigned char>(stored[10]), url.GetCharacterCount());
    EXPECT_EQ(stored.substr(11, url.GetCharacterCount()), url.GetBuffer());
    std::string size = std::to_string(pack.size());
    EXPECT_EQ(stored.substr(length - 1 - size.size(), size.size() + 1), size + "\n");
    EXPECT_EQ(static_cast<unsigned char>(stored[length - 2 - size.size()]), size.size());
    EXPECT_EQ(stored.substr(length), pack);
    EXPECT_EQ(cache->GetFileHeaderLength(url), length);
}

// The cache mounts at most kMaxMountedPacks packs at once: one file mounted under more names
// than that is refused past them, before it is opened, and nothing more is listed.
TEST_F(Cache, MountsStopAtTheirLimit)
{
    cache = NewCache(true);
    kernel->SetDataFolder(String((root / "served").string().append("/").c_str()));
    FileManager* files = kernel->GetFileManager();
    const u32 packsBefore = files->GetPakFileCount();
    for (u32 i = 0; i <= CacheEntry::kMaxMountedPacks; ++i) {
        const String key(("X" + std::to_string(i) + ".zpq").c_str());
        cache->AddFile(Origin::Player, key, String("data.zpq"), "", "", false, false);
        const float expected = i < CacheEntry::kMaxMountedPacks ? 1.0f : -2.0f;
        ASSERT_EQ(cache->GetFileStatus(key, true), expected) << i;
    }
    EXPECT_EQ(files->GetPakFileCount(), packsBefore + CacheEntry::kMaxMountedPacks);
    String name("X3/data/hello.txt");
    Buffer read;
    u32 size = 0;
    EXPECT_TRUE(files->ReadFileFromPacks(&name, &read, &size, 0, 0));
    EXPECT_EQ(size, 3000u);
    kernel->SetDataFolder(String(""));
}

// The last delivery completes the file on the spot. With network frames only (the file manager's
// frame step, which hands the writes to its thread, never runs) the finished download reports 1
// at once, ready, and its file holds header and bytes. (How many chunks went to the file
// manager's thread before the last one depends on how the bytes arrive; that the download's
// writes go there is shown by AStalledDiskHoldsTheDownloadBack.)
TEST_F(Cache, TheLastDeliveryCompletesTheFile)
{
    std::string content(1536 * 1024 + 17, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 131 + i / 4096) % 251);
    std::ofstream(root / "served" / "big.bin", std::ios::binary) << content;
    cache = NewCache(true);
    String url(peer->URL("/files/big.bin").c_str());
    cache->AddFile(Origin::Player, "Data/big.bin", url, "", "", false, false);
    std::string path = cache->GetCacheFilePath("Data/big.bin").GetBuffer();
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    while (std::chrono::steady_clock::now() < end && cache->FindEntry("Data/big.bin")->received != content.size()) {
        manager.Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(cache->GetFileStatus("Data/big.bin", true), 1.0f);
    EXPECT_FALSE(kernel->GetFileManager()->IsFileWriting(cache->FindEntry("Data/big.bin")->path));

    std::string stored = ReadFile(path);
    u32 length = cache->GetFileHeaderLength("Data/big.bin");
    ASSERT_EQ(stored.size(), length + content.size());
    EXPECT_EQ(stored.substr(0, 4), "KWC2");
    EXPECT_TRUE(stored.compare(length, std::string::npos, content) == 0);
}

// With the game's integrity option a cached pack is checked on the file manager's thread before
// it is mounted: a damaged byte in its data fails it, which mounting alone would not notice.
// While the disk is stalled a download stops taking bytes: what waits in memory stays bounded and
// the sender is held back instead of the whole file piling up. Once the disk moves, the backlog
// stays bounded too and the file completes intact.
TEST_F(Cache, AStalledDiskHoldsTheDownloadBack)
{
    std::string content = Pattern(24u << 20);
    std::ofstream(root / "served" / "big.bin", std::ios::binary) << content;
    WriteGate gate;
    kernel->GetFileManager()->SetWriteHooks(gate.Hooks());
    cache = NewCache(true);
    cache->AddFile(Origin::Player, "Data/big.bin", String(peer->URL("/files/big.bin").c_str()), "", "", false, false);
    CacheFileEntry* entry = cache->FindEntry("Data/big.bin");
    ASSERT_TRUE(Pump([&] { return gate.Is(&WriteGate::entered); }));
    u32 most = 0;
    Pump([&] {
        most = std::max(most, entry->GetPendingLength());
        return false;
    }, 1.5);
    EXPECT_LT(entry->received.load(), content.size() / 2);
    gate.Open();
    EXPECT_TRUE(Pump([&] {
        most = std::max(most, entry->GetPendingLength());
        return cache->GetFileStatus("Data/big.bin", false) == 1.0f;
    }, 90));
    kernel->GetFileManager()->SetWriteHooks({});
    // A batch waiting behind the write, plus one delivery of a held download.
    EXPECT_LE(most, 8u << 20);
    std::string stored = ReadFile(cache->GetCacheFilePath("Data/big.bin").GetBuffer());
    u32 length = cache->GetFileHeaderLength("Data/big.bin");
    ASSERT_EQ(stored.size(), length + content.size());
    EXPECT_TRUE(stored.compare(length, std::string::npos, content) == 0);
}

// Removing a file, or emptying the cache, while the file manager's worker is inside a chunk write
// of it waits for that write, then deletes the file: nothing is written afterwards, and the
// next download of the file starts clean.
TEST_F(Cache, RemovingWhileAChunkIsBeingWritten)
{
    // Larger than the socket buffers on both ends can hold: the body cannot all arrive before a
    // chunk after the first is handed to the worker (a download whose last bytes all come in
    // one delivery is completed on the main thread, with no chunk write to stop in).
    std::string content = Pattern(40u << 20);
    std::ofstream(root / "served" / "big.bin", std::ios::binary) << content;
    String url(peer->URL("/files/big.bin").c_str());
    for (bool empty : {false, true}) {
        WriteGate gate;
        gate.openWhenWaited = true;
        kernel->GetFileManager()->SetWriteHooks(gate.Hooks());
        cache = NewCache(true);
        cache->AddFile(Origin::Player, "Data/big.bin", url, "", "", false, false);
        std::string path = cache->GetCacheFilePath("Data/big.bin").GetBuffer();
        ASSERT_TRUE(Pump([&] { return gate.Is(&WriteGate::entered); })) << empty;
        std::thread cancel([&] {
            if (empty)
                cache->Empty();
            else
                cache->RemoveFile("Data/big.bin");
        });
        cancel.join();
        EXPECT_TRUE(gate.Is(&WriteGate::open)) << "the cancel did not wait for the write; " << empty;
        gate.Open();
        EXPECT_FALSE(std::filesystem::exists(path)) << empty;
        for (int i = 0; i < 50; ++i)
            Frame();
        EXPECT_FALSE(std::filesystem::exists(path)) << empty;
        EXPECT_EQ(cache->GetFileStatus("Data/big.bin", false), -1.0f) << empty;
        kernel->GetFileManager()->SetWriteHooks({});

        cache->AddFile(Origin::Player, "Data/big.bin", url, "", "", false, false);
        ASSERT_TRUE(WaitForStatus("Data/big.bin", 1.0f)) << empty;
        std::string stored = ReadFile(path);
        u32 length = cache->GetFileHeaderLength("Data/big.bin");
        ASSERT_EQ(stored.size(), length + content.size()) << empty;
        EXPECT_TRUE(stored.compare(length, std::string::npos, content) == 0) << empty;
        // Unchanged, the file would not be downloaded (nor written) again.
        cache->RemoveFile("Data/big.bin");
        cache.reset();
    }
}

TEST_F(Cache, IntegrityOptionChecksCachedPacks)
{
    String url(peer->URL("/files/data.zpq").c_str());
    cache = NewCache(true);
    cache->AddFile(Origin::Player, url, url, "", "", false, false);
    ASSERT_TRUE(WaitForStatus(url, 1.0f));
    std::string path = cache->GetCacheFilePath(url).GetBuffer();
    cache.reset();
    kernel->GetFileManager()->DeleteAllPakFiles();
    std::string intact = ReadFile(path);
    std::string damaged = intact;
    damaged[damaged.size() - 10] ^= 0x5A;

    std::string folder = (root / "data").string() + "/";
    std::filesystem::create_directories(folder + "Games");
    std::ofstream(folder + "Games/Checked.gam", std::ios::binary)
        << Corvane::Tools::ResourceWriter::File(Corvane::Tools::ResourceWriter::kTagQvX, 18, "");
    kernel->SetDataFolder(folder.c_str());
    Corvane::EngineCore::Game* game = kernel->GetGameFactory()->GetGame("Checked");
    ASSERT_NE(game, nullptr);
    struct Case {
        bool check;
        bool damage;
        float status;
    } cases[] = {{true, false, 1.0f}, {true, true, -2.0f}, {false, true, 1.0f}};
    for (const Case& c : cases) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << (c.damage ? damaged : intact);
        game->SetOption(Corvane::EngineCore::Game::kOptionCheckCachedPackFilesIntegrity, c.check ? 1 : 0, false);
        kernel->GetFileManager()->ClearFileNotFound(path.c_str());
        kernel->GetFileManager()->ClosePakFile(path.c_str());
        cache = NewCache(false);
        EXPECT_TRUE(WaitForStatus(url, c.status)) << c.check << c.damage;
        cache.reset();
        kernel->GetFileManager()->DeleteAllPakFiles();
    }
    game->Release();
    kernel->SetDataFolder("");
}

TEST_F(Cache, UnchangedFileEndsAtTheFirstCallback)
{
    String url(peer->URL("/files/data.zpq").c_str());
    cache = NewCache(true);
    cache->AddFile(Origin::Player, url, url, "", "", false, false);
    ASSERT_TRUE(WaitForStatus(url, 1.0f));
    std::string path = cache->GetCacheFilePath(url).GetBuffer();
    std::string first = ReadFile(path);
    auto written = std::filesystem::last_write_time(path);
    cache.reset();

    // Without revalidation a valid cached file is reused without asking the server.
    cache = NewCache(false);
    EXPECT_EQ(cache->GetFileStatus(url, true), 1.0f);
    cache.reset();

    cache = NewCache(true);
    EXPECT_EQ(cache->GetFileStatus(url, true), -1.0f);
    cache->AddFile(Origin::Player, url, url, "", "", false, false);
    ASSERT_TRUE(WaitForStatus(url, 1.0f));
    EXPECT_EQ(ReadFile(path), first);
    EXPECT_EQ(std::filesystem::last_write_time(path), written);
    EXPECT_NE(std::string(cache->GetFileHTTPHeader(url).GetBuffer()).find("200 OK"), std::string::npos);
}

TEST_F(Cache, PausedDownloadResumes)
{
    cache = NewCache(true);
    String url(peer->URL("/range").c_str());
    cache->AddFile(Origin::Player, "sound.bin", url, "", "", false, false);
    ASSERT_TRUE(Pump([&] { return cache->GetFileStatus("sound.bin", false) > 0.0f; }));
    cache->PauseFileReceiving("sound.bin");
    for (int i = 0; i < 200; ++i) {
        Frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    EXPECT_LT(cache->GetFileStatus("sound.bin", false), 1.0f);
    cache->ResumeFileReceiving("sound.bin");
    ASSERT_TRUE(WaitForStatus("sound.bin", 1.0f));
    std::string stored = ReadFile(cache->GetCacheFilePath("sound.bin").GetBuffer());
    u32 length = cache->GetFileHeaderLength("sound.bin");
    ASSERT_EQ(stored.size(), length + 4096u);
    for (size_t i = 0; i < 4096; ++i)
        ASSERT_EQ(static_cast<unsigned char>(stored[length + i]), (i * 7 + 3) % 251) << i;
}

TEST_F(Cache, WrittenEmptyFileIsFourBytes)
{
    cache = NewCache(true);
    ASSERT_TRUE(cache->WriteFile("Saves/empty.xml", Buffer()));
    EXPECT_EQ(ReadFile(cache->GetCacheFilePath("Saves/empty.xml").GetBuffer()), "SEC2");
    EXPECT_EQ(cache->GetFileStatus("Saves/empty.xml", true), 1.0f);
    // Read back by a fresh cache as a written file, ready once the file manager has read it.
    cache = NewCache(true);
    EXPECT_TRUE(WaitForStatus("Saves/empty.xml", 1.0f));
    EXPECT_EQ(cache->GetFileHeaderLength("Saves/empty.xml"), 4u);
    // Writing it again drops the copy read ahead, which holds the old bytes.
    String path = cache->GetCacheFilePath("Saves/empty.xml");
    EXPECT_TRUE(kernel->GetFileManager()->IsFileReady(path));
    Buffer content;
    content.AddData(3, "new");
    ASSERT_TRUE(cache->WriteFile("Saves/empty.xml", content));
    EXPECT_FALSE(kernel->GetFileManager()->IsFileReady(path));
    EXPECT_EQ(ReadFile(path.GetBuffer()), "SEC2new");
}

TEST_F(Cache, StreamedOpenOfAPartialDownload)
{
    cache = NewCache(true);
    CacheFileEntry* entry = cache->CreateEntry("Music/theme.mus", Origin::Game);
    ASSERT_NE(entry, nullptr);
    std::string bytes(40, 'm');
    EXPECT_EQ(CacheManager::OnReceive(reinterpret_cast<const unsigned char*>(bytes.data()), 40, 100, false,
                                      "HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\n", entry, cache.get()),
              43);
    EXPECT_FLOAT_EQ(cache->GetFileStatus("Music/theme.mus", true), 0.4f);
    struct Case {
        float minimum;
        bool served;
    } cases[] = {{1.0f, false}, {0.0f, true}};
    for (const Case& c : cases) {
        String path("Music/theme.mus");
        Buffer data;
        float status = c.minimum;
        u32 offset = 0;
        u32 size = 0;
        EXPECT_EQ(CacheManager::LoadFileHook(path, data, status, offset, size, cache.get()), c.served);
        if (c.served) {
            EXPECT_STREQ(path.GetBuffer(), cache->GetCacheFilePath("Music/theme.mus").GetBuffer());
            EXPECT_EQ(offset, cache->GetFileHeaderLength("Music/theme.mus"));
            EXPECT_FLOAT_EQ(status, 0.4f);
            EXPECT_EQ(size, 100u);
        }
    }
}

// Bytes a download keeps in memory (a stream's unread bytes, a reply kept whole until it is
// read) are held of the game budget from their arrival: a stream's go back as its reader takes
// them; past the budget the download fails as a failed transfer does and gives back what it held.
TEST_F(Cache, KeptDownloadBytesCountAgainstTheGameBudget)
{
    using Corvane::EngineCore::GameBudget;
    cache = NewCache(true);
    const char* header = "HTTP/1.0 200 OK\r\nContent-Length: 200\r\n\r\n";
    const std::string bytes(60, 'm');
    const auto deliver = [&](CacheFileEntry* entry) {
        return CacheManager::OnReceive(reinterpret_cast<const unsigned char*>(bytes.data()), 60, 200, false, header,
                                       entry, cache.get());
    };
    struct Case {
        const char* key;
        bool stream;
    };
    const Case cases[] = {{"Movies/clip.ogg", true}, {"Corvane@@Cache@@Temp/reply-in.xml", false}};
    const auto oldLimit = GameBudget::GetLimit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        CacheFileEntry* entry = cache->CreateEntry(c.key, Origin::Game);
        ASSERT_NE(entry, nullptr);
        if (c.stream)
            entry->kind = CacheEntry::kStream;
        ASSERT_EQ(entry->kind, c.stream ? CacheEntry::kStream : CacheEntry::kTemporary);
        const auto base = GameBudget::GetUsed();
        GameBudget::SetLimit(base + 100);
        EXPECT_GT(deliver(entry), 0);
        EXPECT_EQ(GameBudget::GetUsed(), base + 60);
        if (c.stream) {
            String path(c.key);
            Buffer data;
            float status = 0.0f;
            u32 offset = 0;
            u32 size = 0;
            ASSERT_TRUE(CacheManager::LoadFileHook(path, data, status, offset, size, cache.get()));
            EXPECT_EQ(data.GetLength(), 60u);
            EXPECT_EQ(GameBudget::GetUsed(), base);
            EXPECT_GT(deliver(entry), 0);
            EXPECT_EQ(GameBudget::GetUsed(), base + 60);
        }
        const auto refusals = GameBudget::GetRefusalCount();
        EXPECT_EQ(deliver(entry), -2);
        EXPECT_GT(GameBudget::GetRefusalCount(), refusals);
        EXPECT_EQ(GameBudget::GetUsed(), base);
        EXPECT_FLOAT_EQ(cache->GetFileStatus(c.key, false), -2.0f);
        GameBudget::SetLimit(oldLimit);
    }
}

// Progress past 2 and 4 GiB: the answer to a delivery stays a positive "taken" code (never
// the codes of done, refused or failed that a wrapped count would make) and the status is the
// share received.
TEST_F(Cache, ProgressCountsPastThirtyTwoBits)
{
    cache = NewCache(true);
    CacheFileEntry* entry = cache->CreateEntry("Music/long.mus", Origin::Game);
    ASSERT_NE(entry, nullptr);
    const std::string header = "HTTP/1.0 200 OK\r\nContent-Length: 6000000000\r\n\r\n";
    const unsigned char byte = 'm';
    ASSERT_GT(CacheManager::OnReceive(&byte, 1, 6000000000ull, false, header.c_str(), entry, cache.get()), 0);
    for (const Corvane::EngineCore::u64 before : {0x7FFFFFFEull, 0xFFFFFFFCull, 0xFFFFFFFDull, 5000000000ull}) {
        entry->received = before;
        EXPECT_GT(CacheManager::OnReceive(&byte, 1, 6000000000ull, false, header.c_str(), entry, cache.get()), 0)
            << before;
        EXPECT_EQ(entry->received.load(), before + 1);
        EXPECT_FLOAT_EQ(cache->GetFileStatus("Music/long.mus", false),
                        std::min(0.99f, static_cast<float>(before + 1) / 6e9f))
            << before;
    }
}

TEST_F(Cache, UploadsAndLocalCopies)
{
    cache = NewCache(true);
    String key("Corvane@@Cache@@Temp/score.xml");
    Buffer content;
    content.AddData(7, "<s a=1>");
    ASSERT_TRUE(cache->WriteFile(key, content));
    EXPECT_FALSE(std::filesystem::exists(cache->GetCacheFilePath(key).GetBuffer()));
    ASSERT_TRUE(cache->SendFile(Origin::Player, key, peer->URL("/echo").c_str()));
    ASSERT_TRUE(Pump([&] { return cache->GetFileSendStatus(key) == 1.0f; }));

    // Without a send folder no local copy is made.
    std::string inside = (root / "home" / "out" / "score.xml").string();
    EXPECT_FALSE(cache->SendFile(Origin::Player, key, ("file://" + inside).c_str()));
    EXPECT_FALSE(std::filesystem::exists(inside));
    cache->SetLocalSendFolder((root / "home").string().c_str());
    ASSERT_TRUE(cache->SendFile(Origin::Player, key, ("file://" + inside).c_str()));
    EXPECT_EQ(ReadFile(inside), "<s a=1>");
    std::string outside = (root / "elsewhere.xml").string();
    EXPECT_FALSE(cache->SendFile(Origin::Player, key, ("file://" + inside + "/../../../elsewhere.xml").c_str()));
    EXPECT_EQ(cache->GetFileSendStatus(key), -2.0f);
    EXPECT_FALSE(std::filesystem::exists(outside));
    // A link as the last step inside the send folder is not followed.
    std::filesystem::create_symlink(outside, root / "home" / "link.xml");
    EXPECT_FALSE(cache->SendFile(Origin::Player, key, ("file://" + (root / "home" / "link.xml").string()).c_str()));
    EXPECT_FALSE(std::filesystem::exists(outside));
}

// The reply header an entry a game named keeps for the game to read back is held of the game
// budget while the entry lives; past the budget it is not kept.
TEST_F(Cache, KeptReplyHeadersCountAgainstTheGameBudget)
{
    using Corvane::EngineCore::GameBudget;
    cache = NewCache(true);
    const std::string header = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nX-Pad: " + std::string(60000, 'p') + "\r\n\r\n";
    const unsigned char body[2] = {'o', 'k'};
    const auto oldLimit = GameBudget::GetLimit();
    for (const bool fits : {true, false}) {
        SCOPED_TRACE(fits);
        const String key(fits ? "Data/fits.bin" : "Data/past.bin");
        CacheFileEntry* entry = cache->CreateEntry(key, Origin::Game);
        ASSERT_NE(entry, nullptr);
        const auto base = GameBudget::GetUsed();
        GameBudget::SetLimit(base + (fits ? 100000 : 10000));
        const auto refusals = GameBudget::GetRefusalCount();
        CacheManager::OnReceive(body, 2, 2, true, header.c_str(), entry, cache.get());
        GameBudget::SetLimit(oldLimit);
        EXPECT_EQ(GameBudget::GetRefusalCount() - refusals, fits ? 0u : 1u);
        const u32 kept = cache->GetFileHTTPHeader(key).GetLength();
        EXPECT_TRUE(fits ? kept >= 60000u : kept == 0u) << kept;
        EXPECT_GE(GameBudget::GetUsed() - base, kept);
        EXPECT_LT(GameBudget::GetUsed() - base, 1000u + (fits ? header.size() : 0u));
    }
    const auto held = GameBudget::GetUsed();
    cache->Empty();
    EXPECT_LE(GameBudget::GetUsed() + header.size(), held);
}

// Validators are kept per entry only as long as the cache header can hold them: a server that
// answers with tens of kilobytes of Last-Modified and ETag leaves the entry holding none of them
// (its reply header, counted, still has them).
TEST_F(Cache, AnEntryKeepsOnlyValidatorsItsHeaderCanHold)
{
    cache = NewCache(true);
    const unsigned char body[2] = {'o', 'k'};
    const struct {
        size_t length;
        bool kept;
    } cases[] = {{20, true}, {CacheEntry::kMaxValidatorLength, true}, {CacheEntry::kMaxValidatorLength + 1, false}, {30000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const String key(("Data/v" + std::to_string(c.length) + ".bin").c_str());
        CacheFileEntry* entry = cache->CreateEntry(key, Origin::Game);
        ASSERT_NE(entry, nullptr);
        const std::string modified(c.length, 'm');
        const std::string tag(c.length, 'e');
        const std::string header = "HTTP/1.0 200 OK\r\nContent-Length: 2\r\nLast-Modified: " + modified +
                                   "\r\nETag: " + tag + "\r\n\r\n";
        CacheManager::OnReceive(body, 2, 2, true, header.c_str(), entry, cache.get());
        EXPECT_EQ(entry->lastModified.GetCharacterCount(), c.kept ? c.length : 0u);
        EXPECT_EQ(entry->entityTag.GetCharacterCount(), c.kept ? c.length : 0u);
        EXPECT_TRUE(!c.kept || (entry->lastModified == modified.c_str() && entry->entityTag == tag.c_str()));
        EXPECT_STREQ(entry->contentLength.GetBuffer(), "2");
        EXPECT_NE(std::string(cache->GetFileHTTPHeader(key).GetBuffer()).find(tag), std::string::npos);
    }
}

namespace {

// A cached file of 4 MiB to upload, under the key it returns.
String WriteUploadFile(CacheManager& cache)
{
    String key("Data/upload.bin");
    Buffer content;
    const std::string bytes = Pattern(4u << 20);
    content.AddData(static_cast<u32>(bytes.size()), bytes.data());
    EXPECT_TRUE(cache.WriteFile(key, content));
    return key;
}

// The largest allocation asked for while it lives; every allocation is let through.
class LargestAllocation {
public:
    LargestAllocation()
    {
        largest = 0;
        Corvane::EngineCore::Memory::SetFailureInjector([](u32 size, Corvane::EngineCore::MemoryTag) {
            largest = std::max(largest, size);
            return false;
        });
    }
    ~LargestAllocation() { Corvane::EngineCore::Memory::SetFailureInjector(nullptr); }
    LargestAllocation(const LargestAllocation&) = delete;
    LargestAllocation& operator=(const LargestAllocation&) = delete;
    static inline u32 largest = 0;
};

} // namespace

// A cached file is uploaded from its file, read a piece at a time as it is sent: a game budget
// far smaller than the file takes the upload, and no allocation near the file's size is made.
TEST_F(Cache, AnUploadReadsItsFileAsItIsSent)
{
    using Corvane::EngineCore::GameBudget;
    cache = NewCache(true);
    const String key = WriteUploadFile(*cache);
    const auto oldLimit = GameBudget::GetLimit();
    GameBudget::SetLimit(GameBudget::GetUsed() + (1u << 20));
    bool queued = false;
    bool sent = false;
    {
        LargestAllocation watch;
        // A short answer: only what the upload itself holds is looked at.
        queued = cache->SendFile(Origin::Game, key, peer->URL("/split").c_str());
        sent = queued && Pump([&] { return cache->GetFileSendStatus(key) == 1.0f; });
    }
    GameBudget::SetLimit(oldLimit);
    EXPECT_TRUE(queued);
    EXPECT_TRUE(sent);
    EXPECT_LT(LargestAllocation::largest, 1u << 20);
}

// An upload past the game budget is refused before the file is read: the budget does not leave
// room for the request that would read it.
TEST_F(Cache, UploadPastTheBudgetIsRefusedBeforeReading)
{
    using Corvane::EngineCore::GameBudget;
    cache = NewCache(true);
    const String key = WriteUploadFile(*cache);
    const auto oldLimit = GameBudget::GetLimit();
    GameBudget::SetLimit(GameBudget::GetUsed() + (64u << 10));
    const auto refusals = GameBudget::GetRefusalCount();
    {
        LargestAllocation watch;
        EXPECT_FALSE(cache->SendFile(Origin::Game, key, peer->URL("/echo").c_str()));
    }
    EXPECT_EQ(GameBudget::GetRefusalCount(), refusals + 1);
    // The request's own record is made before the queue asks the budget; nothing of the file's
    // size is.
    EXPECT_LT(LargestAllocation::largest, 1u << 20);
    GameBudget::SetLimit(oldLimit);
    ASSERT_TRUE(cache->SendFile(Origin::Game, key, peer->URL("/echo").c_str()));
    ASSERT_TRUE(Pump([&] { return cache->GetFileSendStatus(key) == 1.0f; }));
}

// A key too long for the header is cut, so the header still reads back and the file is kept.
TEST(CacheHeader, LongKeysAreCutToAReadableHeader)
{
    auto folder = ScratchFolder("cache-header");
    struct Case {
        size_t keyLength;
        size_t validatorLength;
    } cases[] = {{10, 10}, {226, 10}, {300, 10}, {300, 100}, {20, 250}};
    for (const Case& c : cases) {
        CacheEntry entry;
        entry.path = (folder / "file").string().c_str();
        entry.key = std::string(c.keyLength, 'k').c_str();
        entry.lastModified = std::string(c.validatorLength, 'm').c_str();
        entry.entityTag = "e";
        entry.contentLength = "5";
        Buffer header;
        entry.BuildHeader(3, header);
        ASSERT_LE(header.GetLength(), CacheEntry::kMaxHeaderLength) << c.keyLength;
        header.AddData(5, "12345");
        ASSERT_TRUE(header.SaveToFile(entry.path.GetBuffer()));
        CacheEntry reader;
        reader.path = entry.path;
        EXPECT_TRUE(reader.ReadHeader()) << c.keyLength << " " << c.validatorLength;
        EXPECT_EQ(reader.headerLength + 5u, header.GetLength());
        EXPECT_EQ(reader.dayStamp, 3u);
        EXPECT_STREQ(reader.contentLength.GetBuffer(), "5");
    }
    // A file one byte shorter than its Content-Length is refused.
    CacheEntry entry;
    entry.path = (folder / "short").string().c_str();
    entry.key = "k";
    entry.contentLength = "6";
    Buffer header;
    entry.BuildHeader(0, header);
    header.AddData(5, "12345");
    ASSERT_TRUE(header.SaveToFile(entry.path.GetBuffer()));
    CacheEntry reader;
    reader.path = entry.path;
    EXPECT_FALSE(reader.ReadHeader());
    std::filesystem::remove_all(folder);
}
