#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class String;

// One handle on a library loaded at run time. A library opened with keepLoaded stays in the
// process when its holder is destroyed.
class DynamicLibrary
{
public:
    DynamicLibrary() = default;
    ~DynamicLibrary();

    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // An empty path opens the main program itself. The loader's error is logged on failure.
    bool Open(const String& path, u8 keepLoaded);
    // Loads the library from a copy of these bytes in a sealed in-memory file, so that what
    // was checked is what gets mapped, whatever later happens to the file it came from. The
    // copy stays open while the library is loaded: its /proc name is never reused for
    // another library, which the dynamic loader would take for this one.
    bool OpenCopy(const u8* bytes, u32 size, u8 keepLoaded);
    void* GetSymbol(const String& name);
    void Close();
    bool IsOpen() const { return handle != nullptr; }

private:
    void* handle = nullptr;
    u32 keepLoaded = 0;
    int copyDescriptor = -1;
};

} // namespace Corvane::EngineCore
