// The debug package over the kernel's graphics device started headless on Mesa: last-frame
// counters that hold through a frame and move when it ends, the program lists and their form,
// destroying every program, and the occlusion display switch.
#include "WorldAPITestsSupport.h"
#include "../GLES2/MesaContext.h"

#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/HighLevel/Rendering/RendererOcclusionManager.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"

#include <cctype>
#include <cstdio>

using namespace WorldAPITestsSupport;

namespace {

class DebugOnDevice : public WorldAPIGameTest {
protected:
    void SetUp() override
    {
        WorldAPIGameTest::SetUp();
        GLES2Functions::Install(nullptr);
        device = Kernel::GetInstance()->GetGFXDevice();
        ASSERT_NE(device, nullptr);
        ASSERT_NE(GLES2TestSupport::MesaWindow(), nullptr);
        ASSERT_TRUE(device->Init(0, 0, 64, 64, 0, 1, 0, false, GLES2TestSupport::MesaWindow(), 0));
        ASSERT_EQ(device->GetDriverType(), GFXDevice::kDriverTypeGLES2);
        ASSERT_TRUE(device->BeginFrame());
    }
    void TearDown() override
    {
        if (device != nullptr) {
            device->DestroyLinkedPrograms();
            device->DestroyVertexPrograms();
            device->DestroyFragmentPrograms();
        }
        WorldAPIGameTest::TearDown();
        GFXDeviceContext::SetDriverType(0);
        GLES2Functions::Install(nullptr);
    }
    void EndFrame()
    {
        device->EndFrame();
        device->Present();
        device->BeginFrame();
    }

    GFXDevice* device = nullptr;
};

// A quoted list of program names: a kind letter, 16 lower-case hexadecimal digits and ".vps" or
// ".fps", one space between names and none at the ends.
bool IsProgramList(const std::string& quoted)
{
    if (quoted.size() < 2 || quoted.front() != '\'' || quoted.back() != '\'')
        return false;
    const std::string list = quoted.substr(1, quoted.size() - 2);
    size_t start = 0;
    for (;;) {
        const size_t end = std::min(list.find(' ', start), list.size());
        const std::string name = list.substr(start, end - start);
        if (name.size() != 21 || (name[0] != 'G' && name[0] != 'S') || (name.substr(17) != ".vps" && name.substr(17) != ".fps"))
            return false;
        for (size_t i = 1; i < 17; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(name[i])) || std::isupper(static_cast<unsigned char>(name[i])))
                return false;
        if (end == list.size())
            return true;
        start = end + 1;
    }
}

const char* const kCounters[] = {"getLastFrameTotalDrawCalls",       "getLastFrameTotalTriangles",
                                 "getLastFrameTotalVertices",        "getLastFrameTotalCompiledShaders",
                                 "getLastFrameTotalLinkedShaders"};

TEST_F(DebugOnDevice, CountersHoldThroughAFrameAndMoveWhenItEnds)
{
    auto counters = [&](bool native) {
        std::string list;
        for (const char* counter : kCounters)
            list += (list.empty() ? "" : ", ") +
                    (native ? "native.call('debug." + std::string(counter) + "')" : "debug." + std::string(counter) + "()");
        return Call(list);
    };
    EndFrame();
    const std::string before = counters(false);
    EXPECT_EQ(before, "0,0,0,0,0");
    RunHere("native.call('debug.compileShaderList', 'G0000000000000000V.G0000000000000100F')");
    EXPECT_EQ(device->GetFrameStatistics().iCompiledShaders, 2u);
    // Read twice within the frame: the last frame's values, unchanged.
    EXPECT_EQ(counters(false), before);
    EXPECT_EQ(counters(true), before);
    EndFrame();
    EXPECT_EQ(counters(false), "0,0,0,2,1");
    EXPECT_EQ(counters(true), "0,0,0,2,1");
    EXPECT_EQ(Call("debug.getLastFrameTotalShaderCompileTime() >= 0, native.call('debug.getLastFrameTotalShaderLinkTime') >= 0"),
              "true,true");
    EndFrame();
    EXPECT_EQ(counters(true), before);
}

TEST_F(DebugOnDevice, ProgramListsAndDestroyingEveryProgram)
{
    EXPECT_EQ(Call("debug.getCompiledShaderList(), native.call('debug.getFailedToCompileShaderList')"), "'',''");
    RunHere("debug.compileShaderList('junk G0000000000000000V.G0000000000000100F G0000000000000008.vps')");
    const std::string list = Call("debug.getCompiledShaderList()");
    EXPECT_EQ(list, Call("native.call('debug.getCompiledShaderList')"));
    // Names of a kind letter, 16 hexadecimal digits and an extension, one space apart.
    EXPECT_TRUE(IsProgramList(list)) << list;
    EXPECT_FALSE(IsProgramList("'G0000000000000000.vps  G0000000000000008.vps'"));
    EXPECT_FALSE(IsProgramList("' G0000000000000000.vps'"));
    EXPECT_EQ(list, "'G0000000000000000.vps G0000000000000008.vps G0000000000000100.fps'");
    EXPECT_EQ(Call("debug.getFailedToCompileShaderList()"), "''");
    const std::string variations = Call("debug.getEstimatedShaderVariations('G0000000000000100.fps')");
    EXPECT_EQ(variations, Call("native.call('debug.getEstimatedShaderVariations', 'G0000000000000100.fps')"));
    EXPECT_EQ(variations.rfind("'G0000000000000100.fps", 0), 0u) << variations;

    // Destroying every program is the script's alone: no native runs it.
    EXPECT_EQ(NativeAPITable::Find("debug", "destroyAllShaders"), nullptr);
    Messages().clear();
    RunHere("debug.destroyAllShaders()");
    EXPECT_NE(std::find(Messages().begin(), Messages().end(), "Reloading shaders..."), Messages().end());
    EXPECT_EQ(Call("debug.getCompiledShaderList()"), "''");
    EXPECT_EQ(device->FindLinkedProgram(false, 0, 0x100), nullptr);
}

