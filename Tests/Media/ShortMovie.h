#pragma once

// A short silent Theora movie for tests that need a clip that really plays: `frames` pictures
// of 32x32 at the writer's frame rate, a flat colour over the top half and another over the
// bottom half (Y, Cb, Cr), written to `path`.
#include "MediaWriter.h"

#include <array>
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

} // namespace ShortMovie
