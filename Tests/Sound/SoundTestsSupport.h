#pragma once

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "MediaWriter.h"
#include "ResourceWriter.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace SoundTestsSupport {

using namespace Corvane::EngineCore;
using Corvane::Tools::MediaWriter;
using Corvane::Tools::ResourceWriter;

constexpr int kRate = 44100;
// One frame of the game at 60 frames a second.
constexpr int kFrameSamples = kRate / 60;

// Warnings and messages, kept while a test runs.
inline std::vector<std::string>& LogLines()
{
    static std::vector<std::string> lines;
    return lines;
}

inline void CollectLog(u32, const char* text)
{
    LogLines().push_back(text);
}

inline bool Logged(const std::string& text)
{
    for (const std::string& line : LogLines())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

inline f32 Rms(const std::vector<std::int16_t>& samples, size_t from = 0, size_t count = ~size_t(0))
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t i = from; i < samples.size() && n < count; ++i, ++n)
        sum += double(samples[i]) * samples[i];
    return n == 0 ? 0.0f : static_cast<f32>(std::sqrt(sum / n));
}

// A kernel whose sound device plays into a loopback device (stereo, 16-bit, 44,100 Hz) that
// renders on demand: one game frame is 1/60 s of samples, with no wall clock involved.
class SoundFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogLines().clear();
        Log::SetMessageCallback(&CollectLog);
        Log::SetWarningCallback(&CollectLog);
        kernel = Kernel::GetInstance();
        kernel->Shutdown();
        ASSERT_TRUE(kernel->Init(1));
        folder = ::testing::TempDir() + "corvane_sound_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        kernel->SetDataFolder(String(folder.c_str()));
        auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        ASSERT_NE(open, nullptr);
        loopback = open(nullptr);
        ASSERT_NE(loopback, nullptr);
        AudioBackend_OpenAL::GetInstance()->SetOutputDevice(loopback, kAttributes);
        device = kernel->GetSNDDevice();
        ASSERT_TRUE(device->Init());
    }
    void TearDown() override
    {
        kernel->Shutdown();
        AudioBackend_OpenAL::GetInstance()->SetOutputDevice(nullptr, nullptr);
        if (loopback != nullptr)
            alcCloseDevice(loopback);
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        std::filesystem::remove_all(folder);
    }

    // Runs the device's update and renders the frame's samples (interleaved stereo).
    std::vector<std::int16_t> Frames(int count)
    {
        std::vector<std::int16_t> samples;
        std::vector<std::int16_t> frame(kFrameSamples * 2);
        for (int i = 0; i < count; ++i) {
            device->Update(Vector3(), Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f));
            render(loopback, frame.data(), kFrameSamples);
            samples.insert(samples.end(), frame.begin(), frame.end());
        }
        return samples;
    }

    bool WriteSound(const std::string& name, const std::string& bytes)
    {
        return ResourceWriter::WriteFile(ResourceWriter::ResourcePath(folder, "Sounds/", name, "snd"), bytes);
    }
    bool WriteMusic(const std::string& name, const std::string& bytes)
    {
        return ResourceWriter::WriteFile(ResourceWriter::ResourcePath(folder, "Musics/", name, "mus"), bytes);
    }
    template <typename T>
    T* Get(u32 type, const std::string& name)
    {
        return static_cast<T*>(kernel->GetResourceFactory()->GetResource(type, String(name.c_str()), String(), false));
    }
    static ALuint SourceOf(SNDDevice::ChannelHandle handle)
    {
        return AudioBackend_OpenAL::GetInstance()->GetSourceName(static_cast<u32>(handle) & 0xFF);
    }

    static constexpr ALCint kAttributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                             ALC_SHORT_SOFT, ALC_FREQUENCY, kRate, 0};
    Kernel* kernel = nullptr;
    SNDDevice* device = nullptr;
    ALCdevice* loopback = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    std::string folder;
};

} // namespace SoundTestsSupport
