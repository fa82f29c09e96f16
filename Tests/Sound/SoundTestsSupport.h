#pragma once

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "LoopbackOutput.h"
#include "MediaWriter.h"
#include "ResourceWriter.h"
#include "../SceneSupport/TestFiles.h"
#include "SoundTestLog.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <vector>

namespace SoundTestsSupport {

using namespace Corvane::EngineCore;
using Corvane::Tools::MediaWriter;
using Corvane::Tools::ResourceWriter;

constexpr int kRate = LoopbackOutput::kRate;
// One frame of the game at 60 frames a second.
constexpr int kFrameSamples = LoopbackOutput::kFrameSamples;

using SoundTestLog::CollectLog;
using SoundTestLog::Logged;
using SoundTestLog::LogLines;

inline f32 Rms(const std::vector<std::int16_t>& samples, size_t from = 0, size_t count = ~size_t(0))
{
    return static_cast<f32>(LoopbackOutput::Rms(samples, from, count));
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
        folder = TestFiles::FreshFolder("sound");
        kernel->SetDataFolder(String(folder.c_str()));
        ASSERT_NO_FATAL_FAILURE(output.Open());
        device = kernel->GetSNDDevice();
        ASSERT_TRUE(device->Init());
    }
    void TearDown() override
    {
        kernel->Shutdown();
        output.Close();
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        std::filesystem::remove_all(folder);
    }

    // Runs the device's update and renders the frame's samples (interleaved stereo).
    std::vector<std::int16_t> Frames(int count) { return output.Frames(device, count); }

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

    Kernel* kernel = nullptr;
    SNDDevice* device = nullptr;
    LoopbackOutput output;
    std::string folder;
};

// A sound fixture with a one-second 440 Hz tone written as "Tone" and loaded, and a temporary
// bank holding it at the slots asked for.
class ToneBankFixture : public SoundFixture {
protected:
    // Call inside ASSERT_NO_FATAL_FAILURE, after SoundFixture::SetUp.
    void StartToneBank(std::initializer_list<u32> slots)
    {
        ASSERT_TRUE(WriteSound("Tone", MediaWriter::Wav(MediaWriter::Tone(440.0, kRate, 1, kRate), 1, kRate)));
        sound = Get<SNDSound>(ResourceType::Sound, "Tone");
        ASSERT_NE(sound, nullptr);
        bank = static_cast<SoundBank*>(kernel->GetResourceFactory()->CreateTemporaryResource(ResourceType::SoundBank));
        ASSERT_NE(bank, nullptr);
        for (u32 slot : slots)
            bank->SetSound(slot, sound);
    }
    // After what holds the bank is released.
    void TearDown() override
    {
        if (bank != nullptr)
            bank->Release();
        if (sound != nullptr)
            sound->Release();
        SoundFixture::TearDown();
    }

    SNDSound* sound = nullptr;
    SoundBank* bank = nullptr;
};

} // namespace SoundTestsSupport
