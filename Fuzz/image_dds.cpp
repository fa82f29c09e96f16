// DDS and DDZ texture files: the first byte picks the container, the rest is the file.
#include "ImageInput.h"

#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <vector>

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageInput::Start("fuzz_image_dds_absent");
    if (size < 2 || !EngineInput::Serve(data + 1, size - 1))
        return 0;
    ImageInput::LoadTexture(data[0] & 1 ? ".ddz" : ".dds");
    u32 w = 0, h = 0, bytes = 0, format = 0, mips = 0;
    if (ImageUtils::ReadDDSHeader(data + 1, u32(size - 1), w, h, bytes, format, mips) && u64(w) * h <= (1u << 20)) {
        std::vector<u8> out(size_t(w) * h * 4 + 1);
        ImageUtils::DecodeDDS(data + 1, u32(size - 1), out.data());
    }
    return 0;
}
