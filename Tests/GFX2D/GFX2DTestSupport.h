#pragma once

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "FontWriter.h"
#include "ResourceWriter.h"

#include "../GFXDevice/TestLog.h"
#include "../SceneSupport/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace GFX2DTestSupport {

using namespace Corvane::EngineCore;
using Corvane::Tools::FontWriter;
using Corvane::Tools::ResourceWriter;

inline const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lets fontconfig see one font only, DejaVu Sans, whatever the machine has installed: every
// family name then resolves to it. Must run before the process first asks fontconfig.
inline void PinSystemFonts()
{
    static const bool pinned = [] {
        const std::string folder = ::testing::TempDir() + "corvane_fonts_" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(folder + "fonts");
        std::error_code error;
        std::filesystem::create_symlink(kDejaVuSans, folder + "fonts/DejaVuSans.ttf", error);
        std::ofstream(folder + "fonts.conf") << "<?xml version=\"1.0\"?>\n<fontconfig>\n  <dir>" << folder
                                             << "fonts</dir>\n  <cachedir>" << folder << "cache</cachedir>\n</fontconfig>\n";
        setenv("FONTCONFIG_FILE", (folder + "fonts.conf").c_str(), 1);
        return true;
    }();
    (void)pinned;
}

// Collects messages ("M text"), warnings ("W text") and errors ("E text") while it lives.
using TestLog = TestLogOf<true, true, true>;

// The kernel with its device on the recording GL table, a data folder of its own, and helpers
// that write font files there and load them.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel->Init(1);
        ASSERT_TRUE(Device().Init(0, 0, 320, 480, 0, 1, 0, false, nullptr, 0));
        Device().GetCapabilities().iMaxTextureSize = 2048;
        folder = TestFiles::FreshFolder("fonts", "Resources/Fonts");
        kernel->SetDataFolder(folder.c_str());
        gl.TakeCalls();
        log.Take();
    }
    void TearDown() override
    {
        for (GFXFont* font : fonts)
            font->Release();
        kernel->Shutdown();
        std::filesystem::remove_all(folder);
    }

    GFXDevice& Device() { return *kernel->GetGFXDevice(); }
    std::string FontPath(const std::string& name) const { return folder + "Resources/Fonts/" + name + ".fnt"; }

    void WriteFont(const std::string& name, const FontWriter::Font& font, std::uint8_t version = 4)
    {
        ASSERT_TRUE(ResourceWriter::WriteFile(
            FontPath(name), ResourceWriter::File(ResourceWriter::kTagQvX, version, FontWriter::Body(font, version))));
    }

    // A font loaded from its file (null when the load fails); released at the end of the test.
    GFXFont* Load(const std::string& name)
    {
        GFXFont* font = static_cast<GFXFont*>(GFXFont::Create());
        font->SetName(name.c_str());
        if (!font->Load()) {
            font->Release();
            return nullptr;
        }
        fonts.push_back(font);
        return font;
    }

    // A dynamic font carrying DejaVu Sans, with glyph pages of the size given.
    GFXFont* DejaVuFont(std::uint16_t pageSize = 512)
    {
        FontWriter::Font font;
        font.kind = 3;
        font.pageSize = pageSize;
        font.fontData = ReadBytes(kDejaVuSans);
        EXPECT_GT(font.fontData.size(), 100000u);
        WriteFont("DejaVu", font);
        return Load("DejaVu");
    }

    Kernel* kernel = Kernel::GetInstance();
    GLESRecorder gl;
    TestLog log;
    std::string folder;
    std::vector<GFXFont*> fonts;
};

} // namespace GFX2DTestSupport
