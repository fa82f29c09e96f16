// Reads the input as a material file body (the first byte picks the version and what the device
// takes), saves it, reads the saved bytes back and saves again: the two saves must be identical.
// A few maps exist by name so that slots fill; other names are not found.

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace Corvane::EngineCore;

// Held for the whole run, with external linkage so that they stay reachable for the exit leak check.
Resource* gMaps[8] = {};

namespace {


void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Log::Enable(0);
    Kernel::GetInstance()->Init(1);
    ResourceFactory& factory = *Kernel::GetInstance()->GetResourceFactory();
    const u32 types[] = {ResourceType::Texture, ResourceType::TextureClip, ResourceType::Movie, ResourceType::PixelMap};
    u32 held = 0;
    for (u32 type : types) {
        // Unknown names then find no creator and no file.
        gMaps[held++] = factory.CreateNamedResource(type, String("A"), String());
        gMaps[held++] = factory.CreateNamedResource(type, String("B"), String());
        ResourceFactory::SetCreator(type, nullptr);
    }
    ResourceFactory::SetCreator(ResourceType::RenderMap, nullptr);
}

bool Fill(File& file, const uint8_t* data, size_t size)
{
    if (!file.OpenForSave("/dev/null", true))
        return false;
    if (size > 0)
        file.AddData(static_cast<u32>(size), data);
    file.SetPosition(0);
    return true;
}

// Loads a body of a version and saves it; false when the body does not load.
bool LoadAndSave(const u8* data, size_t size, u8 version, std::vector<u8>& saved)
{
    File in;
    if (!Fill(in, data, size))
        return false;
    GFXMaterial* material = static_cast<GFXMaterial*>(GFXMaterial::Create());
    const bool loaded = material->LoadBody(in, version);
    in.Close();
    File out;
    const bool written = loaded && out.OpenForSave("/dev/null", true) && material->SaveBody(out);
    material->Release();
    if (written)
        saved.assign(out.GetData(), out.GetData() + out.GetLength());
    return written;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    if (size < 1 || size > (1u << 16))
        return 0;
    const u8 version = (data[0] & 0x3F) % (GFXMaterial::kNewestVersion + 1);
    GFXDevice::Capabilities& caps = Kernel::GetInstance()->GetGFXDevice()->GetCapabilities();
    caps.bTextureCombine = (data[0] & 0x40) == 0;
    caps.bFragmentProgramSupport = (data[0] & 0x80) == 0;

    std::vector<u8> first, second, third;
    if (!LoadAndSave(data + 1, size - 1, version, first))
        return 0;
    // What was saved loads; a newest-version file is settled by one load, an older one by the
    // first reload (which derives the lighting bits from the saved mode).
    if (!LoadAndSave(first.data(), first.size(), GFXMaterial::kNewestVersion, second) ||
        !LoadAndSave(second.data(), second.size(), GFXMaterial::kNewestVersion, third))
        std::abort();
    if (second != third || (version == GFXMaterial::kNewestVersion && first != second))
        std::abort();
    return 0;
}
