#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

// Scratch files of the tests: each under the test program's temporary folder, named after the
// area (`kind`) and this process so that test programs run side by side.
namespace TestFiles {

// A scratch folder of this process and of the running test, "<temp>corvane_<kind>_<pid>_<test>/",
// emptied and made again with the folder `inside` in it.
inline std::string FreshFolder(const std::string& kind, const std::string& inside = "")
{
    const std::string folder = ::testing::TempDir() + "corvane_" + kind + "_" + std::to_string(getpid()) + "_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + inside);
    return folder;
}

// "<temp>corvane_<kind>_<pid>_<name>".
inline std::string TempPath(const std::string& kind, const std::string& name)
{
    return ::testing::TempDir() + "corvane_" + kind + "_" + std::to_string(getpid()) + "_" + name;
}

inline std::vector<std::uint8_t> ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A whole file as text; empty when it cannot be read.
inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

} // namespace TestFiles
