/*
 * Tests the kernel's file manager from end to end: background reads, queued writes, packs checked
 * and mounted, streamed files and the game's memory budget. The fixture writes loose files or
 * packs into a temporary data folder, asks the manager for them by name, and runs frames until the
 * worker's answer shows. Results arrive through `Update`, so a test that waits has to keep calling
 * it. Most results are then collected and compared byte for byte with generated contents. Tests
 * that open a `File` first install the manager's file services and remove them before the manager
 * goes away.
 */
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/System/System.h"
#include "PakFileTestsSupport.h"

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace Corvane::EngineCore {
namespace {

using namespace PakTest;
using Entry = FileManager::FileEntry;

// Copies the bytes out, so the result stays valid after the buffer is taken over, closed or
// destroyed, and compares by value.
Bytes Contents(const Buffer& buffer)
{
    return Bytes(buffer.GetData(), buffer.GetData() + buffer.GetLength());
}

// Splits the time because `nanosleep` wants its nanosecond part below one second: 1500 ms becomes
// 1 s and 500000000 ns.
void SleepMilliseconds(long milliseconds)
{
    timespec delay{milliseconds / 1000, (milliseconds % 1000) * 1000000};
    nanosleep(&delay, nullptr);
}

// Points the kernel's data folder at a folder for as long as it lives. Declared before the file
// manager, it outlives the worker that reads the folder.
class DataFolderScope {
public:
    explicit DataFolderScope(const std::string& path) { Kernel::GetInstance()->SetDataFolder(String(path.c_str())); }
    // The kernel instance is shared by the whole process, so a folder left set would carry over
    // into the tests that follow.
    ~DataFolderScope() { Kernel::GetInstance()->SetDataFolder(String("")); }
    // A copy would reset the kernel's folder when it is destroyed, while the original still counts
    // on it.
    DataFolderScope(const DataFolderScope&) = delete;
    DataFolderScope& operator=(const DataFolderScope&) = delete;
};

// Gives every test its own folder and manager. `OpenAndWait` and `Take` are the usual pair: the
// first brings a request to its end, the second collects the bytes.
class FileManagerTest : public ::testing::Test {
protected:

    // Runs frames until the condition holds; false after a minute, which only a worker that
    // never answers takes (a loaded machine can keep it waiting for seconds).
    bool Pump(const std::function<bool()>& condition)
    {
        // The steady clock keeps the deadline right even if the system's time is changed while the
        // test waits.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (std::chrono::steady_clock::now() < deadline) {
            // Updating comes before the check, so the condition sees what this frame delivered and
            // a finished request costs no extra sleep.
            manager.Update();
            if (condition())
                return true;
            SleepMilliseconds(1);
        }
        return false;
    }

    // True means only that the request has ended, either ready or not found, so a caller must
    // still check which. False means the queue refused the request or the wait ran out.
    bool OpenAndWait(const char* path)
    {
        if (!manager.OpenFile(String(path)))
            return false;
        return Pump([&] { return manager.IsFileReady(String(path)) || manager.IsFileNotFound(String(path)); });
    }

    // Offset 0 with length 0 asks for the whole file. A caller that expects a failure passes `ok`,
    // since an empty result alone would not tell a refusal from a file without bytes.
    Bytes Take(const char* path, bool* ok = nullptr)
    {
        Buffer out;
        const bool taken = manager.TakeLoadedFile(String(path), &out, 0, 0);
        if (ok != nullptr)
            *ok = taken;
        return Contents(out);
    }

    // A pack written into the data folder, opened, registered and mounted.
    PakFile* AddPack(const PackWriter& writer, const char* name, const char* mountName = "")
    {
        const std::string path = folder / name;
        EXPECT_TRUE(writer.Write(path));
        // The pack stays registered with the manager after this returns. A test that wants to free
        // it must call `RemovePakFile` first; the others leave it registered.
        PakFile* pak = CORVANE_NEW(PakFile, MemoryCategory::None);
        EXPECT_TRUE(pak->Open(String(path.c_str()), 0, nullptr, String("gam"), nullptr));
        // The name is set before the pack is registered and mounted, so its files are never
        // offered under another one.
        pak->SetMountName(String(mountName));
        manager.AddPakFile(pak);
        pak->SetMounted(true);
        return pak;
    }

    // Members are built in this order and destroyed in reverse. `dataFolder` reads `folder.Path()`
    // when it is built, and `manager` must go first, while the folder and the kernel's setting
    // still stand.
    TempFolder folder;
    DataFolderScope dataFolder{folder.Path()};
    FileManager manager;
};

// One pack format to try; the label also names the pack and its entries, so it must differ from
// case to case.
struct PackCase {
    const char* label;
    u8 version;
    PackWriter::Method method;
};

// Reads the same entry by both routes, the worker's queue and a directly opened `File`, for pack
// versions 0 to 6. Version 3 appears twice, once per packing method.
TEST_F(FileManagerTest, PacksOfEveryVersionReadBackThroughTheWorkerAndFiles)
{
    const PackCase cases[] = {
        {"v0", 0, PackWriter::Method::Zlib},     {"v1", 1, PackWriter::Method::Zlib},
        {"v2", 2, PackWriter::Method::Zlib},     {"v3 zlib", 3, PackWriter::Method::Zlib},
        {"v3 lzma", 3, PackWriter::Method::LZMA}, {"v4 lzma", 4, PackWriter::Method::LZMA},
        {"v5 zlib", 5, PackWriter::Method::Zlib}, {"v6 lzma", 6, PackWriter::Method::LZMA},
    };
    // `File` finds entries inside packs only through these services, so they must be in place
    // before the first `OpenForLoad` below.
    manager.InstallFileServices();
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.label);
        PackWriter::Options options;
        options.version = c.version;
        options.method = c.method;
        PackWriter writer(options);
        const std::string packed = std::string("Packed/") + c.label + ".bin";
        const std::string plain = std::string("Plain/") + c.label + ".bin";
        writer.AddFile(packed, MakeContents(90000, c.version));
        // An uncompressed entry is added from version 4 on. Its seed is the version plus 10, so
        // version 4 uses 4 for the packed entry and 14 for the plain one, and a mix-up of the two
        // would show in the comparison.
        if (c.version >= 4)
            writer.AddFile(plain, MakeContents(9000, c.version + 10), false);
        PakFile* pak = AddPack(writer, (std::string(c.label) + ".zpq").c_str());

        ASSERT_TRUE(OpenAndWait(packed.c_str()));
        EXPECT_EQ(Take(packed.c_str()), MakeContents(90000, c.version));
        // The worker's copy was already collected by `Take`, so this load has to go to the pack
        // again.
        File file;
        ASSERT_TRUE(file.OpenForLoad(packed.c_str(), true));
        EXPECT_EQ(Contents(file.GetBuffer()), MakeContents(90000, c.version));
        file.Close();
        if (c.version >= 4) {
            ASSERT_TRUE(OpenAndWait(plain.c_str()));
            EXPECT_EQ(Take(plain.c_str()), MakeContents(9000, c.version + 10));
        }
        // Unregistered first, then freed: the manager would otherwise keep a pointer to a pack
        // that is gone.
        manager.RemovePakFile(pak);
        Memory::Free(pak, true);
    }
    // The services belong to this test's manager and must not stay installed once it is destroyed.
    manager.RemoveFileServices();
}

