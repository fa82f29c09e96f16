// PNG texture files through their decoder thread, and the PNG decoder in memory.
#include "ImageInput.h"

#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <vector>

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageInput::Start("fuzz_image_png_absent");
    if (!EngineInput::Serve(data, size))
        return 0;
    u32 w = 0, h = 0, channels = 0;
    if (!ImageUtils::GetPNGImageInfo(data, u32(size), w, h, channels) || u64(w) * h > (1u << 20))
        return 0;
    ImageInput::LoadTexture(".png");
    std::vector<u8> out(64 * 32 * 4);
    ImageUtils::DecodePNG(data, u32(size), 64, 32, out.data());
    return 0;
}
