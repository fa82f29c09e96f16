// Loads the input as an AI model file (".aim", every version the reader knows): malformed
// files must fail cleanly or yield a model whose tables are whole.

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <cstdint>

using namespace Corvane::EngineCore;

namespace {

const uint8_t* inputData = nullptr;
size_t inputSize = 0;

bool TakeInput(void* /*context*/, const String& path, Buffer* destination, u32 /*offset*/, u32 /*length*/)
{
    // Only the model file comes from the input; the scripts and templates it names are not found.
    if (!(path == "Resources/AIModels/Fuzz.aim"))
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
    Kernel::GetInstance()->Init(1);
    static File::Services services;
    services.takeLoadedFile = &TakeInput;
    File::SetServices(&services);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    inputData = data;
    inputSize = size;
    AIModel* model = static_cast<AIModel*>(AIModel::Create());
    if (model == nullptr)
        return 0;
    model->SetName(String("Fuzz"));
    if (model->Load()) {
        Array<Script*> scripts;
        model->CollectScripts(scripts);
        Array<ResourceRef> references;
        model->SearchReferencedResources(0x7FFFFFFF, references, false);
        model->Reload();
    }
    model->Release();
    return 0;
}
