/*
 * Manages a texture that is drawn into: its colour texture, an optional depth texture and the
 * device object that binds the two. Loading and the setters change only the desired size; Resize
 * compares it with the size drawn at and rebuilds the buffers when the result differs. A rebuild
 * frees the old buffers, checks the device's limit, reserves game budget, then makes colour, depth
 * and the device object in turn. Failure up to the colour texture returns false, while later
 * failures only cost the depth texture and the device object.
 */
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Corvane::EngineCore {

namespace {

GFXTexture* NewTemporaryTexture()
{
    // Without a factory the result is null, so callers must check it; Resize tries again on its
    // next call when the colour texture is null.
    ResourceFactory* factory = Resource::GetFactory();
    return factory != nullptr ? static_cast<GFXTexture*>(factory->CreateTemporaryResource(ResourceType::Texture))
                              : nullptr;
}

void ReleaseTexture(GFXTexture*& texture)
{
    if (texture != nullptr)
        texture->Release();
    texture = nullptr;
}

GFXDevice* Device()
{
    const Kernel* kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetGFXDevice() : nullptr;
}

} // namespace

Resource* GFXRenderMap::Create()
{
    GFXRenderMap* map = CORVANE_NEW(GFXRenderMap, MemoryCategory::Textures);
    if (map == nullptr)
        Log::Error(LogCategory::None, "Not enough memory to allocate render map.");
    return map;
}

GFXRenderMap::GFXRenderMap() : Resource(ResourceType::RenderMap), texture(NewTemporaryTexture())
{
    flags |= kFlagCanBeSaved;
}

GFXRenderMap::~GFXRenderMap()
{
    // The device object goes before the two textures it was made from.
    DestroyRenderTargetObject();
    ReleaseTexture(texture);
    ReleaseTexture(depthTexture);
}

void GFXRenderMap::Release()
{
    ReleaseReference(this);
}

u32 GFXRenderMap::RoundDownToPowerOfTwo(u32 value)
{
    if (value == 0)
        return 1;
    u32 power = 1;
    // Comparing with value / 2 keeps the doubling from overflowing. For 300, power 128 is not
    // above 150 and becomes 256, which is above 150, so 256 is returned.
    while (power <= value / 2)
        power *= 2;
    return power;
}

void GFXRenderMap::DestroyRenderTargetObject()
{
    if (renderTargetObject == 0)
        return;
    if (GFXDevice* device = Device(); device != nullptr)
        device->DestroyRenderTargetObject(&renderTargetObject);
    // The handle is cleared even when there is no device left to destroy it, so it never passes
    // for a live object.
    renderTargetObject = 0;
}

bool GFXRenderMap::Admits(u32 width, u32 height, const GFXDevice* device)
{
    const u32 largest = device != nullptr ? device->GetCapabilities().iMaxTextureSize : 0;
    // A limit of 0 means no device or no known limit, and nothing is refused on that ground.
    if (largest == 0 || (width <= largest && height <= largest))
        return true;
    // Asked again every frame: told once for each size refused.
    if (refusedWidth != width || refusedHeight != height) {
        // The size is remembered before the log budget is asked, so a message the budget turns
        // down is not tried again until another size is refused.
        refusedWidth = width;
        refusedHeight = height;
        const char* text = name.GetBuffer();
        if (LogBudget::Game().Admit(u64(LogBudget::LongQuoteLength(text)) + 96))
            Log::WarningF(LogCategory::Rendering,
                          "Render map '%.*s%s' of %ux%u refused: past the device's largest texture size of %u",
                          LogBudget::LongQuoteLength(text), text, LogBudget::LongQuoteCut(text), width, height,
                          largest);
    }
    return false;
}

bool GFXRenderMap::Resize(u32 width, u32 height)
{
    const u32 roundedWidth = RoundDownToPowerOfTwo(width);
    const u32 roundedHeight = RoundDownToPowerOfTwo(height);
    // Only the drawn size is rounded, the cap is not. A 1000x600 surface rounds to 512x512; a
    // desired 256x256 then gives 256x256, and a desired 300x300 gives 300x300.
    const u32 w = roundedWidth < desiredWidth ? roundedWidth : desiredWidth;
    const u32 h = roundedHeight < desiredHeight ? roundedHeight : desiredHeight;
    // Only the colour texture's size is compared, so a map whose depth texture or device object
    // failed is not rebuilt until its size changes.
    if (texture != nullptr && texture->GetWidth() == w && texture->GetHeight() == h)
        return true;

    DestroyRenderTargetObject();
    // The old buffers go first: what they held is room for the new ones.
    ReleaseTexture(depthTexture);
    // A map refused before keeps its empty texture: asking again each frame makes nothing.
    if (texture == nullptr || texture->GetWidth() != 0 || texture->GetHeight() != 0) {
        ReleaseTexture(texture);
        texture = NewTemporaryTexture();
    }
    if (texture == nullptr)
        return false;
    GFXDevice* device = Device();
    const bool framebuffers = device != nullptr && device->GetCapabilities().bFramebufferObjects;
    if (!Admits(w, h, device))
        return false;
    // A game chooses the size (up to 65535 a side in its file, or a script's), and under a
    // software renderer a render target is resident memory: the colour and depth buffers, 4
    // bytes a pixel each, are taken from the game budget before the driver makes them. The
    // textures count what they hold once made (a texture without pixels counts whatever the
    // limit) and draw it from this.
    const GameBudgetReservation reservation(u64(w) * h * 4u * (framebuffers ? 2u : 1u), "Render map");
    // With framebuffers a 256x256 map asks for 256 * 256 * 4 * 2 = 524288 bytes, and for half of
    // that without them.
    if (!reservation)
        return false;
    if (!texture->CreateRGBA(static_cast<u16>(w), static_cast<u16>(h), 1, GFXTexture::kRenderTargetNoPixels, 0, 0,
                             nullptr, 0, 0))
        return false;
    Log::MessageF(LogCategory::Rendering, "Resized RenderMap '%s' : %dx%d (desired : %dx%d)", name.GetBuffer(),
                  static_cast<int>(w), static_cast<int>(h), static_cast<int>(desiredWidth),
                  static_cast<int>(desiredHeight));

    if (!framebuffers)
        return true;
    depthTexture = NewTemporaryTexture();
    // A device without depth textures gets a renderbuffer, which can be drawn into but not
    // sampled.
    const u8 depthKind =
        device->GetCapabilities().bDepthTexture ? GFXTexture::kRenderTargetNoPixels : GFXTexture::kDepthRenderbuffer;
    if (depthTexture == nullptr ||
        !depthTexture->CreateDepth24(static_cast<u16>(w), static_cast<u16>(h), 1, depthKind, 0, 0, 0)) {
        ReleaseTexture(depthTexture);
        Log::Warning(LogCategory::Rendering, "Could not create RenderMap depth texture");
        return true;
    }
    // From here on a failure still returns true, because the colour texture is usable by itself.
    // The depth texture is dropped since nothing would bind it.
    if (!device->CreateRenderTargetObject(texture, depthTexture, 0, &renderTargetObject)) {
        renderTargetObject = 0;
        ReleaseTexture(depthTexture);
        Log::Warning(LogCategory::Rendering, "Could not create RenderMap RTT object");
    }
    return true;
}

bool GFXRenderMap::CreateRenderTargetObjects()
{
    return Resize(desiredWidth, desiredHeight);
}

bool GFXRenderMap::Load()
{
    File file;
    u8 version = 0;
    if (!OpenForLoad(file, version, kNewestVersion))
        return false;
    u32 newFlags = 0;
    u16 newWidth = 0, newHeight = 0;
    const bool read = file.ReadUInt32(newFlags) && file.ReadUInt16(newWidth) && file.ReadUInt16(newHeight);
    file.Close();
    if (!read) {
        // A short body leaves the map as it was rather than half read.
        Log::WarningF(LogCategory::LoadSave, "Render map '%s' is truncated", name.GetBuffer());
        return false;
    }
    // Existing textures are not touched here; the new size takes effect at the next Resize.
    mapFlags = newFlags;
    desiredWidth = newWidth;
    desiredHeight = newHeight;
    SetModified(false, false);
    return true;
}

bool GFXRenderMap::Reload()
{
    return Load() && OnReloaded();
}

bool GFXRenderMap::Save(const String& path)
{
    const bool toExplicitPath = !path.IsEmpty();
    OnSaveStart(toExplicitPath);
    File file;
    if (!OpenForSave(file, kNewestVersion, path)) {
        // OnSaveStart has already run, so its matching end call is needed on this path too.
        OnSaveEnd(toExplicitPath, false);
        return false;
    }
    bool written = file.WriteUInt32(mapFlags) && file.WriteUInt16(desiredWidth) && file.WriteUInt16(desiredHeight);
    // Close stands first so that the file is closed even after a failed write, and a failed close
    // fails the save.
    written = file.Close() && written;
    // OnSaveEnd is the left operand so that it runs, and learns the outcome, when the write
    // failed.
    return OnSaveEnd(toExplicitPath, written) && written;
}

} // namespace Corvane::EngineCore
