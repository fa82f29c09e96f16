/*
 * Nested records are built from the inside out: the Put functions append to a payload, Section
 * puts its length in front, and the result goes either into a ScratchFile for a direct Load or
 * through WriteResource into a file the kernel can find by name. KernelFixture restarts the shared
 * kernel around each test, so a fixture that derives from it must call its SetUp first and its
 * TearDown last.
 */
#pragma once

// Byte builders for animation records and files, a scratch File to read them from, and a
// kernel fixture with a private data folder for resources.
#include "ResourceWriter.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace AnimTestsSupport {

using namespace Corvane::EngineCore;

inline void PutU8(std::string& out, std::uint8_t v)
{
    out.push_back(static_cast<char>(v));
}
inline void PutU16(std::string& out, std::uint16_t v)
{
    // Copies the bytes in the host's own order, as the wider Put functions below do too.
    out.append(reinterpret_cast<const char*>(&v), 2);
}
inline void PutU32(std::string& out, std::uint32_t v)
{
    out.append(reinterpret_cast<const char*>(&v), 4);
}
inline void PutF32(std::string& out, float v)
{
    out.append(reinterpret_cast<const char*>(&v), 4);
}
inline void PutString(std::string& out, const std::string& text)
{
    // The length comes first and no terminator follows: "Hip" takes 7 bytes.
    PutU32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}
// A size-prefixed section around a payload.
inline std::string Section(const std::string& payload)
{
    std::string out;
    // The stored size leaves out its own four bytes, so an empty payload gives a section of 4
    // bytes holding 0.
    PutU32(out, static_cast<std::uint32_t>(payload.size()));
    return out + payload;
}

inline std::string TempPath(const std::string& leaf)
{
    // The process id keeps test runs that overlap in time apart.
    return (std::filesystem::temp_directory_path() / ("corvane-anim-" + std::to_string(getpid()) + "-" + leaf))
        .string();
}

// A File in save mode whose bytes the test fills or reads back; nothing is left on disk.
class ScratchFile {
public:
    ScratchFile() : path(TempPath("scratch.bin")) { file.OpenForSave(path.c_str(), true); }
    explicit ScratchFile(const std::string& bytes) : ScratchFile()
    {
        if (!bytes.empty())
            file.WriteData(bytes.data(), static_cast<u32>(bytes.size()), 1);
        // Writing leaves the cursor at the end, so it goes back to the start for the Load that
        // follows.
        file.SetPosition(0);
    }
    ~ScratchFile()
    {
        // Closed first, so that whatever the close leaves at the path is removed too.
        file.Close();
        std::remove(path.c_str());
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    std::string Bytes() const { return std::string(reinterpret_cast<const char*>(file.GetData()), file.GetLength()); }

    File file;
    std::string path;
};

inline std::string ReadAll(const std::string& path)
{
    // A file that cannot be opened gives an empty string, so callers check that the save succeeded
    // before comparing.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// A started kernel whose data folder is a fresh temporary folder.
class KernelFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel = Kernel::GetInstance();
        // The kernel is one instance for the whole process, so whatever an earlier user left
        // running is shut down before Init.
        kernel->Shutdown();
        ASSERT_TRUE(kernel->Init(1));
        folder = TempPath(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "/");
        // Clears what an interrupted run with the same process id and test name may have left.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        kernel->SetDataFolder(String(folder.c_str()));
    }
    void TearDown() override
    {
        // The kernel goes down before its data folder is deleted.
        kernel->Shutdown();
        std::filesystem::remove_all(folder);
    }

    std::string ClipPath(const std::string& name) const
    {
        return Corvane::Tools::ResourceWriter::ResourcePath(folder, "AnimClips/", name, "ani");
    }
    std::string BankPath(const std::string& name) const
    {
        return Corvane::Tools::ResourceWriter::ResourcePath(folder, "AnimBanks/", name, "anb");
    }
    bool WriteResource(const std::string& path, std::uint8_t version, const std::string& body) const
    {
        using Corvane::Tools::ResourceWriter;
        return ResourceWriter::WriteFile(path, ResourceWriter::File(ResourceWriter::kTagQvX, version, body));
    }

    Kernel* kernel = nullptr;
    std::string folder;
};

} // namespace AnimTestsSupport
