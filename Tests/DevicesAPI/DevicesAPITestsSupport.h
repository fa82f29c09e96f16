#pragma once

// A game for the device packages: the fixture game of the native API tests with a graphics
// device on the recording GL table, a sound device playing into a loopback output, a scene the
// main user is in (with a music manager), an object with a sound controller and one without,
// a cache that keeps what is written to it, and a holder model that names every function of
// the six packages, so that each Lua expression runs as a script call and as a native call.
#include "../NativeAPI/NativeAPITestsSupport.h"
#include "../Sound/LoopbackOutput.h"

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Input.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Microphone.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Music.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_PixelMap.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Sound.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Video.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIConstant.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/HighLevel/Sound/SoundController.h"
#include "EngineCore/Kernel/INPDevice.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"
#include "EngineCore/LowLevel/Sound/SNDCapture.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"
#include "EngineCore/LowLevel/Video/VIDCapture.h"
#include "EngineCore/LowLevel/Video/VIDDevice.h"
#include "MediaWriter.h"
#include "ResourceWriter.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

namespace DevicesAPITestsSupport {

using namespace NativeAPITestsSupport;
using Corvane::Tools::MediaWriter;
using Corvane::Tools::ResourceWriter;

// A microphone fed from a WAV image, four times faster than real time.
class WavMicrophone : public SNDCaptureSource {
public:
    explicit WavMicrophone(std::string image) : wav(std::move(image)) {}
    bool Open(u32 rate) override
    {
        u32 channels = 0, wavRate = 0;
        f32 duration = 0.0f;
        if (!SNDDevice::GetWAVInfo(wav.data(), static_cast<u32>(wav.size()), channels, wavRate, duration, size, offset) ||
            channels != 1 || wavRate != rate)
            return false;
        bytesPerSecond = rate * 2.0;
        start = std::chrono::steady_clock::now();
        return true;
    }
    u32 Fill(u8* buffer, u32 bytes) override
    {
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (delivered >= size || static_cast<double>(delivered + bytes) > elapsed * bytesPerSecond * 4.0)
            return 0;
        const u32 count = std::min(bytes, size - delivered);
        std::memcpy(buffer, wav.data() + offset + delivered, count);
        delivered += count;
        return count;
    }
    void Close() override {}

    static SNDCaptureSource* Make(void* image) { return new WavMicrophone(*static_cast<const std::string*>(image)); }

private:
    std::string wav;
    double bytesPerSecond = 0.0;
    u32 size = 0, offset = 0, delivered = 0;
    std::chrono::steady_clock::time_point start;
};

// The files written into the client cache, by path.
inline std::map<std::string, std::string>& CacheFiles()
{
    static std::map<std::string, std::string> files;
    return files;
}

inline bool KeepCacheFile(const String& path, const Buffer& data, void*)
{
    CacheFiles()[path.GetBuffer()] = std::string(reinterpret_cast<const char*>(data.GetData()), data.GetLength());
    return true;
}

// Names every function of the six packages, so that the runtime publishes them to the holder.
inline std::string MentionDevicePackages()
{
    // And the functions of other packages the tests use to make their arguments.
    return "function Holder.mention() return {application.getUser, application.getCurrentUserScene, "
           "table.add, table.empty, table.getSize, table.getAt, " +
           PackageNames({&AIScriptAPI_Input::GetInstance(), &AIScriptAPI_Microphone::GetInstance(),
                         &AIScriptAPI_Music::GetInstance(), &AIScriptAPI_PixelMap::GetInstance(),
                         &AIScriptAPI_Sound::GetInstance(), &AIScriptAPI_Video::GetInstance()},
                        true) +
           "} end";
}

class DevicesAPITest : public NativeAPIGameTest {
protected:
    void SetUp() override
    {
        NativeAPIGameTest::SetUp();
        kernel = Kernel::GetInstance();
        ASSERT_TRUE(kernel->GetGFXDevice()->Init(0, 0, 320, 480, 0, 1, 0, false, nullptr, 0));
        kernel->GetGFXDevice()->GetCapabilities().iMaxTextureSize = 2048;
        ASSERT_NO_FATAL_FAILURE(output.Open());
        sound = kernel->GetSNDDevice();
        ASSERT_TRUE(sound->Init());
        CacheFiles().clear();
        kernel->SetCacheWriteFileCallback(&KeepCacheFile, nullptr);

        scene = game->CreateScene(String("Yard"), Game::kSceneKindScript, String());
        ASSERT_NE(scene, nullptr);
        scene->SetFlags(Scene::kFlagLoaded, true); // as a scene read from its file is
        user->SetScene(scene);
        ASSERT_TRUE(WriteSound("Hum", MediaWriter::Wav(MediaWriter::Tone(440.0, kRate, 1, kRate), 1, kRate)));
        hum = static_cast<SNDSound*>(Factory().GetResource(ResourceType::Sound, String("Hum"), String(), false));
        ASSERT_NE(hum, nullptr);
        bank = static_cast<SoundBank*>(Factory().CreateTemporaryResource(ResourceType::SoundBank));
        ASSERT_NE(bank, nullptr);
        for (u32 index : {0u, 1u, 2u, 3u})
            bank->SetSound(index, hum);
        crate = AddObject();
        ASSERT_TRUE(crate->CreateSoundController());
        Controller().SetSoundBank(bank);
        plain = AddObject();

        holder = std::make_unique<ModelMaker>("Holder");
        AIVariable items, crateValue, plainValue;
        items.SetType(AIVariable::kTypeTable);
        crateValue.SetObjectValue(scene->GetID(), crate->GetID());
        plainValue.SetObjectValue(scene->GetID(), plain->GetID());
        holder->Variable("items", items);
        holder->Variable("crate", crateValue);
        holder->Variable("plain", plainValue);
        holder->Handler("onRun", "function Holder.onRun(code) out = (loadstring(code))() end", AIHandler::kFlagCustom);
        holder->Function("mention", MentionDevicePackages());
        holderInstance = user->GetAIController().AddAIModel(holder->Get());
        ASSERT_NE(holderInstance, nullptr);
        RunHere("return nil"); // the model registers on its first call
        // Objects are no initial values: the instance's own members take them.
        for (const auto& [name, object] : {std::pair<const char*, Object*>{"crate", crate}, {"plain", plain}}) {
            AIVariable* member = holderInstance->FindMember(name);
            ASSERT_NE(member, nullptr) << name;
            member->SetObjectValue(scene->GetID(), object->GetID());
        }
    }
    void TearDown() override
    {
        if (sound != nullptr)
            sound->EnableCapture(false);
        SNDCapture::SetSourceFactory(nullptr, nullptr);
        VIDCapture::SetDevices(nullptr, 0);
        if (kernel != nullptr && kernel->GetVIDDevice() != nullptr)
            kernel->GetVIDDevice()->StopCapture();
        if (kernel != nullptr)
            kernel->SetCacheWriteFileCallback(nullptr, nullptr);
        if (bank != nullptr)
            bank->Release();
        if (hum != nullptr)
            hum->Release();
        NativeAPIGameTest::TearDown();
        output.Close();
    }