// A file's load limit judges a pack's entry by its declared unpacked size, as a disk file by its
// size, before anything is read: a stream that would not inflate to its declared size is refused
// without the corruption line of an inflate, and an entry within the limit reads whole.
TEST_F(FileManagerTest, ALoadLimitRefusesAPackEntryFromItsDeclaredSize)
{
    manager.InstallFileServices();
    const Bytes small = MakeContents(9000, 1);
    PackWriter writer(PackWriter::Options{});
    // The stream holds 9000 bytes but the entry declares 64 MiB, or 67108864. Against the 1 MiB
    // limit below, only the declared size can cause the refusal, as the real contents would fit.
    writer.AddCompressed("Data/Liar.bin", PackWriter::CompressZlib(small, 9), 64u << 20);
    writer.AddFile("Data/Packed.bin", small);
    writer.AddFile("Data/Plain.bin", small, false);
    PakFile* pak = AddPack(writer, "limits.zpq");
    // The limit is inclusive: with 9000 bytes declared, 8999 refuses and 9000 opens, for the
    // compressed entry and the plain one alike.
    const struct {
        const char* name;
        u32 limit;
        bool opens;
    } cases[] = {
        {"Data/Liar.bin", 1u << 20, false}, {"Data/Packed.bin", 8999, false}, {"Data/Plain.bin", 8999, false},
        {"Data/Packed.bin", 9000, true},    {"Data/Plain.bin", 9000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.limit));
        // A new capture for each case, so a line logged in one case cannot count against the next.
        WarningCapture warnings;
        File file;
        file.SetLoadLimit(c.limit);
        EXPECT_EQ(file.OpenForLoad(c.name, true), c.opens);
        // `WasRefused` tells a load stopped by the limit from one that failed because the file is
        // missing.
        EXPECT_EQ(file.WasRefused(), !c.opens);
        if (c.opens) {
            EXPECT_EQ(Contents(file.GetBuffer()), small);
        }
        EXPECT_TRUE(warnings.Get().empty());
    }
    manager.RemovePakFile(pak);
    Memory::Free(pak, true);
    manager.RemoveFileServices();
}

