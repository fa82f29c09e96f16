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
    void* GetSymbol(const String& name);
    void Close();
    bool IsOpen() const { return handle != nullptr; }

private:
    void* handle = nullptr;
    u32 keepLoaded = 0;
};

} // namespace Corvane::EngineCore
