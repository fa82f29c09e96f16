// Texture clip, texture cube and pixel map files: the first byte picks the kind.
#include "ImageInput.h"

#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageInput::Start("fuzz_texture_files_absent");
    // Two bytes are the minimum: one selects the kind and at least one is left as file content.
    if (size < 2 || !EngineInput::Serve(data + 1, size - 1))
        return 0;
    static const struct {
        u32 type;
        const char* suffix;
    } kinds[3] = {{ResourceType::TextureClip, ".txc"}, {ResourceType::TextureCube, ".tcm"}, {ResourceType::PixelMap, ".pmp"}};
    const auto& kind = kinds[data[0] % 3];
    // The suffix is shared state that outlasts a run, so it is set for every input before the
    // load.
    EngineInput::Current().pathSuffix = kind.suffix;
    Kernel* kernel = Kernel::GetInstance();
    Resource* resource = kernel->GetResourceFactory()->GetResource(kind.type, String("Fuzz"), String(), true);
    if (resource != nullptr && kind.type == ResourceType::PixelMap) {
        GFXPixelMap* map = static_cast<GFXPixelMap*>(resource);
        if (map->Lock()) {
            // Column 5000 doesn't exist in a map up to 5000 pixels wide, so there the line runs
            // past the right edge.
            map->DrawLine(0, 0, 5000, 3);
            map->Unlock(true);
        }
    }
    // The reference is given up only after drawing, because map points to the same object.
    if (resource != nullptr)
        resource->Release();
    ImageInput::Recorder().TakeCalls();
    return 0;
}