// A name is tried as given, and then without its first folder. The file stays known under the name
// that was asked for, so the caller need not learn which of the two matched.
TEST_F(FileManagerTest, LooseFilesAreFoundUnderTheDataFolder)
{
    ASSERT_TRUE(WriteBytes(folder / "b.txt", MakeContents(1000, 1)));
    ASSERT_TRUE(OpenAndWait("b.txt"));
    EXPECT_EQ(Take("b.txt"), MakeContents(1000, 1));
    // Only b.txt exists: a/b.txt is found through the name without its first folder.
    ASSERT_TRUE(OpenAndWait("a/b.txt"));
    EXPECT_TRUE(manager.IsFileReady(String("a/b.txt")));
    // Collected under the requested name, although the bytes come from `b.txt`.
    EXPECT_EQ(Take("a/b.txt"), MakeContents(1000, 1));
}

// Fills the queue to its limit without running a frame, then shows that names already in it are
// still accepted.
TEST_F(FileManagerTest, QueueHoldsAHundredAndTwentyEightRequests)
{
    for (int i = 0; i < 128; ++i)
        ASSERT_TRUE(manager.OpenFile(String(("missing" + std::to_string(i)).c_str())));
    // The 129th different name finds no room and is refused at once rather than waiting.
    EXPECT_FALSE(manager.OpenFile(String("one-too-many")));
    Entry* queued = manager.FindOpenRequest(String("missing7"));
    ASSERT_NE(queued, nullptr);
    // Succeeds although the queue is full, because it joins the waiting request. The unchanged
    // entry pointer proves that no second one was made.
    EXPECT_TRUE(manager.OpenFile(String("missing7")));
    EXPECT_EQ(manager.FindOpenRequest(String("missing7")), queued);
    // With the data folder in front it is the same request.
    EXPECT_TRUE(manager.OpenFile(String((folder / "missing7").c_str())));
    EXPECT_EQ(manager.FindOpenRequest(String((folder / "missing7").c_str())), queued);
    EXPECT_TRUE(manager.IsFileOpening(String("missing7")));

    // Waits for the last name queued; the checks below rely on the earlier requests having ended
    // by then.
    EXPECT_TRUE(Pump([&] { return manager.IsFileNotFound(String("missing127")); }));
    EXPECT_TRUE(manager.IsFileNotFound(String((folder / "missing0").c_str())));
    EXPECT_FALSE(manager.IsFileOpening(String("missing7")));
    // A not-found mark outlives its request and stays until it is cleared by name.
    manager.ClearFileNotFound(String("missing0"));
    EXPECT_FALSE(manager.IsFileNotFound(String("missing0")));
}

// The limit lies between 1048575 bytes, which load, and 1048576, which do not. The larger file
// exists, yet its request ends as not found, so that mark does not prove a file is absent.
TEST_F(FileManagerTest, FilesOfAMebibyteOrMoreStayOutOfTheBackground)
{
    ASSERT_TRUE(WriteBytes(folder / "big.bin", Bytes(1048576, 7)));
    ASSERT_TRUE(WriteBytes(folder / "fits.bin", MakeContents(1048575, 2)));
    ASSERT_TRUE(OpenAndWait("big.bin"));
    EXPECT_TRUE(manager.IsFileNotFound(String("big.bin")));
    ASSERT_TRUE(OpenAndWait("fits.bin"));
    EXPECT_EQ(Take("fits.bin"), MakeContents(1048575, 2));
}

// A file without bytes never becomes ready, whether it is loose or inside a pack. Code that waits
// only for `IsFileReady` would wait forever on one.
TEST_F(FileManagerTest, EmptyFilesEndAsNotFound)
{
    ASSERT_TRUE(WriteBytes(folder / "empty.txt", Bytes()));
    PackWriter writer(PackWriter::Options{});
    writer.AddFile("empty-in-pack.txt", Bytes(), false);
    AddPack(writer, "p.zpq");
    for (const char* path : {"empty.txt", "empty-in-pack.txt"}) {
        SCOPED_TRACE(path);
        ASSERT_TRUE(OpenAndWait(path));
        EXPECT_TRUE(manager.IsFileNotFound(String(path)));
    }
}

