// KTX files as ATC textures.
#include "ImageInput.h"

using namespace Corvane::EngineCore;

// Loads the input through the resource factory under the ".atc" suffix; empty or over-1 MiB input
// is skipped.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageInput::Start("fuzz_image_ktx_absent");
    if (!EngineInput::Serve(data, size))
        return 0;
    ImageInput::LoadTexture(".atc");
    return 0;
}
