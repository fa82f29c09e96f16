#include "EngineCore/LowLevel/Core/DynamicLibrary.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/System/System.h"

#include <cstdio>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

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

bool DynamicLibrary::OpenCopy(const u8* bytes, u32 size, u8 keep)
{
    Close();
    int descriptor = memfd_create("k7z-plugin", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (descriptor < 0)
    {
        LogLoaderError("Could not create an in-memory copy of a library");
        return false;
    }
    u32 written = 0;
    while (written < size)
    {
        ssize_t step = write(descriptor, bytes + written, size - written);
        if (step <= 0)
            break;
        written += static_cast<u32>(step);
    }
    const int seals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL;
    if (written != size || fcntl(descriptor, F_ADD_SEALS, seals) != 0)
    {
        close(descriptor);
        LogLoaderError("Could not seal the in-memory copy of a library");
        return false;
    }
    char path[32];
    std::snprintf(path, sizeof(path), "/proc/self/fd/%d", descriptor);
    handle = dlopen(path, kLibraryMode);
    if (handle == nullptr)
    {
        LogLoaderError(dlerror());
        close(descriptor);
        return false;
    }
    copyDescriptor = descriptor;
    keepLoaded = keep;
    return true;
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
    if (copyDescriptor < 0)
    {
        return;
    }
    // A library something else still holds keeps its copy, and with it its name.
    char path[32];
    std::snprintf(path, sizeof(path), "/proc/self/fd/%d", copyDescriptor);
    if (void* still = dlopen(path, RTLD_NOW | RTLD_NOLOAD))
    {
        dlclose(still);
        copyDescriptor = -1;
        return;
    }
    close(copyDescriptor);
    copyDescriptor = -1;
}

} // namespace Corvane::EngineCore