// Once a pack has a mount name, its files answer only to names that start with it; the bare name
// is no longer found.
TEST_F(FileManagerTest, MountNameAddressesAPacksFiles)
{
    PackWriter writer(PackWriter::Options{});
    writer.AddFile("x.dat", MakeContents(500, 3));
    AddPack(writer, "extra.zpq", "extra");
    ASSERT_TRUE(OpenAndWait("extra/x.dat"));
    EXPECT_EQ(Take("extra/x.dat"), MakeContents(500, 3));
    ASSERT_TRUE(OpenAndWait("x.dat"));
    EXPECT_TRUE(manager.IsFileNotFound(String("x.dat")));

    String path("extra/x.dat");
    Buffer out;
    u32 size = 0;
    // The path is passed by pointer because the call changes it: `extra/x.dat` comes back as
    // `x.dat`, the name inside the pack. A caller that needs the full name must keep its own copy.
    ASSERT_TRUE(manager.ReadFileFromPacks(&path, &out, &size, 0, 0));
    EXPECT_EQ(path, "x.dat");
    EXPECT_EQ(size, 500u);
    // The result is a number rather than a flag, and zero means that no mounted pack holds the
    // name.
    EXPECT_NE(manager.FileExistsInPacks(String("extra/x.dat")), 0u);
    EXPECT_EQ(manager.FileExistsInPacks(String("x.dat")), 0u);
}

// Both packs hold `same.txt`, filled from different seeds, so the bytes reveal which pack
// answered. The one registered last wins, which lets a later pack replace files of an earlier one.
TEST_F(FileManagerTest, NewestPackIsAskedFirst)
{
    PackWriter older(PackWriter::Options{});
    older.AddFile("same.txt", MakeContents(100, 1));
    PackWriter newer(PackWriter::Options{});
    newer.AddFile("same.txt", MakeContents(100, 2));
    AddPack(older, "older.zpq");
    AddPack(newer, "newer.zpq");
    ASSERT_EQ(manager.GetPakFileCount(), 2u);
    ASSERT_TRUE(OpenAndWait("same.txt"));
    EXPECT_EQ(Take("same.txt"), MakeContents(100, 2));
    manager.DeleteAllPakFiles();
    EXPECT_EQ(manager.GetPakFileCount(), 0u);
}

// Taking any part of a loaded file uses up the whole of it.
TEST_F(FileManagerTest, LoadedFileIsCollectedOnce)
{
    ASSERT_TRUE(WriteBytes(folder / "once.txt", MakeContents(3000, 1)));
    ASSERT_TRUE(OpenAndWait("once.txt"));
    Buffer part;
    // Offset 1000 and length 10 give bytes 1000 to 1009. The other 2990 bytes are dropped with the
    // request, so the second take fails and the file must be opened again.
    ASSERT_TRUE(manager.TakeLoadedFile(String("once.txt"), &part, 1000, 10));
    const Bytes all = MakeContents(3000, 1);
    EXPECT_EQ(Contents(part), Bytes(all.begin() + 1000, all.begin() + 1010));
    bool ok = true;
    Take("once.txt", &ok);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(manager.IsFileReady(String("once.txt")));
}

// A take that fails does not use the file up. Offset 11 lies past the end of 10 bytes, so nothing
// is handed out and a later take still gets everything.
TEST_F(FileManagerTest, OffsetBeyondTheContentsGivesNothingAndKeepsTheFile)
{
    ASSERT_TRUE(WriteBytes(folder / "short.txt", MakeContents(10, 1)));
    ASSERT_TRUE(OpenAndWait("short.txt"));
    Buffer out;
    EXPECT_FALSE(manager.TakeLoadedFile(String("short.txt"), &out, 11, 0));
    EXPECT_TRUE(manager.IsFileReady(String("short.txt")));
    EXPECT_EQ(Take("short.txt"), MakeContents(10, 1));
}

// The new pack holds only `other`, yet the finished open of `done.txt` is dropped too. Contents
// still wanted must therefore be taken before a pack is registered.
TEST_F(FileManagerTest, RegisteringAPackDropsCompletedOpens)
{
    ASSERT_TRUE(WriteBytes(folder / "done.txt", MakeContents(10, 1)));
    ASSERT_TRUE(OpenAndWait("done.txt"));
    ASSERT_TRUE(manager.IsFileReady(String("done.txt")));
    PackWriter writer(PackWriter::Options{});
    writer.AddFile("other", MakeContents(10, 2));
    AddPack(writer, "p.zpq");
    EXPECT_FALSE(manager.IsFileReady(String("done.txt")));
}

