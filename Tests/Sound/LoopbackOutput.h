#pragma once

#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

// OpenAL's loopback device as the output of the sound backend: stereo, 16-bit, 44,100 Hz,
// rendered on demand, so that one game frame is 1/60 s of samples and no wall clock is involved.
class LoopbackOutput {
public:
    static constexpr int kRate = 44100;
    static constexpr int kFrameSamples = kRate / 60;

    // The root mean square of `count` samples from `from` on (all that follow by default).
    static double Rms(const std::vector<std::int16_t>& samples, size_t from = 0, size_t count = ~size_t(0))
    {
        double sum = 0.0;
        size_t n = 0;
        for (size_t i = from; i < samples.size() && n < count; ++i, ++n)
            sum += double(samples[i]) * samples[i];
        return n == 0 ? 0.0 : std::sqrt(sum / n);
    }

    // Opens the device and makes it the backend's output before the sound device starts. A
    // failure fails the test fatally: call it inside ASSERT_NO_FATAL_FAILURE.
    void Open()
    {
        auto open =
            reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        ASSERT_NE(open, nullptr);
        loopback = open(nullptr);
        ASSERT_NE(loopback, nullptr);
        Corvane::EngineCore::AudioBackend_OpenAL::GetInstance()->SetOutputDevice(loopback, kAttributes);
    }
    // After the sound device has stopped.
    void Close()
    {
        Corvane::EngineCore::AudioBackend_OpenAL::GetInstance()->SetOutputDevice(nullptr, nullptr);
        if (loopback != nullptr)
            alcCloseDevice(loopback);
        loopback = nullptr;
    }

    // Runs the sound device's update and renders one game frame of samples (interleaved stereo)
    // per count.
    std::vector<std::int16_t> Frames(Corvane::EngineCore::SNDDevice* device, int count)
    {
        using Corvane::EngineCore::Vector3;
        std::vector<std::int16_t> samples;
        std::vector<std::int16_t> frame(kFrameSamples * 2);
        for (int i = 0; i < count; ++i) {
            device->Update(Vector3(), Vector3(0.0f, 0.0f, -1.0f), Vector3(0.0f, 1.0f, 0.0f));
            render(loopback, frame.data(), kFrameSamples);
            samples.insert(samples.end(), frame.begin(), frame.end());
        }
        return samples;
    }

private:
    static constexpr ALCint kAttributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                                             ALC_SHORT_SOFT, ALC_FREQUENCY, kRate, 0};
    ALCdevice* loopback = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
};
