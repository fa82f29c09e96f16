#include "EngineCore/LowLevel/Core/DynamicLibrary.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/System/System.h"

#include <dlfcn.h>

namespace Corvane::EngineCore {

namespace {

// Linux has no way to limit lookups to the main image: the program's handle with local,
// immediate binding is the closest meaning.
constexpr int kMainProgramMode = RTLD_NOW | RTLD_LOCAL;
// Every symbol a library needs is bound when it opens, and none of its own leaks into the
// lookups of the next library opened.
constexpr int kLibraryMode = RTLD_NOW | RTLD_LOCAL;

void LogLoaderError(const char* error)
{
    Log::Warning(LogCategory::None, error != nullptr ? error : "Unknown dynamic loader error");
}

} // namespace

DynamicLibrary::~DynamicLibrary()
{
    if (keepLoaded == 0)
    {
        Close();
    }
}

bool DynamicLibrary::Open(const String& path, u8 keep)
{
    Close();
    if (path.IsEmpty())
    {
        handle = dlopen(nullptr, kMainProgramMode);
    }
    else
    {
        String normalized(path);
        System::NormalizeFilePath(normalized);
        handle = dlopen(normalized.GetBuffer(), kLibraryMode);
    }
    if (handle == nullptr)
    {
        LogLoaderError(dlerror());
    }
    keepLoaded = keep;
    return handle != nullptr;
}

void* DynamicLibrary::GetSymbol(const String& name)
{
    if (handle == nullptr)
    {
        return nullptr;
    }
    dlerror(); // a null symbol is only an error when the loader says so
    void* symbol = dlsym(handle, name.GetBuffer());
    const char* error = dlerror();
    if (symbol == nullptr && error != nullptr)
    {
        LogLoaderError(error);
    }
    return symbol;
}

void DynamicLibrary::Close()
{
    if (handle != nullptr)
    {
        dlclose(handle);
        handle = nullptr;
    }
}

} // namespace Corvane::EngineCore