// A cancelled request stops counting as opening at once, but its entry may stay until a later
// frame removes it. It leaves neither a ready file nor a not-found mark.
TEST_F(FileManagerTest, CancelledRequestIsDroppedWithoutANotFoundMark)
{
    ASSERT_TRUE(WriteBytes(folder / "c.txt", MakeContents(100, 1)));
    ASSERT_TRUE(manager.OpenFile(String("c.txt")));
    EXPECT_TRUE(manager.CancelOpenFile(String("c.txt")));
    EXPECT_FALSE(manager.IsFileOpening(String("c.txt")));
    // Waits for the entry itself to go, because the checks below are about what remains after
    // that.
    EXPECT_TRUE(Pump([&] { return manager.FindOpenRequest(String("c.txt")) == nullptr; }));
    EXPECT_FALSE(manager.IsFileNotFound(String("c.txt")));
    EXPECT_FALSE(manager.IsFileReady(String("c.txt")));
    // With no request left there is nothing to cancel, and the call says so.
    EXPECT_FALSE(manager.CancelOpenFile(String("c.txt")));

    // Asking again after a cancel is a new request, not the cancelled one.
    ASSERT_TRUE(manager.OpenFile(String("c.txt")));
    // Cancels and asks again with no frame in between, so the new request meets the cancelled one
    // before it has been cleared away.
    EXPECT_TRUE(manager.CancelOpenFile(String("c.txt")));
    ASSERT_TRUE(OpenAndWait("c.txt"));
    EXPECT_EQ(Take("c.txt"), MakeContents(100, 1));
}

// Supplies a request's contents from memory, for a file that does not exist on disk.
TEST_F(FileManagerTest, KeepLoadedFileSizesOrFillsARequest)
{
    ASSERT_TRUE(manager.OpenFile(String("given.txt")));
    const char text[] = "given bytes";
    // With a last argument of 1 the call returns false; the same call with 0 returns true, and the
    // file then becomes ready.
    EXPECT_FALSE(manager.KeepLoadedFile(String("given.txt"), sizeof text, text, 1));
    // `sizeof text` counts the closing zero, so 12 bytes are kept: 11 characters and the
    // terminator. The comparison below counts it too.
    EXPECT_TRUE(manager.KeepLoadedFile(String("given.txt"), sizeof text, text, 0));
    EXPECT_TRUE(Pump([&] { return manager.IsFileReady(String("given.txt")); }));
    EXPECT_EQ(Take("given.txt"), Bytes(text, text + sizeof text));
    // There must be a request under that name; without one the call refuses and creates none.
    EXPECT_FALSE(manager.KeepLoadedFile(String("absent.txt"), 10, nullptr, 0));
}

// Covers both ways to write: a request the manager owns, filled through `FindWriteRequest`, and an
// entry the caller owns, passed to `WriteFileEntry`.
TEST_F(FileManagerTest, WritesAreQueuedOnceAndReportTheirOutcome)
{
    const String path((folder / "out.txt").c_str());
    // This only queues the path. Nothing is written until the entry is marked `kDataReady`.
    ASSERT_TRUE(manager.WriteFile(path));
    Entry* entry = manager.FindWriteRequest(path);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(manager.WriteFile(path));
    EXPECT_EQ(manager.FindWriteRequest(path), entry);
    EXPECT_TRUE(manager.IsFileWriting(path));
    entry->data.AddData(5, "hello");
    // Set after the data is complete, since from here on the worker may take the entry and write
    // what it holds.
    entry->Set(Entry::kDataReady);
    ASSERT_TRUE(Pump([&] { return !manager.IsFileWriting(path); }));
    EXPECT_EQ(ReadBytes(folder / "out.txt"), Bytes({'h', 'e', 'l', 'l', 'o'}));

    // A caller's entry with a non-zero value appends, and is handed back marked done.
    Entry appended;
    appended.path = path;
    appended.value = 1;
    appended.data.AddData(3, "!!!");
    ASSERT_TRUE(manager.WriteFileEntry(&appended));
    ASSERT_TRUE(Pump([&] { return appended.Has(Entry::kReady); }));
    // `kReady` means finished, not written; `kFailed` has to be checked as well.
    EXPECT_FALSE(appended.Has(Entry::kFailed));
    EXPECT_EQ(ReadBytes(folder / "out.txt"), Bytes({'h', 'e', 'l', 'l', 'o', '!', '!', '!'}));

    // A write that cannot happen is done, and says it failed.
    Entry impossible;
    impossible.path = String((folder / "no/such/folder/x.txt").c_str());
    impossible.data.AddData(1, "x");
    // Begins before the entry is queued, so the worker's warning cannot come too early to be seen.
    WarningCapture warnings;
    ASSERT_TRUE(manager.WriteFileEntry(&impossible));
    ASSERT_TRUE(Pump([&] { return impossible.Has(Entry::kReady); }));
    EXPECT_TRUE(impossible.Has(Entry::kFailed));
    EXPECT_TRUE(warnings.Saw("could not write file"));
}

