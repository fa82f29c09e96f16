#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reference pictures of rendering tests, kept as PNG files beside the tests. Pixels are RGBA,
// bottom row first (as the device reads them back).
namespace GoldenImage {

struct Picture {
    unsigned width = 0;
    unsigned height = 0;
    std::vector<std::uint8_t> rgba;
};

bool Read(const std::string& path, Picture& picture);
bool Write(const std::string& path, const Picture& picture);

// Empty when the picture matches the reference: no channel more than 2 away, and at most
// 0.1 % of the pixels different at all. Otherwise what differs. With the environment
// variable CORVANE_WRITE_GOLDENS set, a missing or different reference is written instead.
std::string Compare(const std::string& name, const Picture& picture);

} // namespace GoldenImage
