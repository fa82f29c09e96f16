/*
 * Gives pack tests a scratch folder, repeatable byte contents, whole-file read and write, and a
 * recorder for logged warnings. The file helpers report failure through their return values
 * instead of throwing on a failed open. The recorder keeps its texts in static storage shared by
 * its instances, so captures must not overlap: a new one clears the texts, and the end of either
 * one unhooks the callback.
 */
#pragma once

#include "EngineCore/LowLevel/Core/Log.h"
#include "PackWriter.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace Corvane::EngineCore::PakTest {

using Bytes = std::vector<std::uint8_t>;
using Tools::PackWriter;

// A fresh folder under the system temporary folder, removed at the end of the test.
class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/corvane-pak-XXXXXX";
        const char* made = mkdtemp(pattern);
        path = made != nullptr ? made : "/tmp";
        path += "/";
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string operator/(const std::string& name) const { return path + name; }
    const std::string& Path() const { return path; }

private:
    std::string path;
};

// Compressible but not trivial bytes: words from a small vocabulary, driven by a seed.
inline Bytes MakeContents(std::size_t size, std::uint32_t seed)
{
    static const char* const words[] = {"pack ", "entry ", "table ", "scene ", "model ", "0123 ", "\x01\x02\xff "};
    Bytes out;
    out.reserve(size);
    std::uint32_t state = seed * 2654435761u + 1;
    while (out.size() < size) {
        state = state * 1664525u + 1013904223u;
        // The state stays fixed within a word, so its bit 8 flips the lowest bit of the whole word
        // or of none of it. With seed 0 the first state is 1015568748, which picks word 5 and
        // flips it: "0123 " comes out as "1032!". The last word is cut at the requested size.
        for (const char* c = words[(state >> 16) % 7]; *c != '\0' && out.size() < size; ++c)
            out.push_back(static_cast<std::uint8_t>(*c ^ ((state >> 8) & 1)));
    }
    return out;
}

inline bool WriteBytes(const std::string& path, const Bytes& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closing comes first so that the file is closed even after a short write; it also flushes, so
    // a late write error counts as failure.
    return std::fclose(file) == 0 && written;
}

inline Bytes ReadBytes(const std::string& path)
{
    Bytes out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    // A file that cannot be opened gives the same empty result as an empty file.
    if (file == nullptr)
        return out;
    std::uint8_t chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
        out.insert(out.end(), chunk, chunk + n);
    std::fclose(file);
    return out;
}

// Collects the warnings logged while it lives.
class WarningCapture {
public:
    WarningCapture()
    {
        Texts().clear();
        Log::SetWarningCallback(&Collect);
    }
    ~WarningCapture() { Log::SetWarningCallback(nullptr); }

    std::vector<std::string> Get() const
    {
        // The copy is made while the lock is held, so callers can walk it as more warnings arrive.
        std::lock_guard<std::mutex> lock(Guard());
        return Texts();
    }
    bool Saw(const std::string& text) const
    {
        for (const std::string& seen : Get())
            if (seen.find(text) != std::string::npos)
                return true;
        return false;
    }

private:
    static void Collect(u32, const char* text)
    {
        std::lock_guard<std::mutex> lock(Guard());
        Texts().push_back(text);
    }
    static std::mutex& Guard()
    {
        static std::mutex guard;
        return guard;
    }
    static std::vector<std::string>& Texts()
    {
        static std::vector<std::string> texts;
        return texts;
    }
};

} // namespace Corvane::EngineCore::PakTest