// Finishing the writes of a path on the calling thread: those still queued are written in
// order (the kept one handed back idle), one the worker is doing is waited for, other paths'
// writes stay queued, and a request whose data is not ready yet stops it.
TEST_F(FileManagerTest, WritesOfAPathAreFinishedOnTheCallingThread)
{
    // Holds the worker inside a write until the calling thread starts to wait for it, which makes
    // the in-progress case happen on every run instead of by luck of timing.
    struct Gate {
        std::atomic<bool> entered{false};
        std::atomic<bool> open{false};
        static void Writing(const Entry&, void* self)
        {
            Gate& gate = *static_cast<Gate*>(self);
            // Set before the loop, so the test knows that the worker has begun the write and is
            // being held there.
            gate.entered = true;
            while (!gate.open)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Called when `FinishWritesNow` begins to wait for the worker. Opening the gate here is
        // what lets that wait end.
        static void Waiting(void* self) { static_cast<Gate*>(self)->open = true; }
    };
    // The first pass finds the writes queued, with no gate on the worker; the second has the
    // worker held in the middle of the first one.
    for (const bool inProgress : {false, true}) {
        const String path((folder / "finished.txt").c_str());
        const String other((folder / "other.txt").c_str());
        Gate gate;
        if (inProgress)
            manager.SetWriteHooks({&Gate::Writing, &Gate::Waiting, &gate});
        ASSERT_TRUE(manager.WriteFile(path));
        Entry* head = manager.FindWriteRequest(path);
        ASSERT_NE(head, nullptr);
        head->data.AddData(4, "head");
        head->Set(Entry::kDataReady);
        if (inProgress) {
            // Gets the queued write on its way; the gate then confirms that the worker has entered
            // it before more is queued behind it.
            manager.Update();
            ASSERT_TRUE(Pump([&] { return gate.entered.load(); }));
        }
        // The entry lives on the stack, so its write has to finish before this pass ends. Its
        // non-zero value makes it append to what the first write leaves.
        Entry tail;
        tail.path = path;
        tail.value = 1;
        tail.data.AddData(4, "tail");
        ASSERT_TRUE(manager.WriteFileEntry(&tail));
        ASSERT_TRUE(manager.WriteFile(other));
        // Marked ready without any bytes: a request of another path that could be written but is
        // not part of what is being finished.
        manager.FindWriteRequest(other)->Set(Entry::kDataReady);

        EXPECT_TRUE(manager.FinishWritesNow(path)) << inProgress;
        // The order shows in the bytes: `head` and then the appended `tail`. The second pass
        // expects the same eight bytes, since the first write replaces the file left by the pass
        // before.
        EXPECT_EQ(ReadBytes(folder / "finished.txt"), Bytes({'h', 'e', 'a', 'd', 't', 'a', 'i', 'l'})) << inProgress;
        EXPECT_TRUE(tail.Has(Entry::kReady));
        EXPECT_FALSE(manager.IsFileWriting(path));
        EXPECT_TRUE(manager.IsFileWriting(other) || System::FileExists(other));
        // Removed before `gate` goes out of scope, as the hooks hold its address.
        manager.SetWriteHooks({});
        ASSERT_TRUE(Pump([&] { return !manager.IsFileWriting(other); }));
    }
    const String late((folder / "late.txt").c_str());
    ASSERT_TRUE(manager.WriteFile(late));
    // The caller has not marked this entry's data ready, so waiting would never end; the call
    // returns false and leaves the request queued.
    EXPECT_FALSE(manager.FinishWritesNow(late));
    EXPECT_TRUE(manager.IsFileWriting(late));
    EXPECT_TRUE(manager.CancelWriteFile(late));
}

// Cancelled before its data was marked ready, the request disappears at once. The frames that
// follow give a leftover one the chance to create the file, and none appears.
TEST_F(FileManagerTest, CancelledWriteIsNotWritten)
{
    const String path((folder / "never.txt").c_str());
    ASSERT_TRUE(manager.WriteFile(path));
    EXPECT_TRUE(manager.CancelWriteFile(path));
    EXPECT_FALSE(manager.IsFileWriting(path));
    EXPECT_EQ(manager.FindWriteRequest(path), nullptr);
    EXPECT_FALSE(manager.CancelWriteFile(path));
    for (int i = 0; i < 20; ++i)
        manager.Update();
    EXPECT_FALSE(System::FileExists(path));
}

// Two packs are checked side by side, one intact and one damaged, to show that each gets its own
// outcome and only the damaged one is reported.
TEST_F(FileManagerTest, PackChecksRunInTheBackground)
{
    PackWriter writer(PackWriter::Options{});
    writer.AddFile("a", MakeContents(2000, 1));
    ASSERT_TRUE(writer.Write(folder / "good.zpq"));
    Bytes bad = writer.Build();
    // Inverts the last byte, which keeps the size the same, so the check has to notice the changed
    // contents.
    bad[bad.size() - 1] ^= 0xFF;
    ASSERT_TRUE(WriteBytes(folder / "bad.zpq", bad));

    WarningCapture warnings;
    ASSERT_TRUE(manager.LoadPakFile(String("good.zpq"), 0));
    ASSERT_TRUE(manager.LoadPakFile(String("bad.zpq"), 0));
    EXPECT_TRUE(manager.IsPakFileLoading(String("good.zpq")));
    // Both outcomes are awaited together. A pack that fails its check ends with a not-found mark,
    // not with a state of its own.
    ASSERT_TRUE(Pump([&] { return manager.IsPakFileReady(String("good.zpq")) && manager.IsFileNotFound(String("bad.zpq")); }));
    EXPECT_FALSE(manager.IsPakFileReady(String("bad.zpq")));
    // The refused pack is named in one line, by its file name; the good one is not named.
    const std::vector<std::string> lines = warnings.Get();
    // `find` returning 0 means that the line begins with this text, so a line that merely mentions
    // it further on is not counted.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("Pack 'bad.zpq' refused") == 0; }),
              1)
        << ::testing::PrintToString(lines);
    EXPECT_FALSE(warnings.Saw("good.zpq"));
    EXPECT_TRUE(manager.ClosePakFile(String("good.zpq")));
    EXPECT_FALSE(manager.IsPakFileReady(String("good.zpq")));

    ASSERT_TRUE(manager.LoadPakFile(String("good.zpq"), 0));
    EXPECT_TRUE(manager.CancelLoadPakFile(String("good.zpq")));
    // The cancelled check gets twenty frames in which it could still report; it must not turn the
    // pack ready.
    for (int i = 0; i < 20; ++i)
        manager.Update();
    EXPECT_FALSE(manager.IsPakFileLoading(String("good.zpq")));
    EXPECT_FALSE(manager.IsPakFileReady(String("good.zpq")));
}

