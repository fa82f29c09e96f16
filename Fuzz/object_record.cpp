// Loads the input as an object record into a pooled object with every attribute kind and
// controller the build has, saves it again and reloads the result: malformed records must
// fail cleanly.

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <cstdint>
#include <cstring>

using namespace Corvane::EngineCore;

namespace {

struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0;
    Buffer saved;
    bool useSaved = false;
};

Input input;

// Particle systems and trails of any name exist, so that their instance records are kept,
// saved and read again.
class AnyParticleSystem : public GFXParticleSystem {
public:
    static Resource* Create() { return CORVANE_NEW(AnyParticleSystem, MemoryCategory::Particles); }
    bool Load() override { return true; }
};

class AnyPolygonTrail : public GFXPolygonTrail {
public:
    static Resource* Create() { return CORVANE_NEW(AnyPolygonTrail, MemoryCategory::Trails); }
    bool Load() override { return true; }
};

bool TakeInput(void* /*context*/, const String& path, Buffer* destination, u32 /*offset*/, u32 /*length*/)
{
    // Only the record comes from the input; resources it names are simply not found.
    if (!(path == "record"))
        return false;
    if (input.useSaved)
        return destination->AddData(input.saved.GetLength(), input.saved.GetData());
    return destination->AddData(static_cast<u32>(input.size), input.data);
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Log::Enable(0);
    // Records are read inside a running engine: its resource and model factories answer lookups.
    Kernel::GetInstance()->Init(1);
    ResourceFactory::SetCreator(ResourceType::ParticleSystem, &AnyParticleSystem::Create);
    ResourceFactory::SetCreator(ResourceType::PolygonTrail, &AnyPolygonTrail::Create);
    static File::Services services;
    services.takeLoadedFile = &TakeInput;
    File::SetServices(&services);
}

void LoadOnce(ObjectFactory& factory)
{
    File file;
    if (!file.OpenForLoad("record", true))
        return;
    Object* object = factory.CreateObject(0, 0);
    if (object == nullptr)
        return;
    object->Load(file);
    file.Close();
    if (!input.useSaved) {
        // What was loaded must save and load again.
        File out;
        if (out.OpenForSave("/dev/null", true)) {
            object->Save(out);
            input.saved.RemoveFromStart(input.saved.GetLength());
            input.saved.AddData(out.GetLength(), out.GetData());
            out.Close();
        }
    }
    object->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    if (size == 0 || size > (1u << 20))
        return 0;
    ObjectFactory& factory = *Kernel::GetInstance()->GetObjectFactory();
    input.data = data;
    input.size = size;
    input.useSaved = false;
    LoadOnce(factory);
    input.useSaved = true;
    LoadOnce(factory);
    return 0;
}
