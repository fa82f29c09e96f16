// JPEG texture files through their decoder thread, and the JPEG decoder in memory.
#include "ImageInput.h"

#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <vector>

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageInput::Start("fuzz_image_jpg_absent");
    if (!EngineInput::Serve(data, size))
        return 0;
    u32 w = 0, h = 0;
    // Pictures are decoded whole: big ones only cost time here.
    if (ImageUtils::GetJPGImageSizeFromMemory(data, u32(size), w, h) && u64(w) * h > (1u << 20))
        return 0;
    ImageInput::LoadTexture(".jpg");
    std::vector<u8> out(64 * 32 * 3);
    ImageUtils::DecodeJPG(data, u32(size), 64, 32, out.data());
    return 0;
}
