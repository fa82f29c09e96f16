#pragma once

#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "../GFXDevice/TestLog.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

namespace GFXMeshTestSupport {

using namespace Corvane::EngineCore;
using Bytes = std::vector<u8>;

// Little-endian record bytes written by hand.
class RecordBuilder {
public:
    RecordBuilder& U8(u8 value) { bytes.push_back(value); return *this; }
    RecordBuilder& U16(u16 value) { return Raw(&value, 2); }
    RecordBuilder& I16(i16 value) { return Raw(&value, 2); }
    RecordBuilder& U32(u32 value) { return Raw(&value, 4); }
    RecordBuilder& F32(f32 value) { return Raw(&value, 4); }
    RecordBuilder& Raw(const void* data, size_t size)
    {
        const u8* p = static_cast<const u8*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return *this;
    }
    RecordBuilder& Zeros(size_t size) { bytes.resize(bytes.size() + size, 0); return *this; }
    const Bytes& Get() const { return bytes; }

private:
    Bytes bytes;
};

// A path of its own for each test process: ctest runs the cases of one executable side by side.
inline std::string ScratchPath(const std::string& name)
{
    return ::testing::TempDir() + name + "-" + std::to_string(getpid());
}

// Binary typed reads and writes need an open File: this one is written to a scratch path
// at close, nothing reads it back from there.
inline void OpenScratch(File& file)
{
    ASSERT_TRUE(file.OpenForSave(ScratchPath("gfx-meshes-scratch.bin").c_str(), true));
}

// A binary File holding the bytes, positioned at their start.
inline void Fill(File& file, const Bytes& bytes)
{
    OpenScratch(file);
    if (!bytes.empty())
        file.AddData(u32(bytes.size()), bytes.data());
    file.SetPosition(0);
}

inline Bytes Contents(File& file)
{
    return Bytes(file.GetData(), file.GetData() + file.GetLength());
}

// Holds one reference to a buffer and releases it at the end of the scope.
template <typename Buffer>
struct Holder {
    explicit Holder(Buffer* created) : buffer(created) {}
    ~Holder()
    {
        if (buffer != nullptr)
            buffer->Release();
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    Buffer* operator->() const { return buffer; }
    Buffer* buffer;
};

// The record the buffer saves.
template <typename Buffer>
Bytes SaveRecord(Buffer& buffer)
{
    File file;
    OpenScratch(file);
    EXPECT_TRUE(buffer.Save(file));
    return Contents(file);
}

// Loads the bytes into a fresh buffer; the result says whether the load succeeded.
template <typename Buffer>
bool LoadRecord(const Bytes& bytes, Holder<Buffer>& into)
{
    File file;
    Fill(file, bytes);
    return into->Load(file);
}

// Collects warnings while it lives.
using WarningLog = WarningLogOnly;

} // namespace GFXMeshTestSupport
