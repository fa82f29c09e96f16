// TGA texture files and the TGA decoder in memory.
#include "ImageInput.h"

#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <vector>

using namespace Corvane::EngineCore;

// Loads the input as a texture, then decodes the same bytes into a buffer sized from their header.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageInput::Start("fuzz_image_tga_absent");
    if (!EngineInput::Serve(data, size))
        return 0;
    ImageInput::LoadTexture(".tga");
    u32 w = 0, h = 0, bytes = 0;
    if (ImageUtils::ReadTGAHeader(data, u32(size), w, h, bytes) && u64(w) * h <= (1u << 20)) {
        // The extra byte keeps the buffer non-empty when a side is zero; 2 x 2 at 3 bytes gets 17.
        std::vector<u8> out(size_t(w) * h * (bytes > 4 ? bytes : 4) + 1);
        ImageUtils::DecodeTGA(data, u32(size), w, h, out.data());
    }
    return 0;
}