// Prepares one of each kind of state, then shows which of them a reset leaves alone.
TEST_F(FileManagerTest, ResetDropsRequestsButKeepsPacksAndNotFoundMarks)
{
    PackWriter writer(PackWriter::Options{});
    writer.AddFile("kept", MakeContents(10, 1));
    AddPack(writer, "p.zpq");
    ASSERT_TRUE(OpenAndWait("missing"));
    ASSERT_TRUE(manager.OpenFile(String("kept")));
    ASSERT_TRUE(manager.WriteFile(String((folder / "w.txt").c_str())));
    manager.Reset();
    EXPECT_FALSE(manager.IsFileOpening(String("kept")));
    EXPECT_FALSE(manager.IsFileWriting(String((folder / "w.txt").c_str())));
    EXPECT_TRUE(manager.IsFileNotFound(String("missing")));
    EXPECT_EQ(manager.GetPakFileCount(), 1u);
    // Opens from the pack again, so the pack is not just counted but still mounted and readable,
    // and the queue takes new requests.
    ASSERT_TRUE(OpenAndWait("kept"));
    EXPECT_EQ(Take("kept"), MakeContents(10, 1));
}

// A streamed file holds one window of its contents at a time, and the worker adds more as the
// reader removes bytes. Run once from a pack and once from a loose file.
TEST_F(FileManagerTest, StreamedFilesAreRefilledByTheWorker)
{
    // Has to be longer than two windows, because the last comparison reads up to the end of the
    // second.
    const Bytes music = MakeContents(1300000, 5);
    PackWriter::Options options;
    options.version = 5;
    PackWriter writer(options);
    writer.AddFile("music.ogg", music, false);
    AddPack(writer, "p.zpq");
    ASSERT_TRUE(WriteBytes(folder / "loose.ogg", music));
    manager.InstallFileServices();

    for (const char* path : {"music.ogg", "loose.ogg"}) {
        SCOPED_TRACE(path);
        File file;
        ASSERT_TRUE(file.OpenForLoad(path, true, "", false, 0, true));
        ASSERT_EQ(file.GetLength(), File::kStreamWindow);
        EXPECT_EQ(Bytes(file.GetData(), file.GetData() + 16), Bytes(music.begin(), music.begin() + 16));

        // Consume the first window: the worker appends the bytes that follow.
        file.Lock(true);
        file.RemoveFromStart(file.GetLength());
        file.Lock(false);
        // The lock is released between checks; holding it for the whole wait would keep the worker
        // from adding anything.
        ASSERT_TRUE(Pump([&] {
            file.Lock(true);
            const bool refilled = file.GetLength() == File::kStreamWindow;
            file.Lock(false);
            return refilled;
        }));
        file.Lock(true);
        const Bytes next(file.GetData(), file.GetData() + file.GetLength());
        file.Lock(false);
        // The refill goes on exactly where the first window ended, with no byte skipped or
        // repeated.
        EXPECT_EQ(next, Bytes(music.begin() + File::kStreamWindow, music.begin() + 2 * File::kStreamWindow));
        // Closed before the services are removed, so no stream is left that still needs refilling.
        file.Close();
    }
    manager.RemoveFileServices();
}

