#pragma once

// Reading back what was drawn into a render map, and render maps that need no file.
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <array>
#include <vector>

namespace RenderMapTestSupport {

// A render map of width x height named `name`; the caller holds its reference.
inline Corvane::EngineCore::GFXRenderMap* SizedMap(const char* name, Corvane::EngineCore::u16 width,
                                                   Corvane::EngineCore::u16 height)
{
    using namespace Corvane::EngineCore;
    auto* map = static_cast<GFXRenderMap*>(GFXRenderMap::Create());
    map->SetName(String(name));
    map->SetWidth(width);
    map->SetHeight(height);
    return map;
}

// What a texture holds (RGBA, bottom row first), read through a framebuffer of its own; the
// engine's framebuffer binding is put back.
inline std::vector<Corvane::EngineCore::u8> ReadTexture(const Corvane::EngineCore::GFXTexture* texture)
{
    const GLsizei w = GLsizei(texture->GetWidth()), h = GLsizei(texture->GetHeight());
    std::vector<Corvane::EngineCore::u8> pixels(size_t(w) * size_t(h) * 4u, 0);
    GLint bound = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, GLuint(texture->GetDeviceHandle()), 0);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, GLuint(bound));
    glDeleteFramebuffers(1, &framebuffer);
    return pixels;
}

// The columns and rows of the pixels whose RGBA differs from `empty`: left, bottom, right, top,
// inclusive; left > right when there are none.
inline std::array<int, 4> Extent(const std::vector<Corvane::EngineCore::u8>& pixels, unsigned width, unsigned height,
                                 Corvane::EngineCore::u32 empty)
{
    std::array<int, 4> box{int(width), int(height), -1, -1};
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x) {
            const Corvane::EngineCore::u8* p = &pixels[(size_t(y) * width + x) * 4];
            const Corvane::EngineCore::u32 rgba = Corvane::EngineCore::u32(p[0]) << 24 |
                                                  Corvane::EngineCore::u32(p[1]) << 16 |
                                                  Corvane::EngineCore::u32(p[2]) << 8 | p[3];
            if (rgba == empty)
                continue;
            box[0] = std::min(box[0], int(x));
            box[1] = std::min(box[1], int(y));
            box[2] = std::max(box[2], int(x));
            box[3] = std::max(box[3], int(y));
        }
    return box;
}

// A render map that loads from no file, for trees that name their outputs' maps.
class FileLessRenderMap : public Corvane::EngineCore::GFXRenderMap {
public:
    static Corvane::EngineCore::Resource* Create()
    {
        return CORVANE_NEW(FileLessRenderMap, Corvane::EngineCore::MemoryCategory::Textures);
    }
    bool Load() override { return true; }
};

} // namespace RenderMapTestSupport
