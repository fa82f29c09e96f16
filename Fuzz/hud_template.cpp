// HUD template files as the engine reads them, then instantiated into a tree with their command
// lines translated: twice under one prefix, once under another, then the first destroyed, and a
// few frames run; last, the first element's description is removed with all below it. Every
// malformed file must fail cleanly and every instance leave a valid tree.

#include "EngineInput.h"

#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Memory.h"

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EngineInput::Start(".hud", "corvane_fuzz_hud_absent");
    if (!EngineInput::Serve(data, size))
        return 0;
    Kernel* kernel = Kernel::GetInstance();
    auto* hudTemplate =
        static_cast<HUDTemplate*>(kernel->GetResourceFactory()->CreateTemporaryResource(ResourceType::HUDTemplate));
    if (hudTemplate == nullptr)
        return 0;
    hudTemplate->SetName(String("Fuzz"));
    if (hudTemplate->Load()) {
        HUDTree* tree = CORVANE_NEW(HUDTree, MemoryCategory::HUD);
        tree->SetRunToEndStepLimit(8);
        HUDTree::NewTemplateInstance(tree, hudTemplate, "A");
        HUDTree::NewTemplateInstance(tree, hudTemplate, "A");
        HUDTree::NewTemplateInstance(tree, hudTemplate, "AB");
        for (int frame = 0; frame < 3; ++frame)
            tree->Update(0.02f);
        HUDTree::DestroyTemplateInstance(tree, "A");
        tree->Update(0.02f);
        HUDTree::DestroyTemplateInstance(tree, "AB");
        tree->Release();
        if (hudTemplate->GetElementCount() > 0)
            hudTemplate->RemoveElementDesc(String(hudTemplate->GetElementNameAt(0)));
    }
    hudTemplate->Release();
    return 0;
}
