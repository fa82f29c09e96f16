#pragma once

// A running engine whose file layer serves the fuzz input as one file: every other file the
// input names is simply not found.

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace EngineInput {

struct Input {
    const char* pathSuffix = nullptr;
    const uint8_t* data = nullptr;
    size_t size = 0;
};

inline Input& Current()
{
    static Input input;
    return input;
}

inline bool TakeInput(void* /*context*/, const Corvane::EngineCore::String& path, Corvane::EngineCore::Buffer* destination,
                      Corvane::EngineCore::u32 /*offset*/, Corvane::EngineCore::u32 /*length*/)
{
    const Input& input = Current();
    if (!path.EndsWith(input.pathSuffix))
        return false;
    return destination->AddData(static_cast<Corvane::EngineCore::u32>(input.size), input.data);
}

// Starts the engine once, with a data folder that does not exist (nothing the input names can be
// found or written there), and serves the file whose path ends with `pathSuffix`.
inline void Start(const char* pathSuffix, const char* absentFolderName)
{
    using namespace Corvane::EngineCore;
    static bool done = false;
    if (done)
        return;
    done = true;
    Current().pathSuffix = pathSuffix;
    Log::Enable(0);
    Kernel* kernel = Kernel::GetInstance();
    kernel->Init(1);
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = std::string(temporary != nullptr ? temporary : "/tmp") + "/" + absentFolderName + "/";
    kernel->SetDataFolder(String(folder.c_str()));
    static File::Services services;
    services.takeLoadedFile = &TakeInput;
    File::SetServices(&services);
}

// The input of this run; false when it is empty or too large to be a file the engine reads.
inline bool Serve(const uint8_t* data, size_t size)
{
    if (size == 0 || size > (1u << 20))
        return false;
    Current().data = data;
    Current().size = size;
    return true;
}

} // namespace EngineInput
