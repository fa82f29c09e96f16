// Loads the input as a font file through the resource factory of a running engine with a
// recording device, then renders a few characters of it: the embedded font data goes to
// FreeType from memory, so malformed font files are fuzzed along with the font file itself.

#include "EngineInput.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

#include <vector>

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EngineInput::Start("Fonts/Fuzz.fnt", "corvane_fuzz_font_absent");
    static GLESRecorder* recorder = [] {
        // Kept for the life of the process: the device's GL table points into it.
        auto* gl = new GLESRecorder();
        GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
        device->Init(0, 0, 64, 64, 0, 1, 0, false, nullptr, 0);
        // Small pages keep each run quick; the file's own page size is still honoured below it.
        device->GetCapabilities().iMaxTextureSize = 128;
        return gl;
    }();
    recorder->TakeCalls();
    // Each input is a frame of its own: the glyphs of one frame are bounded.
    Kernel::GetInstance()->GetGFXDevice()->BeginFrame();
    if (!EngineInput::Serve(data, size))
        return 0;
    Resource* resource =
        Kernel::GetInstance()->GetResourceFactory()->GetResource(ResourceType::Font, String("Fuzz"), String(), true);
    if (resource == nullptr)
        return 0;
    auto* font = static_cast<GFXFont*>(resource);
    static const char text[] = "Ag \xD9\x84\xD8\xA7 1.5\n\xE2\x82\xAC";
    font->PrepareTextGlyphs(text, sizeof(text) - 1, true);
    std::vector<u16> glyphs(2 * sizeof(text) + 1);
    u32 count = 0;
    u16 cursor = 2;
    if (font->ConvertTextToGlyphs(glyphs.data(), &count, text, sizeof(text) - 1, &cursor, 1) && count > 0) {
        u8 overflow = 0;
        font->BreakTextLines(glyphs.data(), u32(glyphs.size()), &count, 0, true, &overflow, &cursor, nullptr, 0.1f,
                             0.2f, 0.3f, 1.0f, nullptr);
        font->ShapeArabicGlyphs(glyphs.data(), 0, count);
        font->ReorderRightToLeft(glyphs.data(), 0, i32(count));
        font->MeasureGlyphs(glyphs.data(), 0, 0, count, 0.1f);
    }
    font->Release();
    return 0;
}
