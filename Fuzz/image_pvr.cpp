// PVR files as PVRTC and ETC1 textures, and the PVRTC software decoder.
#include "ImageInput.h"

#include "EngineCore/LowLevel/Graphics/ImageUtils.h"

#include <vector>

using namespace Corvane::EngineCore;

// The first byte's lowest bit picks the suffix; the remaining bytes go through the texture loader,
// then straight to the header reader and decoder.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageInput::Start("fuzz_image_pvr_absent");
    if (size < 2 || !EngineInput::Serve(data + 1, size - 1))
        return 0;
    ImageInput::LoadTexture(data[0] & 1 ? ".etc" : ".pvr");
    u32 w = 0, h = 0, bytes = 0, format = 0, mips = 0;
    // At most 65536 pixels are decoded: 256 x 256 still passes and takes 262144 bytes.
    if (ImageUtils::ReadPVRHeader(data + 1, u32(size - 1), w, h, bytes, format, mips) && w > 0 && h > 0 &&
        u64(w) * h <= (1u << 16)) {
        std::vector<u8> out(size_t(w) * h * 4);
        ImageUtils::DecodePVR(data + 1, u32(size - 1), w, h, out.data());
    }
    return 0;
}
