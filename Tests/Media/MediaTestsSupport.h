#pragma once

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "../Sound/LoopbackOutput.h"
#include "MediaWriter.h"
#include "../SceneSupport/TestFiles.h"
#include "../Sound/SoundTestLog.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace MediaTestsSupport {

using namespace Corvane::EngineCore;
using Corvane::Tools::MediaWriter;

using SoundTestLog::CollectLog;
using SoundTestLog::Logged;
using SoundTestLog::LogLines;

inline f64 Rms(const std::vector<std::int16_t>& samples, size_t from = 0)
{
    return LoopbackOutput::Rms(samples, from);
}

// Polls a condition for up to `seconds` of wall time (worker threads run on their own clock); by
// default a deadline only a fault reaches.
inline bool WaitFor(const std::function<bool()>& condition, double seconds = 120.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// The kernel with its graphics device on the recording GL table, its sound device playing into
// a loopback device (stereo 16-bit 44,100 Hz, rendered on demand) and a data folder of its own.
class MediaFixture : public ::testing::Test {
protected:
    static constexpr int kRate = LoopbackOutput::kRate;

    void SetUp() override
    {
        LogLines().clear();
        Log::SetMessageCallback(&CollectLog);
        Log::SetWarningCallback(&CollectLog);
        Log::SetErrorCallback(&CollectLog);
        kernel = Kernel::GetInstance();
        kernel->Shutdown();
        ASSERT_TRUE(kernel->Init(1));
        ASSERT_TRUE(kernel->GetGFXDevice()->Init(0, 0, 320, 480, 0, 1, 0, false, nullptr, 0));
        folder = TestFiles::FreshFolder("media");
        kernel->SetDataFolder(String(folder.c_str()));
        ASSERT_NO_FATAL_FAILURE(output.Open());
        sound = kernel->GetSNDDevice();
        ASSERT_TRUE(sound->Init());
    }
    void TearDown() override
    {
        kernel->Shutdown();
        output.Close();
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        Log::SetErrorCallback(nullptr);
        std::filesystem::remove_all(folder);
    }

    // Runs the sound device's update and renders one game frame of samples per call.
    std::vector<std::int16_t> Frames(int count) { return output.Frames(sound, count); }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = folder + name;
        EXPECT_TRUE(MediaWriter::WriteFile(path, bytes));
        return path;
    }

    Kernel* kernel = nullptr;
    SNDDevice* sound = nullptr;
    LoopbackOutput output;
    GLESRecorder gl;
    std::string folder;
};

} // namespace MediaTestsSupport