    static constexpr int kRate = LoopbackOutput::kRate;

    ResourceFactory& Factory() { return *kernel->GetResourceFactory(); }
    SoundController& Controller()
    {
        return *static_cast<SoundController*>(crate->GetController(ObjectControllerType::kIndexSound));
    }
    INPDevice::Context& Input() { return kernel->GetINPDevice()->GetContext(0); }

    Object* AddObject()
    {
        Object* object = kernel->GetObjectFactory()->CreateObject(0, 0);
        EXPECT_NE(object, nullptr);
        EXPECT_TRUE(scene->AddObject(object, true));
        object->Release();
        return object;
    }
    bool WriteSound(const std::string& name, const std::string& bytes)
    {
        return ResourceWriter::WriteFile(ResourceWriter::ResourcePath(folder, "Sounds/", name, "snd"), bytes);
    }
    bool WriteMusic(const std::string& name, const std::string& bytes)
    {
        return ResourceWriter::WriteFile(ResourceWriter::ResourcePath(folder, "Musics/", name, "mus"), bytes);
    }

    // Runs Lua code in the holder's handler (one outermost call); the global out as text.
    std::string RunHere(const std::string& code)
    {
        return Run(code, holderInstance);
    }

    // The described results of one call, made after the prelude's local values exist: the
    // script call, or with native set the same arguments through the caller plug-in.
    std::string Call(const std::string& prelude, const std::string& function, const std::string& arguments, bool native)
    {
        return CallIn(holderInstance, prelude, function, arguments, native);
    }
    void ExpectBoth(const std::string& prelude, const std::string& function, const std::string& arguments,
                    const std::string& expected)
    {
        ExpectBothIn(holderInstance, prelude, function, arguments, expected);
    }

    // Game frames on the loopback output: the device's update and one frame of samples each.
    std::vector<std::int16_t> Frames(int count) { return output.Frames(sound, count); }

    Kernel* kernel = nullptr;
    SNDDevice* sound = nullptr;
    GLESRecorder gl;
    LoopbackOutput output;
    Scene* scene = nullptr;
    SNDSound* hum = nullptr;
    SoundBank* bank = nullptr;
    Object* crate = nullptr;
    Object* plain = nullptr;
    std::unique_ptr<ModelMaker> holder;
    AIInstance* holderInstance = nullptr;
};

inline f32 Rms(const std::vector<std::int16_t>& samples)
{
    double sum = 0.0;
    for (std::int16_t sample : samples)
        sum += double(sample) * sample;
    return samples.empty() ? 0.0f : static_cast<f32>(std::sqrt(sum / samples.size()));
}

} // namespace DevicesAPITestsSupport
