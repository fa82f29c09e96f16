#pragma once

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include "../GFXDevice/TestLog.h"
#include "../SceneSupport/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace GFXTexturesTestSupport {

using namespace Corvane::EngineCore;

// Collects warnings ("W text") and errors ("E text") while it lives.
using TestLog = TestLogOf<false, true, true>;

// The kernel with its device brought up on the recording GL table (Mesa's OpenGL ES 1.1
// answers: no S3TC, no non-power-of-two textures), a data folder of its own and an empty log.
class TextureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel->Init(1);
        ASSERT_TRUE(Device().Init(0, 0, 320, 480, 0, 1, 0, false, nullptr, 0));
        folder = TestFiles::FreshFolder("textures", "Resources/Textures");
        kernel->SetDataFolder(folder.c_str());
        gl.TakeCalls();
        log.Take();
    }
    void TearDown() override
    {
        kernel->Shutdown();
        std::filesystem::remove_all(folder);
    }

    GFXDevice& Device() { return *kernel->GetGFXDevice(); }
    GFXDevice::Capabilities& Caps() { return Device().GetCapabilities(); }
    std::string TexturePath(const std::string& file) const { return folder + "Resources/Textures/" + file; }

    // A texture loaded by name through the factory's creator.
    GFXTexture* LoadByName(const char* name, bool& loaded)
    {
        GFXTexture* texture = static_cast<GFXTexture*>(GFXTexture::Create());
        texture->SetName(name);
        loaded = texture->Load();
        return texture;
    }

    Kernel* kernel = Kernel::GetInstance();
    GLESRecorder gl;
    TestLog log;
    std::string folder;
};

} // namespace GFXTexturesTestSupport
