// Loads the input as a scene file into a scene of a running engine, then writes the scene
// again: malformed files must fail cleanly, without a crash, a hang or a huge allocation.

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Corvane::EngineCore;

namespace {

const uint8_t* inputData = nullptr;
size_t inputSize = 0;

bool TakeInput(void* /*context*/, const String& path, Buffer* destination, u32 /*offset*/, u32 /*length*/)
{
    // Only the scene file comes from the input; the resources it names are simply not found.
    if (!path.EndsWith("Scenes/Fuzz.scn"))
        return false;
    return destination->AddData(static_cast<u32>(inputSize), inputData);
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Log::Enable(0);
    Kernel* kernel = Kernel::GetInstance();
    kernel->Init(1);
    // A data folder without a Scenes folder: the rewrite of old versions cannot land anywhere.
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = std::string(temporary != nullptr ? temporary : "/tmp") + "/corvane_fuzz_scene_absent/";
    kernel->SetDataFolder(String(folder.c_str()));
    static File::Services services;
    services.takeLoadedFile = &TakeInput;
    File::SetServices(&services);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    if (size == 0 || size > (1u << 20))
        return 0;
    inputData = data;
    inputSize = size;
    Scene scene;
    scene.SetName("Fuzz");
    if (scene.Load(false)) {
        File out;
        if (out.OpenForSave("/dev/null", true)) {
            scene.SaveContent(out);
            out.Close();
        }
    }
    return 0;
}