// The lists of one frame make at most 64 programs, all calls together, and no call makes one once
// the device holds 1,024 (each costs the frame milliseconds and the driver hundreds of
// kilobytes); the rest are made when first drawn.
TEST_F(DebugOnDevice, AShaderListStopsAtTheFramesAndTheDevicesProgramCaps)
{
    std::string list;
    for (unsigned i = 0; i < 1100; ++i) {
        char name[24];
        std::snprintf(name, sizeof name, "G%016x.vps ", i << 3);
        list += name;
    }
    const auto namesHeld = [&] {
        const std::string compiled = Call("debug.getCompiledShaderList()");
        return (compiled.size() - 2 + 1) / 22; // names of 21 characters, one space apart, quoted
    };
    RunHere("debug.compileShaderList('" + list + "')");
    EXPECT_EQ(namesHeld(), 64u);
    RunHere("debug.compileShaderList('" + list + "')");
    EXPECT_EQ(namesHeld(), 64u);
    for (int frame = 0; frame < 20; ++frame) {
        EndFrame();
        RunHere("debug.compileShaderList('" + list + "')");
    }
    EXPECT_EQ(namesHeld(), 1024u);
}

// A list of pairs over a few shaders links a program for each pair: the links count against the
// frame's cap as the shaders do, and every program a list makes holds its share of the game
// budget, taken before it is made and given back when the programs are destroyed.
TEST_F(DebugOnDevice, ShaderListProgramsAndTheirLinksHoldTheGameBudget)
{
    GameBudget::Reset();
    const u64 before = GameBudget::GetUsed();
    std::string pairs;
    for (unsigned v = 0; v < 40; ++v)
        for (unsigned f : {0x100u, 0x101u}) {
            char name[48];
            std::snprintf(name, sizeof name, "G%016xV.G%016xF ", v << 3, f);
            pairs += name;
        }
    const auto made = [&] {
        const std::string compiled = Call("debug.getCompiledShaderList()");
        u64 count = compiled.size() <= 2 ? 0 : (compiled.size() - 2 + 1) / 22;
        for (unsigned v = 0; v < 40; ++v)
            for (unsigned f : {0x100u, 0x101u})
                count += device->FindLinkedProgram(false, v << 3, f) != nullptr ? 1 : 0;
        return count;
    };
    // The script's own values come and go in the budget too: what the lists hold is read alone.
    RunHere("debug.compileShaderList('" + pairs + "')");
    const u64 first = made();
    EXPECT_GE(first, 64u);
    EXPECT_LE(first, 66u); // the last pair may make both its shaders and their link
    EXPECT_EQ(device->GetListProgramBytes(), first * GFXDevice::kHeldPerListProgram);
    EXPECT_GE(GameBudget::GetUsed(), before + first * GFXDevice::kHeldPerListProgram);
    EndFrame();
    RunHere("debug.compileShaderList('" + pairs + "')");
    EXPECT_EQ(made(), 42u + 80u);
    EXPECT_EQ(device->GetListProgramBytes(), (42u + 80u) * GFXDevice::kHeldPerListProgram);

    // Past the budget the list stops, with the budget's one refusal.
    EndFrame();
    const u64 held = GameBudget::GetUsed();
    GameBudget::SetLimit(held + 3 * GFXDevice::kHeldPerListProgram + GFXDevice::kHeldPerListProgram / 2);
    const u64 refusals = GameBudget::GetRefusalCount();
    RunHere("debug.compileShaderList('G0000000000001000.vps G0000000000001008.vps G0000000000001010.vps "
            "G0000000000001018.vps G0000000000001020.vps')");
    EXPECT_EQ(device->GetListProgramBytes(), (42u + 80u + 3u) * GFXDevice::kHeldPerListProgram);
    EXPECT_EQ(GameBudget::GetRefusalCount(), refusals + 1);

    const u64 beforeDestroy = GameBudget::GetUsed();
    device->DestroyLinkedPrograms();
    device->DestroyVertexPrograms();
    device->DestroyFragmentPrograms();
    EXPECT_EQ(device->GetListProgramBytes(), 0u);
    EXPECT_EQ(beforeDestroy - GameBudget::GetUsed(), (42u + 80u + 3u) * GFXDevice::kHeldPerListProgram);
    GameBudget::Reset();
}

TEST_F(DebugOnDevice, OcclusionDisplayFilter)
{
    // Filter 2 is unknown: no renderer is made for it.
    RunHere("debug.setDisplayFilter(2, true) native.call('debug.setDisplayFilter', 2, true)");
    Renderer* renderer = Kernel::GetInstance()->GetRenderer(); // made here, as the device is up
    ASSERT_NE(renderer, nullptr);
    EXPECT_FALSE(renderer->GetOcclusionManager().GetDebugDisplay());
    RunHere("debug.setDisplayFilter(1, true)");
    EXPECT_TRUE(renderer->GetOcclusionManager().GetDebugDisplay());
    RunHere("native.call('debug.setDisplayFilter', 1, nil)");
    EXPECT_FALSE(renderer->GetOcclusionManager().GetDebugDisplay());
    RunHere("native.call('debug.setDisplayFilter', 1.9, true) debug.setDisplayFilter(2, false)");
    EXPECT_TRUE(renderer->GetOcclusionManager().GetDebugDisplay());
}

} // namespace