// A pack before version 5 stores no parts: a stream's first window brings its whole entry, and
// the File holds what lies beyond the window in the game budget until it closes. Without room
// for it the stream is refused before anything is inflated, and fails as a missing file does.
TEST_F(FileManagerTest, AStreamsWholeEntryBeyondItsWindowIsHeldInTheGameBudget)
{
    const u32 size = 3 * File::kStreamWindow;
    const Bytes movie = MakeContents(size, 4);
    PackWriter::Options options;
    options.version = 4;
    PackWriter writer(options);
    writer.AddFile("packed.ogv", movie);
    writer.AddFile("plain.ogv", movie, false);
    PakFile* pak = AddPack(writer, "v4.zpq");
    manager.InstallFileServices();
    // The budget is shared by the process, so the test clears it and measures against the amount
    // in use now.
    GameBudget::Reset();
    const u64 before = GameBudget::GetUsed();
    // With three windows in all, two lie beyond the first, and only those two are charged.
    const u64 beyond = size - File::kStreamWindow;
    for (const char* path : {"packed.ogv", "plain.ogv"}) {
        SCOPED_TRACE(path);
        // One byte short of what is needed. The refusal must leave no buffer behind and the budget
        // as it was.
        GameBudget::SetLimit(before + beyond - 1);
        File refused;
        EXPECT_FALSE(refused.OpenForLoad(path, true, "", false, 0, true));
        EXPECT_TRUE(refused.WasRefused());
        EXPECT_EQ(refused.GetCapacity(), 0u);
        EXPECT_EQ(GameBudget::GetUsed(), before);

        // Exactly enough is accepted. The whole entry is then in the buffer, not just its first
        // window.
        GameBudget::SetLimit(before + beyond);
        File file;
        ASSERT_TRUE(file.OpenForLoad(path, true, "", false, 0, true));
        EXPECT_EQ(Contents(file.GetBuffer()), movie);
        EXPECT_EQ(GameBudget::GetUsed(), before + beyond);
        file.Close();
        EXPECT_EQ(GameBudget::GetUsed(), before);
    }
    // Lifts the limit again, which would otherwise stay in force for later tests.
    GameBudget::Reset();
    manager.RemoveFileServices();
    manager.RemovePakFile(pak);
    Memory::Free(pak, true);
}

// The worker's idle timer runs on an injected clock here.
std::atomic<u32> fakeSeconds{1000};
Timer::WallTime FakeClock()
{
    return {fakeSeconds.load(), 0};
}

TEST_F(FileManagerTest, IdleWorkerPausesAndTheNextRequestWakesIt)
{
    // Replaced before the first request, so the worker's idle time is not measured partly on the
    // real clock.
    Timer::SetClock(&FakeClock);
    ASSERT_TRUE(WriteBytes(folder / "a.txt", MakeContents(10, 1)));
    ASSERT_TRUE(OpenAndWait("a.txt"));
    Take("a.txt");
    // Real time passes while the injected clock stands still, so the worker must not pause.
    SleepMilliseconds(20);
    EXPECT_FALSE(manager.IsPaused());
    // The clock moves on at every turn: the worker may still be ending the last request when it
    // first moves, which starts its idle time again from there.
    EXPECT_TRUE(Pump([&] {
        // Eleven seconds pass at every turn, so even an idle time that starts late soon runs out.
        fakeSeconds += 11;
        return manager.IsPaused();
    }));
    // No call resumes the worker by hand; asking for a file is enough.
    ASSERT_TRUE(OpenAndWait("a.txt"));
    EXPECT_FALSE(manager.IsPaused());
    EXPECT_EQ(Take("a.txt"), MakeContents(10, 1));
    // The clock is shared by everything that uses `Timer`, so the real one goes back in.
    Timer::SetClock(nullptr);
}

} // namespace
} // namespace Corvane::EngineCore
