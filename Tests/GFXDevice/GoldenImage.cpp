/*
 * Loads and stores RGBA pictures as PNG files through libpng's simplified interface and judges a
 * rendered picture against its stored reference. Compare turns the name into a path, reads the
 * reference, checks the sizes and then counts differing pixels; an empty string is a match, other
 * text is the failure message. Reading and writing both flip the rows, so pictures stay bottom row
 * first in memory while the files are ordinary upright PNGs.
 */
#include "GoldenImage.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace GoldenImage {

namespace {

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

std::string Path(const std::string& name) { return std::string(CORVANE_TEST_DATA_DIR) + "/" + name + ".png"; }

} // namespace

bool Read(const std::string& path, Picture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return false;
    image.format = PNG_FORMAT_RGBA;
    picture.width = image.width;
    picture.height = image.height;
    picture.rgba.resize(PNG_IMAGE_SIZE(image));
    // A negative row stride stores the file's top row last: bottom row first in memory.
    const int stride = -static_cast<int>(PNG_IMAGE_ROW_STRIDE(image));
    // Failing here leaves picture resized but without usable pixels, so callers must look at the
    // result before the picture.
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), stride, nullptr)) {
        png_image_free(&image);
        return false;
    }
    return true;
}

bool Write(const std::string& path, const Picture& picture)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = picture.width;
    image.height = picture.height;
    image.format = PNG_FORMAT_RGBA;
    // The stride counts bytes and is negative for the same flip as in Read: a picture 5 pixels
    // wide gives -20.
    const int stride = -static_cast<int>(picture.width * 4);
    return png_image_write_to_file(&image, path.c_str(), 0, picture.rgba.data(), stride, nullptr) != 0;
}

std::string Compare(const std::string& name, const Picture& picture)
{
    const bool rewrite = std::getenv("CORVANE_WRITE_GOLDENS") != nullptr;
    Picture reference;
    if (!Read(Path(name), reference)) {
        if (rewrite && Write(Path(name), picture))
            return "";
        return "no reference picture " + Path(name);
    }
    if (reference.width != picture.width || reference.height != picture.height)
        return "size " + std::to_string(picture.width) + "x" + std::to_string(picture.height) + ", reference " +
               std::to_string(reference.width) + "x" + std::to_string(reference.height);
    unsigned differing = 0, worst = 0;
    for (std::size_t p = 0; p < picture.rgba.size(); p += 4) {
        bool differs = false;
        for (std::size_t c = 0; c < 4; ++c) {
            const int d = std::abs(int(picture.rgba[p + c]) - int(reference.rgba[p + c]));
            differs |= d != 0;
            worst = d > int(worst) ? unsigned(d) : worst;
        }
        differing += differs ? 1 : 0;
    }
    const unsigned pixels = picture.width * picture.height;
    // Both limits must hold. At 320x480 there are 153600 pixels, so 153 may differ by up to 2,
    // while one channel 3 away already fails.
    if (worst <= 2 && differing * 1000u <= pixels)
        return "";
    if (rewrite && Write(Path(name), picture))
        return "";
    return std::to_string(differing) + " of " + std::to_string(pixels) + " pixels differ, by up to " +
           std::to_string(worst);
}

} // namespace GoldenImage
