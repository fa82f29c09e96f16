#pragma once

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "ResourceWriter.h"
#include "../GFXDevice/TestLog.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace GFXMaterialTestSupport {

using namespace Corvane::EngineCore;
using Bytes = std::vector<u8>;

// Maps that load without a file, except those named "Missing...".
inline bool Present(const Resource& resource)
{
    // The text is looked for anywhere in the name, so "MissingClip" fails to load and "Film"
    // loads.
    return resource.GetName().FindFirst("Missing") == kInvalidIndex;
}

class NamedTexture : public GFXTexture {
public:
    static Resource* Create() { return CORVANE_NEW(NamedTexture, MemoryCategory::Textures); }
    bool Load() override { return Present(*this); }
};

class NamedClip : public GFXTextureClip {
public:
    // Load adds no frames, so a clip made this way is empty until a test calls AddFrame.
    static Resource* Create() { return CORVANE_NEW(NamedClip, MemoryCategory::Textures); }
    bool Load() override { return Present(*this); }
};

class NamedMovie : public MOVMovie {
public:
    static Resource* Create() { return CORVANE_NEW(NamedMovie, MemoryCategory::Movies); }
    bool Load() override { return Present(*this); }
};

// Collects warnings while it lives.
using WarningLog = WarningLogOnly;

// A kernel with a data folder of its own, stand-in maps and a device that takes every map.
// A render map that needs no file: any name gives one.
class NamedRenderMap : public GFXRenderMap {
public:
    static Resource* Create() { return CORVANE_NEW(NamedRenderMap, MemoryCategory::Textures); }
    bool Load() override { return true; }
};

class MaterialFixture : public ::testing::Test {
protected:
    // A failed Init leaves SetUp at once, and gtest then skips the test body. The folder is wiped
    // before it is made, so leftovers of an earlier test cannot be loaded.
    void SetUp() override
    {
        kernel->Shutdown();
        ASSERT_TRUE(kernel->Init(1));
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder + "Resources/Materials");
        kernel->SetDataFolder(String(folder.c_str()));
        ResourceFactory::SetCreator(ResourceType::Texture, &NamedTexture::Create);
        ResourceFactory::SetCreator(ResourceType::TextureClip, &NamedClip::Create);
        ResourceFactory::SetCreator(ResourceType::Movie, &NamedMovie::Create);
        ResourceFactory::SetCreator(ResourceType::RenderMap, &NamedRenderMap::Create);
        SetDeviceMaps(true, true);
    }
    void TearDown() override
    {
        kernel->Shutdown();
        ResourceFactory::SetCreator(ResourceType::Texture, &GFXTexture::Create);
        ResourceFactory::SetCreator(ResourceType::TextureClip, &GFXTextureClip::Create);
        ResourceFactory::SetCreator(ResourceType::Movie, &MOVMovie::Create);
        ResourceFactory::SetCreator(ResourceType::RenderMap, &GFXRenderMap::Create);
        std::filesystem::remove_all(folder);
    }
    void SetDeviceMaps(bool multitexture, bool fragmentPrograms)
    {
        GFXDevice::Capabilities& caps = kernel->GetGFXDevice()->GetCapabilities();
        caps.bTextureCombine = multitexture ? 1 : 0;
        caps.bFragmentProgramSupport = fragmentPrograms ? 1 : 0;
    }
    std::string MaterialPath(const char* name) const
    {
        return Corvane::Tools::ResourceWriter::ResourcePath(folder, "Materials/", name, "mat");
    }
    void WriteMaterial(const char* name, const std::string& bytes)
    {
        // A failed assertion here returns from this helper and not from the calling test, which
        // goes on with the failure recorded.
        ASSERT_TRUE(Corvane::Tools::ResourceWriter::WriteFile(MaterialPath(name), bytes));
    }
    // A file that cannot be opened gives an empty result and no error, so callers check the size
    // before they index into it.
    Bytes ReadMaterial(const char* name) const
    {
        std::ifstream in(MaterialPath(name), std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    template <typename Kind>
    Kind* Get(u32 type, const char* name)
    {
        // The cast is unchecked: Kind must fit the type number. The result is null when the load
        // fails; otherwise the caller owns a reference and must release it.
        return static_cast<Kind*>(kernel->GetResourceFactory()->GetResource(type, String(name), String(), false));
    }

    Kernel* kernel = Kernel::GetInstance();
    // The process id keeps test runs side by side out of each other's folder. The closing slash is
    // needed because subfolders and file names are appended directly.
    std::string folder = ::testing::TempDir() + "gfx-materials-" + std::to_string(getpid()) + "/";
};

} // namespace GFXMaterialTestSupport
