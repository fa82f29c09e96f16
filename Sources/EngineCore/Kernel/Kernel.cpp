#include "EngineCore/Kernel/Kernel.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/NativePluginExtractor.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

namespace Corvane::EngineCore {

namespace {
// Built before the program's entry, so that every part finds the kernel from the start.
[[maybe_unused]] Kernel* startUpInstance = Kernel::GetInstance();
} // namespace

Kernel::Kernel() : mainThreadID(Thread::GetCurrentThreadID())
{
    PakFile::SetPluginStep(&NativePluginExtractor::Run);
}

Kernel::~Kernel()
{
    Shutdown();
    clientFunctions.RemoveAll(true);
    clientOptions.RemoveAll(true);
    vertexBuffers.RemoveAll(true, true);
    indexBuffers.RemoveAll(true, true);
    textures.RemoveAll(true, true);
    ClearFolders();
}

Kernel* Kernel::GetInstance()
{
    static Kernel instance;
    return &instance;
}

Renderer* Kernel::GetRenderer()
{
    if (renderer == nullptr && gfxDevice != nullptr && gfxDevice->IsInitialized())
        renderer = CORVANE_NEW(Renderer, MemoryCategory::None, gfxDevice);
    return renderer;
}

void Kernel::SetDataFolder(const String& folder)
{
    dataFolder = folder;
    if (!dataFolder.IsEmpty() && !dataFolder.EndsWith("/") && !dataFolder.EndsWith("\\"))
        dataFolder.Append("/");
}

String& Kernel::GetDataProfileName()
{
    return overrideDataProfileName.GetLength() > 1 ? overrideDataProfileName : currentDataProfileName;
}

void Kernel::PushResourceFolder(const String& folder) { resourceFolders.Add(folder); }

void Kernel::PopResourceFolder()
{
    if (!resourceFolders.IsEmpty())
        resourceFolders.RemoveAt(resourceFolders.GetCount() - 1);
}

String& Kernel::GetResourceFolder()
{
    return resourceFolders.IsEmpty() ? emptyFolder : resourceFolders[resourceFolders.GetCount() - 1];
}

void Kernel::SetCurrentScene(Scene* scene)
{
    if (initialized)
        currentScene = scene;
}

void Kernel::SetCurrentGame(Game* game)
{
    if (game == currentGame)
        return;
    if (currentGame != nullptr)
        currentGame->Release();
    currentGame = game;
    if (game != nullptr)
        game->AddRef();
}

void Kernel::SetLastFailedScript(RefCounter* script)
{
    // The new reference is taken first: setting the stored script again must not free it.
    if (script != nullptr)
        script->AddRef();
    if (lastFailedScript != nullptr)
        lastFailedScript->Release();
    lastFailedScript = script;
}

void Kernel::SetMainRenderTarget(GFXRenderTarget* target)
{
    if (target == mainRenderTarget)
        return;
    if (target != nullptr)
        target->AddRef();
    if (mainRenderTarget != nullptr)
        mainRenderTarget->Release();
    mainRenderTarget = target;
}

void Kernel::CallLongOperationHook()
{
    if (longOperationHook != nullptr)
        longOperationHook();
}

} // namespace Corvane::EngineCore
