#include "EngineCore/HighLevel/Rendering/RendererHUDManager.h"

#include "EngineCore/HighLevel/HUD/HUDTree.h"

namespace Corvane::EngineCore {

RendererHUDManager::~RendererHUDManager() { Clear(); }

void RendererHUDManager::AddTree(HUDTree* tree)
{
    if (tree == nullptr)
        return;
    for (HUDTree* listed : trees)
        if (listed == tree)
            return;
    if (trees.Add(tree) != kInvalidIndex)
        tree->AddRef();
}

bool RendererHUDManager::IsScreenCovered() const { return false; }

bool RendererHUDManager::Render(bool flush)
{
    if (flush)
        Clear();
    return true;
}

void RendererHUDManager::Clear()
{
    for (HUDTree* tree : trees)
        tree->Release();
    trees.RemoveAll(false, true);
}

void RendererHUDManager::DrawComponent(HUDElement*, const Vector2&, const Vector2&, const f32*, f32, const f32*) {}

bool RendererHUDManager::RenderOffscreenOutputs() { return true; }

} // namespace Corvane::EngineCore
