#pragma once

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"

#include "ParticleWriter.h"
#include "ResourceWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace ParticleTestSupport {

using namespace Corvane::EngineCore;
using Corvane::Tools::ParticleWriter;
using Corvane::Tools::ResourceWriter;

// The clock every Timer reads: tests move it by hand.
inline std::atomic<u64>& ClockMicroseconds()
{
    static std::atomic<u64> value{1000000000ull * 1000000ull};
    return value;
}

inline Timer::WallTime ReadTestClock()
{
    const u64 now = ClockMicroseconds().load();
    return Timer::WallTime{u32(now / 1000000ull), u32(now % 1000000ull)};
}

// A running kernel with a scratch data folder, a seeded random sequence, the test clock and
// the particle options at their defaults.
class ParticleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Timer::SetClock(&ReadTestClock);
        kernel->Shutdown();
        ASSERT_TRUE(kernel->Init(1));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        kernel->SetDataFolder(String(folder.c_str()));
        kernel->GetTimer()->Reset();
        kernel->GetTimer()->Update();
        Math::SetRandomSeed(12345);
        GFXParticleSystem::FrameNumber = 0;
        GFXParticleSystem::ParticlesEnabled = 1;
        GFXParticleSystem::RotationEnabled = 1;
        GFXParticleSystem::MaxParticlesPerEmitter = 8192;
    }
    void TearDown() override
    {
        GFXParticleSystemInstance::SetUpdater(nullptr);
        kernel->Shutdown();
        Timer::SetClock(nullptr);
        std::filesystem::remove_all(folder);
    }

    // Moves the test clock and the kernel timer the renderables read.
    void AdvanceClock(f32 seconds)
    {
        ClockMicroseconds() += u64(seconds * 1e6f);
        kernel->GetTimer()->Update();
    }

    // A particle system in memory with the settings the test gives it.
    static GFXParticleSystem* NewSystem()
    {
        return static_cast<GFXParticleSystem*>(GFXParticleSystem::Create());
    }

    // A system whose steps run on the main thread and emit nothing by themselves: the tests
    // turn on what they look at.
    static GFXParticleSystem* QuietSystem()
    {
        GFXParticleSystem* system = NewSystem();
        GFXParticleSystem::Settings& s = system->settings;
        s.iFlags = GFXParticleSystem::AutoStart | GFXParticleSystem::MainThreadSimulation;
        s.iInitialCount = 0;
        s.iEmissionRate = 0;
        s.fStartDelay = -0.0f;
        s.iSpeedVariance = s.iLifeTimeVariance = s.iWeightVariance = s.iSizeVariance = 0;
        s.iRotationSpeedVariance = s.iCustomForceVariance = 0;
        s.iSpeed = 0;
        s.iLifeTime = 255;
        return system;
    }

    // Writes a resource file where the factory looks for it.
    void WriteResource(const char* typeFolder, const char* name, const char* extension, u8 version,
                       const std::string& body)
    {
        const std::string path = ResourceWriter::ResourcePath(folder, typeFolder, name, extension);
        ASSERT_TRUE(ResourceWriter::WriteFile(path, ResourceWriter::File(ResourceWriter::kTagQvX, version, body)));
    }

    Resource* Get(u32 type, const char* name)
    {
        return kernel->GetResourceFactory()->GetResource(type, String(name), String(), false);
    }

    static std::string ReadFile(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    Kernel* kernel = Kernel::GetInstance();
    std::string folder = ::testing::TempDir() + "gfx-particles-" + std::to_string(getpid()) + "/";
};

} // namespace ParticleTestSupport
