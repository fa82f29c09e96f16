// Feeds the input, as one size-prefixed section, to the section readers of the four scene
// managers (the first byte chooses the reader and, for sectors, the scene file version) and
// saves what was read: malformed sections must fail cleanly.

#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <cstdint>
#include <cstring>

using namespace Corvane::EngineCore;

namespace {

// The current input as a section: a four-byte length, then the body. It is global because
// TakeInput, a plain function pointer, has to reach it.
Buffer section;

// Answers file loads from memory. Just the name "section" is served, so a resource named by the
// input gets nothing from here.
bool TakeInput(void* /*context*/, const String& path, Buffer* destination, u32 /*offset*/, u32 /*length*/)
{
    if (!(path == "section"))
        return false;
    return destination->AddData(section.GetLength(), section.GetData());
}

// Starts the engine on the first call and returns the same scene on later ones, which is why each
// input must end by clearing the managers.
Scene* Setup()
{
    static Scene* scene = nullptr;
    if (scene != nullptr)
        return scene;
    Log::Enable(0);
    Kernel::GetInstance()->Init(1);
    // Static because File is handed its address, which must stay valid after this function
    // returns.
    static File::Services services;
    services.takeLoadedFile = &TakeInput;
    File::SetServices(&services);
    scene = CORVANE_NEW(Scene, MemoryCategory::None);
    return scene;
}

// Opens the section through TakeInput and runs the given reader between the begin and end calls,
// so each manager is read with the same framing.
template <typename Read>
void ReadSection(Read read)
{
    File file;
    if (!file.OpenForLoad("section", true))
        return;
    file.BeginReadSection();
    read(file);
    file.EndReadSection();
    file.Close();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Scene* scene = Setup();
    // The lower bound protects data[0] and keeps size - 1 from wrapping around.
    if (scene == nullptr || size < 1 || size > 0x100000)
        return 0;
    const u8 choice = data[0];
    const u32 length = static_cast<u32>(size - 1);
    // Drops the previous input's bytes, so that the length prefix lands at the start. An input of
    // 10 bytes gives a length of 9 and a section of 13 bytes.
    section.SetDataSize(0);
    section.AddData(4, &length);
    section.AddData(length, data + 1);
    switch (choice & 3) {
    case 0:
        ReadSection([&](File& file) { scene->GetNavigationManager()->Load(file); });
        break;
    case 1:
        // The low two bits chose this reader, and the upper six give a version from 0 to 63: a
        // first byte of 0x7D selects case 1 with version 31.
        ReadSection([&](File& file) { scene->GetSectorManager()->Load(file, static_cast<u8>(choice >> 2)); });
        break;
    case 2:
        ReadSection([&](File& file) { scene->GetSoundManager()->Load(file); });
        break;
    default:
        ReadSection([&](File& file) { scene->GetLightmapManager()->Load(file); });
        break;
    }
    // What was read must save without fault.
    File saved;
    if (saved.OpenForSave("/dev/null", true)) {
        // All four managers are saved, though one was loaded, so saving with nothing read is
        // covered too.
        scene->GetNavigationManager()->Save(saved);
        scene->GetSectorManager()->Save(saved);
        scene->GetSoundManager()->Save(saved);
        scene->GetLightmapManager()->Save(saved);
        saved.Close();
    }
    // The scene outlives this input; without clearing, a result would depend on the inputs before
    // it and a failure could not be reproduced from one input alone.
    scene->GetNavigationManager()->Clear();
    scene->GetSectorManager()->Clear();
    scene->GetSoundManager()->Clear();
    scene->GetLightmapManager()->Clear();
    return 0;
}
