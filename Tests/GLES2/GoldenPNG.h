#pragma once

#include <lodepng.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace GLES2TestSupport {

// Compares RGBA pixels (bottom row first, as read back) with the PNG reference in the tests'
// Data folder: empty when no channel is more than 2 away on more than 0.1 % of the pixels.
// With CORVANE_WRITE_GOLDENS set, a missing or different reference is written instead.
inline std::string CompareGolden(const std::string& name, unsigned width, unsigned height,
                                 const std::vector<std::uint8_t>& rgba)
{
    std::vector<unsigned char> topDown(rgba.size());
    const size_t row = width * 4u;
    for (unsigned y = 0; y < height; ++y)
        std::copy(rgba.begin() + y * row, rgba.begin() + (y + 1) * row, topDown.begin() + (height - 1 - y) * row);
    const std::string path = std::string(CORVANE_TEST_DATA_DIR) + "/" + name + ".png";
    std::vector<unsigned char> reference;
    unsigned w = 0, h = 0;
    const bool loaded = lodepng::decode(reference, w, h, path) == 0;
    size_t beyond = 0;
    if (loaded && w == width && h == height) {
        for (size_t p = 0; p < topDown.size(); p += 4) {
            bool off = false;
            for (size_t c = 0; c < 4; ++c)
                off |= std::abs(int(topDown[p + c]) - int(reference[p + c])) > 2;
            beyond += off ? 1 : 0;
        }
        if (beyond * 1000 <= size_t(width) * height)
            return "";
    }
    if (std::getenv("CORVANE_WRITE_GOLDENS") != nullptr) {
        lodepng::encode(path, topDown, width, height);
        return "";
    }
    if (!loaded)
        return "no reference " + path;
    return name + ": " + std::to_string(beyond) + " pixels differ";
}

} // namespace GLES2TestSupport
