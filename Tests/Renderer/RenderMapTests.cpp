// Render map files: the desired size and flags saved and loaded back, and bad files refused
// without touching the map.
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks the render map file format in both directions. The fixture starts the kernel and points
// its data folder at a directory private to the process, so Path, Read and Write reach the same
// files that a map's Save and Load find by the map's name. A test either lets a map write a file
// and compares the bytes, or writes bytes by hand and sees what Load makes of them. The kernel
// must be running before a map is created, and the tests release their maps before TearDown shuts
// it down.
class RenderMapFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Maps make their empty texture through the kernel's resource factory.
        ASSERT_TRUE(Kernel::GetInstance()->Init(1));
        // The process id keeps test processes that run side by side out of each other's files.
        folder = ::testing::TempDir() + "corvane_render_maps_" + std::to_string(getpid()) + "/";
        // mkdir makes one level at a time, so the parents come first. The results are ignored
        // because the folders already exist from the second test of a process on.
        mkdir(folder.c_str(), 0700);
        mkdir((folder + "Resources").c_str(), 0700);
        mkdir((folder + "Resources/RenderMaps").c_str(), 0700);
        Kernel::GetInstance()->SetDataFolder(String(folder.c_str()));
    }
    void TearDown() override
    {
        Kernel::GetInstance()->SetDataFolder(String(""));
        Kernel::GetInstance()->Shutdown();
    }

    std::string Path(const char* name) const { return folder + "Resources/RenderMaps/" + name + ".rmp"; }
    Bytes Read(const char* name) const
    {
        std::ifstream in(Path(name), std::ios::binary);
        // A file that cannot be opened reads as no bytes, so a comparison fails instead of the
        // test crashing.
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Write(const char* name, const Bytes& bytes) const
    {
        // Truncation matters because one name is written again with shorter contents.
        std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    static GFXRenderMap* Named(const char* name)
    {
        auto* map = static_cast<GFXRenderMap*>(GFXRenderMap::Create());
        map->SetName(String(name));
        return map;
    }

    std::string folder;
};

} // namespace

TEST_F(RenderMapFiles, NewMapsAreEmpty256SquareMaps)
{
    GFXRenderMap* map = Named("Fresh");
    EXPECT_EQ(map->GetType(), 22u);
    EXPECT_EQ(map->GetWidth(), 256);
    EXPECT_EQ(map->GetHeight(), 256);
    EXPECT_EQ(map->GetMapFlags(), 0u);
    ASSERT_NE(map->GetTexture(), nullptr);
    EXPECT_EQ(map->GetTexture()->GetWidth(), 0u);
    EXPECT_EQ(map->GetDepthTexture(), nullptr);
    EXPECT_EQ(map->GetRenderTargetObject(), 0u);
    map->Release();
}

TEST_F(RenderMapFiles, SaveWritesTheHeaderAndEightBytesThatLoadReadsBack)
{
    GFXRenderMap* map = Named("Mirror");
    map->SetMapFlags(0x01020304);
    map->SetWidth(300);
    map->SetHeight(128);
    ASSERT_TRUE(map->Save(String()));
    map->Release();
    // Eight header bytes, then the flags and the two sides with their low byte first: 0x01020304
    // is stored as 4, 3, 2, 1, width 300 (0x012C) as 2C 01 and height 128 as 80 00.
    const Bytes expected = {3, 0, 0, 0, 'Q', 'v', 'X', 1, 4, 3, 2, 1, 0x2C, 0x01, 0x80, 0x00};
    EXPECT_EQ(Read("Mirror"), expected);

    GFXRenderMap* loaded = Named("Mirror");
    ASSERT_TRUE(loaded->Load());
    EXPECT_EQ(loaded->GetMapFlags(), 0x01020304u);
    EXPECT_EQ(loaded->GetWidth(), 300);
    EXPECT_EQ(loaded->GetHeight(), 128);
    // A reload reads the file again.
    loaded->SetWidth(16);
    EXPECT_TRUE(loaded->Reload());
    EXPECT_EQ(loaded->GetWidth(), 300);
    loaded->Release();
}

TEST_F(RenderMapFiles, BadFilesFailAndLeaveTheMapAsItWas)
{
    // A 64 x 32 map. Both sides differ from the default of 256, so a refused file that still
    // changed a side would show.
    const Bytes good = {3, 0, 0, 0, 'Q', 'v', 'X', 1, 0, 0, 0, 0, 0x40, 0x00, 0x20, 0x00};
    struct Case {
        const char* what;
        Bytes bytes;
        bool loads;
        u16 width;
    } cases[] = {
        {"newer version, same layout", {3, 0, 0, 0, 'Q', 'v', 'X', 2, 0, 0, 0, 0, 0x40, 0x00, 0x20, 0x00}, true, 64},
        {"body one byte short", Bytes(good.begin(), good.end() - 1), false, 256},
        {"header only", Bytes(good.begin(), good.begin() + 8), false, 256},
        {"unknown tag", {3, 0, 0, 0, 'Q', 'v', 'Z', 1, 0, 0, 0, 0, 0x40, 0x00, 0x20, 0x00}, false, 256},
        {"empty file", {}, false, 256},
    };
    for (const Case& c : cases) {
        Write("Case", c.bytes);
        GFXRenderMap* map = Named("Case");
        EXPECT_EQ(map->Load(), c.loads) << c.what;
        EXPECT_EQ(map->GetWidth(), c.width) << c.what;
        EXPECT_EQ(map->GetHeight(), c.loads ? 32 : 256) << c.what;
        map->Release();
    }
    GFXRenderMap* missing = Named("Absent");
    EXPECT_FALSE(missing->Load());
    missing->Release();
}

TEST(RenderMapSizes, SidesRoundDownToPowersOfTwo)
{
    // 640 lies between 512 and 1024 and gives 512. Zero gives 1, so a side is never zero, and the
    // largest u32 gives its top bit alone.
    const std::pair<u32, u32> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {640, 512}, {1024, 1024}, {1136, 1024},
                                         {65535, 32768}, {0xFFFFFFFFu, 0x80000000u}};
    for (const auto& [value, rounded] : cases)
        EXPECT_EQ(GFXRenderMap::RoundDownToPowerOfTwo(value), rounded) << value;
}
