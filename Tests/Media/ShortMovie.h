#pragma once

// A short silent Theora movie for tests that need a clip that really plays: `frames` pictures
// of 32x32 at the writer's frame rate, a flat colour over the top half and another over the
// bottom half (Y, Cb, Cr), written to `path`.
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"
#include "MediaWriter.h"

#include <array>
#include <chrono>
#include <functional>
#include <thread>
#include <cstddef>
#include <cstdint>
#include <string>

namespace ShortMovie {

inline bool Write(const std::string& path, size_t frames, std::array<std::uint8_t, 3> top = {100, 90, 200},
                  std::array<std::uint8_t, 3> bottom = {235, 128, 128})
{
    Corvane::Tools::MediaWriter::Movie movie;
    movie.width = 32;
    movie.height = 32;
    Corvane::Tools::MediaWriter::Picture picture;
    picture.top = top;
    picture.bottom = bottom;
    movie.pictures.assign(frames, picture);
    const std::string bytes = Corvane::Tools::MediaWriter::Theora(movie);
    return !bytes.empty() && Corvane::Tools::MediaWriter::WriteFile(path, bytes);
}

// The graphics device up (a movie opens only with a texture to show its frames in; the caller
// holds the recording GL table) and `folder` + "clip.ogg" written with ten frames.
inline bool ReadyClip(const std::string& folder)
{
    return Corvane::EngineCore::Kernel::GetInstance()->GetGFXDevice()->Init(0, 0, 320, 480, 0, 1, 0, false, nullptr, 0) &&
           Write(folder + "clip.ogg", 10);
}

// Frames come as a movie is drawn: draws it until the condition holds, or until a deadline of
// wall time only a fault reaches (the player thread runs on its own clock).
inline bool DrawUntil(Corvane::EngineCore::MOVMovie* movie, const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        movie->GetTexture();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// Returns once the movie player thread has no turn in flight. A turn that read the movie's flags
// just before a pause may still decode a frame; any later turn sees the pause. The thread holds
// its list lock for a whole turn, and asking whether the movie is listed takes that lock.
inline bool SettleTurn(Corvane::EngineCore::MOVMovie* movie)
{
    return Corvane::EngineCore::Kernel::GetInstance()->GetMOVPlayer()->GetThread().IsListed(movie);
}

// Draws the movie for the given time.
inline void DrawFor(Corvane::EngineCore::MOVMovie* movie, std::chrono::milliseconds time)
{
    const auto until = std::chrono::steady_clock::now() + time;
    DrawUntil(movie, [&] { return std::chrono::steady_clock::now() > until; });
}

// The alpha of the pixel at (x, y) of the last decoded frame. Frames are stored bottom row
// first: the top half of the picture is at the bottom.
inline std::uint8_t AlphaAt(Corvane::EngineCore::MOVMovie* movie, std::uint32_t x, std::uint32_t y)
{
    using Corvane::EngineCore::MOVMovie;
    Corvane::EngineCore::u32 red, green, blue, alpha;
    MOVMovie::GetByteOrder(movie->GetPixelFormat(), red, green, blue, alpha);
    return movie->GetFrameBuffer()[(y * movie->GetTextureWidth() + x) * movie->GetBytesPerPixel() + alpha];
}

} // namespace ShortMovie
