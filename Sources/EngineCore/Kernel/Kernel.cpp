/*
 * Builds the one kernel and keeps the state that other parts reach through it: the folder stack,
 * profile names, current objects and graphics registries. The constructor runs on the first
 * GetInstance call, which the static pointer below forces during static initialization. Buffers
 * and textures store their own registry index, so joining and leaving need no search. The game,
 * failed script and main render target are held by reference count, while the scene is a plain
 * pointer.
 */
#include "EngineCore/Kernel/Kernel.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/NativePluginExtractor.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Corvane::EngineCore {

namespace {
// Built before the program's entry, so that every part finds the kernel from the start.
[[maybe_unused]] Kernel* startUpInstance = Kernel::GetInstance();
} // namespace

// The thread that constructs the kernel is recorded as the main thread, so the first GetInstance
// call decides which one that is.
Kernel::Kernel() : mainThreadID(Thread::GetCurrentThreadID())
{
    PakFile::SetPluginStep(&NativePluginExtractor::Run);
}

// Runs at normal process exit, because the instance is a function-local static.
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

template <typename T>
void Kernel::JoinRegistry(Array<T*>& registry, T* item)
{
    // A registry that cannot grow leaves the item out; leaving then finds no slot.
    item->registrySlot = registry.Add(item);
}

// Fills the gap with the last item, so removal shifts nothing but changes the order. With four
// items, removing slot 1 moves the item in slot 3 to slot 1, updates its registrySlot, then drops
// slot 3.
template <typename T>
void Kernel::LeaveRegistry(Array<T*>& registry, T* item)
{
    const u32 slot = item->registrySlot;
    // The pointer comparison keeps a stale slot number from removing another item.
    if (slot >= registry.GetCount() || registry[slot] != item)
        return;
    const u32 last = registry.GetCount() - 1;
    if (slot != last) {
        registry[slot] = registry[last];
        registry[slot]->registrySlot = slot;
    }
    registry.RemoveAt(last);
    // Makes a second removal of the same item a no-op.
    item->registrySlot = kInvalidIndex;
}

void Kernel::AddVertexBuffer(GFXVertexBuffer* buffer)
{
    JoinRegistry(vertexBuffers, buffer);
}

void Kernel::AddIndexBuffer(GFXIndexBuffer* buffer)
{
    JoinRegistry(indexBuffers, buffer);
}

void Kernel::AddTexture(GFXTexture* texture)
{
    JoinRegistry(textures, texture);
}

void Kernel::RemoveTexture(GFXTexture* texture)
{
    LeaveRegistry(textures, texture);
}

void Kernel::RemoveVertexBuffer(GFXVertexBuffer* buffer)
{
    LeaveRegistry(vertexBuffers, buffer);
}

void Kernel::RemoveIndexBuffer(GFXIndexBuffer* buffer)
{
    LeaveRegistry(indexBuffers, buffer);
}

// Created on first use; returns null until the graphics device exists and is initialized, so
// callers must check.
Renderer* Kernel::GetRenderer()
{
    if (renderer == nullptr && gfxDevice != nullptr && gfxDevice->IsInitialized())
        renderer = CORVANE_NEW(Renderer, MemoryCategory::None, gfxDevice);
    return renderer;
}

void Kernel::SetDataFolder(const String& folder)
{
    dataFolder = folder;
    // "data" becomes "data/", while an empty folder stays empty rather than turning into the root
    // "/".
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

// The top of the stack, by reference: do not keep it across a pop.
String& Kernel::GetResourceFolder()
{
    return resourceFolders.IsEmpty() ? emptyFolder : resourceFolders[resourceFolders.GetCount() - 1];
}

void Kernel::SetCurrentScene(Scene* scene)
{
    // Before initialization the call is ignored, even for null.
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
