// 1,000 distinct characters of DejaVu Sans rendered into the glyph pages of a dynamic font
// (pages created and uploaded on Mesa's OpenGL ES 1.1), against FreeType alone opening the same
// font from memory and loading and rendering the same characters at the same size. The ratio is
// what the pages, the cell copies, the metrics and the uploads add to the rasterising.

#include "../Support/BenchClock.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/UTF8.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"

#include <benchmark/benchmark.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using namespace Corvane::EngineCore;

constexpr u32 kCharacters = 1000;
constexpr u32 kPageSize = 512;
constexpr u32 kCell = kPageSize / 16;
constexpr int kPasses = 10;

using BenchClock::Seconds;

struct Fixture {
    GFXDeviceGLES_Window_EGL* window = nullptr;
    std::string fontFile;
    std::vector<u32> codes;
    std::string text;
    FT_Library library = nullptr;
    bool ready = false;

    Fixture()
    {
        setenv("LP_NUM_THREADS", "1", 1);
        Log::Enable(0);
        std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
        fontFile.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (fontFile.empty() || FT_Init_FreeType(&library) != 0)
            return;
        FT_Face face = nullptr;
        if (FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(fontFile.data()), FT_Long(fontFile.size()), 0,
                               &face) != 0)
            return;
        // The first 1,000 characters after the space that the font draws.
        for (u32 code = 0x21; codes.size() < kCharacters && code < 0x10000; ++code)
            if (FT_Get_Char_Index(face, code) != 0) {
                codes.push_back(code);
                char bytes[UTF8::kMaxEncodedSize];
                text.append(bytes, UTF8::Encode(code, bytes));
            }
        FT_Done_Face(face);
        Kernel* kernel = Kernel::GetInstance();
        kernel->Init(1);
        window = GFXDeviceGLES_Window_EGL::Create(64, 64);
        if (window == nullptr || !kernel->GetGFXDevice()->Init(0, 0, 64, 64, 0, 1, 0, false, window, 0))
            return;
        ready = codes.size() == kCharacters;
    }

    ~Fixture()
    {
        if (library != nullptr)
            FT_Done_FreeType(library);
    }

    // A dynamic font over the file's bytes, every character rendered and the last page uploaded.
    u32 Ours()
    {
        GFXFont* font = nullptr;
        GFXFont::Create(GFXFont::kKindDynamic, font);
        font->SetRequestedPageSize(kPageSize);
        Buffer& data = font->GetFontData();
        data.Reallocate(u32(fontFile.size()));
        data.AddData(u32(fontFile.size()), fontFile.data());
        font->OpenDynamicFont();
        // Each run is a frame of its own: the glyphs of one frame are bounded.
        Kernel::GetInstance()->GetGFXDevice()->BeginFrame();
        font->PrepareTextGlyphs(text.data(), u32(text.size()), true);
        const u32 pages = font->GetGlyphPageCount();
        font->GetGlyphPageTexture(pages - 1);
        font->Release();
        return pages;
    }

    // FreeType alone: the face opened from memory, each character loaded and rendered to a
    // bitmap the same way, the bitmap's coverage summed so that nothing is skipped.
    u32 Reference()
    {
        FT_Face face = nullptr;
        FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte*>(fontFile.data()), FT_Long(fontFile.size()), 0,
                           &face);
        FT_Set_Char_Size(face, kCell * 64, kCell * 64, 72, 72);
        u32 sum = 0;
        for (u32 code : codes) {
            if (FT_Load_Char(face, code, FT_LOAD_TARGET_LIGHT) != 0)
                continue;
            FT_Glyph glyph = nullptr;
            if (FT_Get_Glyph(face->glyph, &glyph) != 0)
                continue;
            FT_BBox box;
            FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_PIXELS, &box);
            if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_NORMAL, nullptr, 1) == 0) {
                const FT_Bitmap& bitmap = reinterpret_cast<FT_BitmapGlyph>(glyph)->bitmap;
                if (bitmap.rows > 0)
                    sum += bitmap.buffer[0];
            }
            FT_Done_Glyph(glyph);
        }
        FT_Done_Face(face);
        return sum;
    }
};

void DynamicGlyphs(benchmark::State& state)
{
    static Fixture fixture;
    if (!fixture.ready) {
        state.SkipWithError("no OpenGL ES 1.1 window or no DejaVu Sans");
        return;
    }
    double bestOurs = 1e30, bestReference = 1e30;
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            auto start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(fixture.Ours());
            const double ours = Seconds(start);
            start = std::chrono::steady_clock::now();
            benchmark::DoNotOptimize(fixture.Reference());
            const double reference = Seconds(start);
            bestOurs = ours < bestOurs ? ours : bestOurs;
            bestReference = reference < bestReference ? reference : bestReference;
        }
    }
    static bool printed = false;
    if (!printed) {
        printed = true;
        std::printf("ratio dynamic_glyphs_vs_freetype %.3f\n", bestOurs / bestReference);
        std::printf("best %.3f ms against %.3f ms\n", bestOurs * 1e3, bestReference * 1e3);
    }
}

} // namespace

BENCHMARK(DynamicGlyphs)->Iterations(3)->Unit(benchmark::kMillisecond);
