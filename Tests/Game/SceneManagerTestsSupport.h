#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "../SceneSupport/TestFiles.h"
#include "../SceneSupport/ByteWriter.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

// Builds and reads back the sections of the scene managers the way the scene file holds them:
// each inside a size-prefixed section.
namespace SceneManagerTestsSupport {

using Bytes = std::vector<std::uint8_t>;

inline std::string TempPath(const std::string& name) { return TestFiles::TempPath("scenemgr", name); }

using TestFiles::ReadWholeFile;
using TestFiles::WriteWholeFile;

// The section a save writes, without its size prefix.
template <typename Save>
Bytes SaveSection(Save save)
{
    const std::string path = TempPath("section_out.bin");
    Corvane::EngineCore::File file;
    EXPECT_TRUE(file.OpenForSave(path.c_str(), true));
    file.BeginWriteSection();
    EXPECT_TRUE(save(file));
    file.EndWriteSection();
    EXPECT_TRUE(file.Close());
    Bytes bytes = ReadWholeFile(path);
    return bytes.size() >= 4 ? Bytes(bytes.begin() + 4, bytes.end()) : Bytes();
}

// Loads the content as one section followed by a trailer that the load must not reach.
template <typename Load>
bool LoadSection(const Bytes& content, Load load)
{
    Bytes bytes(4);
    const std::uint32_t size = static_cast<std::uint32_t>(content.size());
    std::memcpy(bytes.data(), &size, 4);
    bytes.insert(bytes.end(), content.begin(), content.end());
    bytes.insert(bytes.end(), 64, 0xEE);
    const std::string path = TempPath("section_in.bin");
    WriteWholeFile(path, bytes);
    Corvane::EngineCore::File file;
    if (!file.OpenForLoad(path.c_str(), true))
        return false;
    file.BeginReadSection();
    const bool loaded = load(file);
    file.EndReadSection();
    file.Close();
    return loaded;
}

// Little-endian content written by hand.
struct Writer : ByteWriter<Writer> {
    Writer& Vec(float x, float y, float z) { return Vec3(x, y, z); }
    Writer& Text(const std::string& s) { return Str(s); }
};

} // namespace SceneManagerTestsSupport
