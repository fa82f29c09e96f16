/*
 * Owns the surface a scene is drawn to: a window context and, when offscreen rendering is on, a
 * pair of framebuffers plus the smaller buffers used by post effects. EnableOffscreenRendering
 * picks the size and makes the pair, the other buffers are made on request by their Create
 * methods, and ResetOffscreen tears them down when the size changes. A nonzero framebuffer handle
 * means the buffer is already made, so handles and textures must be cleared together. Buffer
 * textures reserve game budget before the driver allocates them. The last part copies the bound
 * framebuffer into textures and reads pixels back to memory.
 */
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESConstants.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2SharedFunctions.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Corvane::EngineCore {

namespace {

template <typename T>
void ReleaseAndNull(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

template <typename T>
void Replace(T*& slot, T* value)
{
    if (slot == value)
        return;
    // The new object gains its reference before the old one loses its own, in case the old one was
    // all that kept the new one alive.
    if (value != nullptr)
        value->AddRef();
    ReleaseAndNull(slot);
    slot = value;
}

GFXTexture* NewTexture()
{
    ResourceFactory* factory = Resource::GetFactory();
    return factory != nullptr ? static_cast<GFXTexture*>(factory->CreateTemporaryResource(ResourceType::Texture))
                              : nullptr;
}

// v & (v - 1) clears the lowest set bit: 64 & 63 is 0, while 96 & 95 leaves 64. Zero would pass
// that test, so it is excluded first.
bool IsPowerOfTwo(u32 v) { return v != 0 && (v & (v - 1)) == 0; }

bool IsDepthFormat(u32 format) { return format >= 14 && format <= 17; }

// Texture formats copied with their alpha channel; the others take RGB, and format 0 nothing.
bool CopiesAlpha(u32 format)
{
    switch (format) {
    case 3: case 5: case 7: case 9: case 12: case 13: case 20: case 21: case 26: case 27: case 28: case 30: case 31:
    case 33: case 36: case 37:
        return true;
    default:
        return false;
    }
}

bool IsDrawingDriver(u8 driver)
{
    return driver == GFXDeviceContext::kDriverGLES || driver == GFXDeviceContext::kDriverGLES2;
}

} // namespace

GFXRenderTarget::GFXRenderTarget() = default;

GFXRenderTarget::~GFXRenderTarget()
{
    ResetOffscreen(false);
    // A target whose device cannot render offscreen still frees what it made.
    DestroyBuffers();
    // The context goes last, because freeing the buffers looks up the device through it.
    SetContext(nullptr);
}

void GFXRenderTarget::SetContext(GFXDeviceContext* value)
{
    if (context == value)
        return;
    // The target owns its context: replacing it frees the earlier one, so a context handed in must
    // not be freed by its giver.
    if (context != nullptr)
        Memory::Free(context, true);
    context = value;
}

GFXDevice* GFXRenderTarget::GetDevice() const
{
    // The context's own device wins over the kernel's. Either may be absent, so callers must
    // expect null.
    if (context != nullptr && context->pDevice != nullptr)
        return context->pDevice;
    const Kernel* kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetGFXDevice() : nullptr;
}

u32 GFXRenderTarget::GetWindowWidth() const { return context != nullptr ? context->iWidth : 0; }

u32 GFXRenderTarget::GetWindowHeight() const { return context != nullptr ? context->iHeight : 0; }

// The size actually drawn to, read from the colour texture when offscreen. GetBufferWidth instead
// gives the size that new buffers are to be made at, which is known before a texture exists.
u32 GFXRenderTarget::GetSurfaceWidth() const
{
    if (offscreenActive && colorBuffers[0] != nullptr)
        return colorBuffers[0]->GetWidth();
    return GetWindowWidth();
}

u32 GFXRenderTarget::GetSurfaceHeight() const
{
    if (offscreenActive && colorBuffers[0] != nullptr)
        return colorBuffers[0]->GetHeight();
    return GetWindowHeight();
}

u32 GFXRenderTarget::GetBufferWidth() const { return offscreenActive ? offscreenBufferWidth : GetWindowWidth(); }

u32 GFXRenderTarget::GetBufferHeight() const { return offscreenActive ? offscreenBufferHeight : GetWindowHeight(); }

bool GFXRenderTarget::SetWindowSize(u16 width, u16 height)
{
    // False also means that the size did not change, so it is not an error by itself.
    if (context == nullptr || (context->iWidth == width && context->iHeight == height))
        return false;
    context->iWidth = width;
    context->iHeight = height;
    // The first call tears down what was made for the old size; the second marks the supported
    // effects again and remakes the offscreen pair if it was in use.
    ResetOffscreen(false);
    ResetOffscreen(true);
    return true;
}

// Offscreen rendering --------------------------------------------------------------------------

bool GFXRenderTarget::IsOffscreenRenderingSupported() const
{
    if (context == nullptr)
        return false;
    const GFXDevice* device = GetDevice();
    if (device == nullptr)
        return false;
    const GFXDevice::Capabilities& caps = device->GetCapabilities();
    // Buffers take the window's or the requested size, which need not be a power of two, so one of
    // the two texture abilities for such sizes is required.
    return caps.bOffscreenRendering && (caps.bRectangleTextures || caps.bNPOT) && caps.bFramebufferObjects;
}

// The framebuffer goes before the textures attached to it, and the slot ends up empty, so calling
// this on an unused slot changes nothing.
void GFXRenderTarget::DestroyBackingBuffer(u32 i)
{
    if (GFXDevice* device = GetDevice(); device != nullptr)
        device->DestroyRenderTargetObject(&backingFramebuffers[i]);
    backingFramebuffers[i] = 0;
    ReleaseAndNull(backingColor[i]);
    ReleaseAndNull(backingDepth[i]);
}

void GFXRenderTarget::DestroyBuffers()
{
    GFXDevice* device = GetDevice();
    auto destroyObject = [device](u64& framebuffer) {
        if (device != nullptr)
            device->DestroyRenderTargetObject(&framebuffer);
        // Cleared even without a device: a leftover handle would make the Create methods believe
        // that the buffer still exists.
        framebuffer = 0;
    };
    // Handles made by CreateOffscreenFBO are destroyed by DestroyOffscreenFBO, those from
    // CreateRenderTargetObject by DestroyRenderTargetObject. The two kinds must not be mixed. All
    // framebuffers go before the textures below.
    for (u64& framebuffer : offscreenFramebuffers) {
        if (device != nullptr)
            device->DestroyOffscreenFBO(&framebuffer);
        framebuffer = 0;
    }
    if (device != nullptr)
        device->DestroyOffscreenFBO(&ambientOcclusionFramebuffer);
    ambientOcclusionFramebuffer = 0;
    destroyObject(halfFramebuffer);
    destroyObject(quarterFramebuffer);
    destroyObject(fullFramebuffer);
    for (u64& framebuffer : blurFramebuffers)
        destroyObject(framebuffer);
    for (u32 i = 0; i < kMaxBackingBuffers; ++i)
        DestroyBackingBuffer(i);

    for (GFXTexture*& texture : colorBuffers)
        ReleaseAndNull(texture);
    for (GFXTexture*& texture : depthBuffers)
        ReleaseAndNull(texture);
    ReleaseAndNull(auxiliaryTexture);
    ReleaseAndNull(halfColor);
    ReleaseAndNull(halfDepth);
    ReleaseAndNull(quarterColor);
    ReleaseAndNull(quarterDepth);
    ReleaseAndNull(fullColor);
    ReleaseAndNull(fullDepth);
    for (GFXTexture*& texture : blurColor)
        ReleaseAndNull(texture);
    for (GFXTexture*& texture : blurDepth)
        ReleaseAndNull(texture);
    // These were handed in through the setters rather than made here. They are dropped as well, so
    // after a reset that reaches this point they must be set again.
    ReleaseAndNull(distortionMapTexture);
    ReleaseAndNull(vertexBufferTexture);
    ReleaseAndNull(distortionMesh);
    ReleaseAndNull(colorGradingTextures[0]);
    ReleaseAndNull(colorGradingTextures[1]);
    backingCreated = nextBacking = currentBacking = 0;
}

bool GFXRenderTarget::ResetOffscreen(bool setUp)
{
    // Effects that blend with earlier frames must not use images from before the reset, and cached
    // copies of the surface are out of date.
    stateFlags |= kStateMotionBlurHistoryInvalid | kStateBloomHistoryInvalid | kStateVelocityBlurHistoryInvalid;
    stateFlags &= ~(kStateColorCopied | kStateDepthCopied | kStateBit4);
    // Support is withdrawn first, so an early return below leaves these effects unavailable.
    // Colour levels and colour saturation keep their state, as they do not depend on this setup.
    for (u32 effect = 0; effect < kPostEffectCount; ++effect)
        if (effect != kPostEffectColorLevels && effect != kPostEffectColorSaturation)
            supported[effect] = 0;
    if (!IsOffscreenRenderingSupported())
        return false;
    DestroyBuffers();
    if (GetWindowWidth() < kMinimumWindowSize || GetWindowHeight() < kMinimumWindowSize)
        return false;
    if (setUp) {
        const GFXDevice::Capabilities& caps = GetDevice()->GetCapabilities();
        // These effects need no more than the offscreen support checked above; the depth-based
        // ones that follow also depend on the device's depth capabilities.
        for (u32 effect : {0u, 3u, 4u, 7u, 9u, 10u, 11u, 12u, 13u, 14u, 15u, 16u, 17u})
            supported[effect] = 1;
        const bool depthEffects = caps.bDepthTexture && caps.bDepthEffects;
        supported[kPostEffectDepthBlur] = supported[kPostEffectDepthOutline] = depthEffects ? 1 : 0;
        supported[kPostEffectAmbientOcclusion] = depthEffects && caps.bAmbientOcclusion ? 1 : 0;
        // Offscreen rendering survives a reset only if it is still allowed and both framebuffers
        // of the pair can be remade; otherwise drawing falls back to the window.
        if (offscreenActive) {
            if (offscreenAllowed) {
                offscreenActive = CreateOffscreenFramebuffer(0) && CreateOffscreenFramebuffer(1) ? 1 : 0;
            } else {
                offscreenActive = 0;
            }
        }
    }
    return true;
}

bool GFXRenderTarget::EnableOffscreenRendering(bool on)
{
    // Asking for offscreen rendering on a device that lacks it is treated as turning it off; the
    // return value tells the caller which state resulted.
    const u8 allowed = on && IsOffscreenRenderingSupported() ? 1 : 0;
    offscreenAllowed = allowed;
    // Nothing is recomputed when the state stays the same, so through this method a new requested
    // size or sample count takes effect only after switching off and on again.
    if (offscreenActive == allowed)
        return offscreenActive != 0;
    // Set before any buffer is made, because GetBufferWidth, GetBufferHeight and the sample count
    // in CreateOffscreenFramebuffer depend on it.
    offscreenActive = allowed;
    GFXDevice* device = GetDevice();
    const u32 maxSize = device != nullptr ? device->GetCapabilities().iMaxTextureSize : 0;
    const u32 maxSamples = device != nullptr ? device->GetCapabilities().iMaxSamples : 0;
    // A request of 0 means the window's size; others are capped by the device. With a limit of
    // 4096, a requested 8192 becomes 4096 and 1280 stays 1280.
    u32 width = requestedWidth != 0 ? (requestedWidth < maxSize ? requestedWidth : maxSize) : GetWindowWidth();
    u32 height = requestedHeight != 0 ? (requestedHeight < maxSize ? requestedHeight : maxSize) : GetWindowHeight();
    effectiveSamples = static_cast<u8>(requestedSamples < maxSamples ? requestedSamples : maxSamples);
    const i16 rotation = device != nullptr ? device->GetViewportRotation() : 0;
    // A quarter turn of the viewport swaps the sides: 1280x720 becomes 720x1280.
    if (rotation == 90 || rotation == -90) {
        const u32 swapped = width;
        width = height;
        height = swapped;
    }
    offscreenBufferWidth = static_cast<u16>(width);
    offscreenBufferHeight = static_cast<u16>(height);
    if (offscreenActive)
        Log::MessageF(LogCategory::Rendering, "Enabled offscreen rendering : %dx%d (%d)", static_cast<int>(width),
                      static_cast<int>(height), effectiveSamples == 0 ? 1 : static_cast<int>(effectiveSamples));
    // Textures left from drawing to the window, such as a colour copy, have the window's size and
    // could not serve for another, so they are thrown away first. When the sizes match they are
    // kept and reused.
    if (width != GetWindowWidth() || height != GetWindowHeight()) {
        ResetOffscreen(false);
        ResetOffscreen(true);
    }
    // If the reset above already made the pair, both calls return true at once; if it failed
    // there, offscreenActive is 0 and nothing is tried a second time.
    if (offscreenActive) {
        // The second is not tried once the first failed: a refused budget is told once.
        const bool made = CreateOffscreenFramebuffer(0) && CreateOffscreenFramebuffer(1);
        offscreenActive = made ? 1 : 0;
    }
    return offscreenActive != 0;
}

// Buffers ------------------------------------------------------------------------------------

namespace {

// The bytes a render target's buffer holds in the driver: under a software renderer a framebuffer
// is resident memory, and a game chooses its size (the offscreen options, up to the device's
// largest texture). The texture counts what it holds once it is made, whatever the limit (a
// texture without pixels is the engine's own); these are taken first, so that the buffer is
// refused before the driver allocates it and its count draws from them.
u64 BufferBytes(u32 width, u32 height, u32 samples)
{
    // Widened before multiplying so that large sizes cannot wrap. A 1920x1080 buffer counts
    // 8294400 bytes, and 33177600 with 4 samples; sample counts 0 and 1 are the same.
    return u64(width) * height * 4u * (samples > 1 ? samples : 1);
}

} // namespace

GFXTexture* GFXRenderTarget::NewColorTexture(u32 width, u32 height, bool matchSurface)
{
    // The reservation is held until this method returns, so it covers the whole creation of the
    // texture.
    const GameBudgetReservation reservation(BufferBytes(width, height, 1), "Render target buffer");
    if (!reservation)
        return nullptr;
    GFXTexture* texture = NewTexture();
    if (texture == nullptr)
        return nullptr;
    const GFXDevice* device = GetDevice();
    const u8* bits = device != nullptr ? device->GetCapabilities().aSurfaceBits : nullptr;
    // Only a buffer meant to match the window follows its depth: channels of 5, 6 and 5 bits add
    // up to 16 and choose RGB565. Otherwise RGBA is used.
    const bool sixteenBits = matchSurface && bits != nullptr && bits[0] + bits[1] + bits[2] == 16;
    const u16 w = static_cast<u16>(width), h = static_cast<u16>(height);
    const bool created =
        sixteenBits ? texture->CreateRGB565(w, h, 1, GFXTexture::kRenderTargetNoPixels, 0, 0, nullptr, 0, 0)
                    : texture->CreateRGBA(w, h, 1, GFXTexture::kRenderTargetNoPixels, 0, 0, nullptr, 0, 0);
    if (!created)
        ReleaseAndNull(texture);
    return texture;
}

GFXTexture* GFXRenderTarget::NewDepthTexture(u32 width, u32 height, bool textureWhenPossible, u32 samples)
{
    const GameBudgetReservation reservation(BufferBytes(width, height, samples), "Render target buffer");
    if (!reservation)
        return nullptr;
    GFXTexture* texture = NewTexture();
    if (texture == nullptr)
        return nullptr;
    const GFXDevice* device = GetDevice();
    const bool depthTextures = device != nullptr && device->GetCapabilities().bDepthTexture;
    // A depth buffer that can be sampled needs a device with depth textures and fewer than 2
    // samples. In other cases a renderbuffer is made, which serves depth testing but cannot be
    // read as a texture.
    const u8 kind = textureWhenPossible && samples < 2 && depthTextures ? GFXTexture::kRenderTargetNoPixels
                                                                        : GFXTexture::kDepthRenderbuffer;
    if (!texture->CreateDepth24(static_cast<u16>(width), static_cast<u16>(height), 1, kind, 0, 0, samples))
        ReleaseAndNull(texture);
    return texture;
}

void GFXRenderTarget::ClearFramebuffer(u64 framebuffer)
{
    // New framebuffer storage has undefined contents in OpenGL, so the Create methods for
    // offscreen framebuffers clear theirs before first use.
    GFXDevice* device = GetDevice();
    if (device == nullptr || !device->BeginOffscreen(framebuffer))
        return;
    device->Clear(true, true, true, false, device->GetInputs().iClearColor, true, true, true, true);
    device->EndOffscreen(0);
}

bool GFXRenderTarget::CreateOffscreenFramebuffer(u32 index)
{
    if (index >= 2)
        return false;
    if (offscreenFramebuffers[index] != 0)
        return true;
    GFXDevice* device = GetDevice();
    if (device == nullptr)
        return false;
    const u32 width = GetBufferWidth(), height = GetBufferHeight();
    // A texture already in the slot is kept, for instance one made by GetColorCopyTexture while
    // drawing to the window. It must therefore have the current buffer size.
    if (colorBuffers[index] == nullptr)
        colorBuffers[index] = NewColorTexture(width, height, true);
    // Not tried once the colour buffer was refused: the refusal is told once.
    if (colorBuffers[index] != nullptr && depthBuffers[index] == nullptr)
        depthBuffers[index] = NewDepthTexture(width, height, true, offscreenActive ? effectiveSamples : 0);
    // On failure the textures made so far stay in their slots, so a later call tries only what is
    // lacking and DestroyBuffers still frees them.
    if (colorBuffers[index] == nullptr || depthBuffers[index] == nullptr ||
        !device->CreateOffscreenFBO(colorBuffers[index], depthBuffers[index], nullptr, &offscreenFramebuffers[index]))
        return false;
    ClearFramebuffer(offscreenFramebuffers[index]);
    return true;
}

bool GFXRenderTarget::CreateAmbientOcclusionFramebuffer()
{
    if (ambientOcclusionFramebuffer != 0)
        return true;
    GFXDevice* device = GetDevice();
    // This framebuffer shares the colour and depth textures of the first offscreen one and adds a
    // second colour texture, so the first must exist before it.
    if (device == nullptr || !CreateOffscreenFramebuffer(0))
        return false;
    if (auxiliaryTexture == nullptr)
        auxiliaryTexture = NewColorTexture(GetBufferWidth(), GetBufferHeight(), false);
    if (auxiliaryTexture == nullptr ||
        !device->CreateOffscreenFBO(colorBuffers[0], depthBuffers[0], auxiliaryTexture, &ambientOcclusionFramebuffer))
        return false;
    ClearFramebuffer(ambientOcclusionFramebuffer);
    return true;
}

bool GFXRenderTarget::MakeRenderTargetObject(u32 width, u32 height, GFXTexture*& color, GFXTexture*& depth,
                                             u64& framebuffer)
{
    // Shared by the half, quarter and full-size effect buffers. It may be called before each use:
    // a finished buffer returns at once, and after a failure only the missing pieces are made.
    if (framebuffer != 0)
        return true;
    GFXDevice* device = GetDevice();
    // Callers pass halved or quartered sizes, which can reach 0: a width of 3 >> 2 is 0.
    if (device == nullptr || width == 0 || height == 0)
        return false;
    if (color == nullptr)
        color = NewColorTexture(width, height, false);
    if (color != nullptr && depth == nullptr)
        depth = NewDepthTexture(width, height, false, 0);
    return color != nullptr && depth != nullptr && device->CreateRenderTargetObject(color, depth, 0, &framebuffer);
}

bool GFXRenderTarget::CreateHalfBuffer()
{
    return MakeRenderTargetObject(GetBufferWidth() >> 1, GetBufferHeight() >> 1, halfColor, halfDepth,
                                  halfFramebuffer);
}

bool GFXRenderTarget::CreateQuarterBuffer()
{
    // The quarter buffer is made only once the blur set exists; if that fails, no memory is spent
    // here.
    if (!CreateBlurSet())
        return false;
    return MakeRenderTargetObject(GetBufferWidth() >> 2, GetBufferHeight() >> 2, quarterColor, quarterDepth,
                                  quarterFramebuffer);
}

bool GFXRenderTarget::CreateFullEffectBuffer()
{
    return MakeRenderTargetObject(GetBufferWidth(), GetBufferHeight(), fullColor, fullDepth, fullFramebuffer);
}

bool GFXRenderTarget::CreateBlurSet()
{
    // One live framebuffer is enough to count the set as made, matching the test at the end. A
    // single entry may therefore still be 0 even when this returns true.
    for (u64 framebuffer : blurFramebuffers)
        if (framebuffer != 0)
            return true;
    GFXDevice* device = GetDevice();
    if (device == nullptr)
        return false;
    const u32 width = GetBufferWidth(), height = GetBufferHeight();
    // A 1280x720 buffer gives levels of 640x360, 320x180 and 80x45; the last step divides by four,
    // not two.
    const u32 widths[3] = {width >> 1, width >> 2, width >> 4};
    const u32 heights[3] = {height >> 1, height >> 2, height >> 4};
    bool made = true;
    for (u32 level = 0; level < 3 && made; ++level) {
        if (widths[level] == 0 || heights[level] == 0) {
            made = false;
            break;
        }
        // Each level has two colour textures, so that a blur can read one and write the other, and
        // one depth buffer for both. Level 1 uses colour slots 2 and 3 with depth slot 1.
        for (u32 k = 0; k < 2; ++k) {
            GFXTexture*& color = blurColor[level * 2 + k];
            if (color == nullptr)
                color = NewColorTexture(widths[level], heights[level], false);
            made = made && color != nullptr;
        }
        if (blurDepth[level] == nullptr)
            blurDepth[level] = NewDepthTexture(widths[level], heights[level], false, 0);
        made = made && blurDepth[level] != nullptr;
    }
    bool anyFramebuffer = false;
    // The creation call stands to the left of || so that it runs for each texture, even after an
    // earlier one succeeded.
    for (u32 i = 0; made && i < kBlurTextureCount; ++i)
        anyFramebuffer = device->CreateRenderTargetObject(blurColor[i], blurDepth[i / 2], 0, &blurFramebuffers[i]) ||
                         anyFramebuffer;
    if (made && anyFramebuffer) {
        Log::MessageF(LogCategory::Rendering, "Created blur textures : %dx%d, %dx%d, %dx%d", static_cast<int>(widths[0]),
                      static_cast<int>(heights[0]), static_cast<int>(widths[1]), static_cast<int>(heights[1]),
                      static_cast<int>(widths[2]), static_cast<int>(heights[2]));
        return true;
    }
    // Unlike MakeRenderTargetObject, a failed set is given back whole, so the next call starts
    // from nothing and no partly made level holds memory.
    for (u64& framebuffer : blurFramebuffers)
        device->DestroyRenderTargetObject(&framebuffer);
    for (GFXTexture*& texture : blurColor)
        ReleaseAndNull(texture);
    for (GFXTexture*& texture : blurDepth)
        ReleaseAndNull(texture);
    return false;
}

bool GFXRenderTarget::UpdateBackingRing()
{
    const u32 wanted = backingCount;
    // Surplus buffers are removed from the end, so the remaining ones keep their indices.
    while (backingCreated > wanted)
        DestroyBackingBuffer(--backingCreated);
    if (backingCreated < wanted) {
        GFXDevice* device = GetDevice();
        const u32 width = GetBufferWidth(), height = GetBufferHeight();
        for (u32 i = backingCreated; i < wanted; ++i) {
            backingColor[i] = NewColorTexture(width, height, false);
            // Depth is not tried once colour was refused, which avoids a second refusal from the
            // budget.
            backingDepth[i] = backingColor[i] != nullptr ? NewDepthTexture(width, height, false, 0) : nullptr;
            if (device == nullptr || backingDepth[i] == nullptr ||
                !device->CreateRenderTargetObject(backingColor[i], backingDepth[i], 0, &backingFramebuffers[i])) {
                // The whole ring goes, not just the new entries. backingCreated is raised only
                // after the loop, so it does not cover the buffers made in this round and all
                // slots are visited instead.
                for (u32 j = 0; j < kMaxBackingBuffers; ++j)
                    DestroyBackingBuffer(j);
                backingCreated = nextBacking = currentBacking = 0;
                return false;
            }
        }
        backingCreated = static_cast<u8>(wanted);
        Log::MessageF(LogCategory::Rendering, "Created %d offscreen backing textures", static_cast<int>(wanted));
    }
    // A shrunk ring can leave the indices past its end: going from 3 buffers to 2 makes the last
    // index 1, so an index of 2 is pulled back to 1.
    const u8 last = backingCreated > 0 ? static_cast<u8>(backingCreated - 1) : 0;
    nextBacking = nextBacking < last ? nextBacking : last;
    currentBacking = currentBacking < last ? currentBacking : last;
    return true;
}

void GFXRenderTarget::AdvanceBacking()
{
    if (!offscreenActive || !retainedBackingEffective || backingCreated < 2)
        return;
    // The buffer that was next becomes current, and next wraps around. With 3 buffers, a next of 2
    // makes current 2 and next 0. With fewer than two there is nothing to rotate.
    currentBacking = nextBacking;
    nextBacking = static_cast<u8>((nextBacking + 1) % backingCreated);
}

GFXTexture* GFXRenderTarget::GetBackingTexture() const
{
    if (!offscreenActive || !retainedBackingEffective || backingCreated == 0)
        return nullptr;
    return backingColor[currentBacking];
}

u64 GFXRenderTarget::GetQuarterFramebuffer()
{
    // The blur set is made on first use, so even a getter can allocate here; 0 means it could not
    // be made.
    return CreateBlurSet() ? blurFramebuffers[kBlurQuarterB] : 0;
}

GFXTexture* GFXRenderTarget::GetQuarterTexture()
{
    return CreateBlurSet() ? blurColor[kBlurQuarterB] : nullptr;
}

// Post-effect settings -----------------------------------------------------------------------

void GFXRenderTarget::EnablePostEffect(u32 effect, bool on)
{
    // An effect without support stays off without any message, and an index out of range is
    // ignored. Support comes from ResetOffscreen, so effects are to be enabled after it has run.
    if (effect < kPostEffectCount)
        enabled[effect] = supported[effect] && on ? 1 : 0;
}

void GFXRenderTarget::SetPostEffectsOverlayCallback(OverlayCallback function, void* userData)
{
    // Both pointers are kept as given, without ownership, so the user data must outlive its use by
    // the callback.
    overlayCallback = function;
    overlayUserData = userData;
}

// The target takes a reference of its own, so the caller keeps and later releases its own. Passing
// null just drops the held one.
void GFXRenderTarget::SetDistortionMapTexture(GFXTexture* texture) { Replace(distortionMapTexture, texture); }

void GFXRenderTarget::SetVertexBufferTexture(GFXTexture* texture) { Replace(vertexBufferTexture, texture); }

void GFXRenderTarget::SetDistortionMesh(GFXMesh* mesh) { Replace(distortionMesh, mesh); }

void GFXRenderTarget::SetColorGradingTextures(GFXTexture* first, GFXTexture* second)
{
    Replace(colorGradingTextures[0], first);
    Replace(colorGradingTextures[1], second);
}

// Copies and read-back ------------------------------------------------------------------------

GFXTexture* GFXRenderTarget::GetColorCopyTexture(bool force)
{
    if (offscreenActive) {
        // Offscreen, the copy goes into the buffer of the pair that is not being drawn to:
        // pingPong 0 picks buffer 1, any other value buffer 0. It is made anew on each call,
        // whatever force says.
        GFXTexture* other = colorBuffers[pingPong == 0 ? 1 : 0];
        return CopyToTexture(other) ? other : nullptr;
    }
    if (colorBuffers[0] == nullptr)
        colorBuffers[0] = NewColorTexture(GetBufferWidth(), GetBufferHeight(), true);
    if (colorBuffers[0] == nullptr)
        return nullptr;
    // When drawing to the window, the copy is kept and shared by later callers until the flag is
    // cleared, as ResetOffscreen does. force renews it earlier.
    if (force || (stateFlags & kStateColorCopied) == 0) {
        if (!CopyToTexture(colorBuffers[0]))
            return nullptr;
        stateFlags |= kStateColorCopied;
    }
    return colorBuffers[0];
}

GFXTexture* GFXRenderTarget::GetDepthCopyTexture(bool force)
{
    if (offscreenActive) {
        GFXTexture* other = depthBuffers[pingPong == 0 ? 1 : 0];
        return CopyToTexture(other) ? other : nullptr;
    }
    if (depthBuffers[0] == nullptr)
        depthBuffers[0] = NewDepthTexture(GetBufferWidth(), GetBufferHeight(), true, 0);
    if (depthBuffers[0] == nullptr)
        return nullptr;
    if (force || (stateFlags & kStateDepthCopied) == 0) {
        if (!CopyToTexture(depthBuffers[0]))
            return nullptr;
        stateFlags |= kStateDepthCopied;
    }
    return depthBuffers[0];
}

bool GFXRenderTarget::CopyToTexture(GFXTexture* texture)
{
    if (texture == nullptr || IsDepthFormat(texture->GetFormat()))
        return false;
    // The copy is made of direct GL calls, so it is turned down under any driver other than the
    // two GLES ones.
    if (!IsDrawingDriver(GFXDeviceContext::GetDriverType()))
        return false;
    return CopyFramebufferToTexture(texture);
}

bool GFXRenderTarget::CopyFramebufferToTexture(GFXTexture* texture)
{
    const GLESFunctions* gl = GLES2SharedFunctions::Current();
    if (gl == nullptr || context == nullptr)
        return false;
    // The size of what is bound: an offscreen attachment of the device, else the window.
    const GFXDevice* device = GetDevice();
    u32 targetWidth = GetWindowWidth(), targetHeight = GetWindowHeight();
    if (device != nullptr) {
        // A nested offscreen pass hides the outer one, so its colour or depth attachment is asked
        // first, then the outer colour attachment. The window's size remains when none is bound.
        const GFXDevice::Attachment* bound = device->pNestedOffscreenColor != nullptr   ? device->pNestedOffscreenColor
                                             : device->pNestedOffscreenDepth != nullptr ? device->pNestedOffscreenDepth
                                                                                        : device->pOffscreenColor;
        if (bound != nullptr)
            targetWidth = bound->iWidth, targetHeight = bound->iHeight;
    }
    // The caller's current context is remembered here and put back after the copy.
    GFXDeviceContext* previous = GFXDeviceContext::GetCurrent();
    GFXDeviceContext::MakeCurrent(context, 0);
    const u32 width = texture->GetWidth(), height = texture->GetHeight();
    const bool npot = device != nullptr && device->GetCapabilities().bNPOT;
    if ((IsPowerOfTwo(width) && IsPowerOfTwo(height)) || npot) {
        gl->ActiveTexture(GL_TEXTURE0);
        gl->BindTexture(GL_TEXTURE_2D, texture->GetDeviceHandle());
        // Equal sizes let the whole texture level be redefined from the framebuffer. Otherwise
        // only the overlap is copied, from the lower left corner and without scaling: a 1024x1024
        // texture on a 1280x720 target receives 1024x720 pixels.
        if (width == targetWidth && height == targetHeight) {
            const u32 format = texture->GetFormat();
            if (format != 0)
                gl->CopyTexImage2D(GL_TEXTURE_2D, 0, CopiesAlpha(format) ? GL_RGBA : GL_RGB, 0, 0,
                                   static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0);
        } else {
            gl->CopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0,
                                  static_cast<GLsizei>(width < targetWidth ? width : targetWidth),
                                  static_cast<GLsizei>(height < targetHeight ? height : targetHeight));
        }
    }
    GFXDeviceContext::MakeCurrent(previous, 0);
    return true;
}

bool GFXRenderTarget::ReadPixels(u8* destination, u32 destinationSize, u32 x, u32 y, u32 width, u32 height,
                                 u32 layout)
{
    const u8 driver = GFXDeviceContext::GetDriverType();
    const GLESFunctions* gl = GLES2SharedFunctions::Current();
    if (destination == nullptr || context == nullptr || gl == nullptr || !IsDrawingDriver(driver))
        return false;
    // A corner outside the target would leave a negative size to read.
    if (x >= context->iWidth || y >= context->iHeight)
        return false;
    // Cut to what lies inside the window: at x 700 in a window 800 wide, a width of 200 becomes
    // 100. Subtracting, rather than adding x and width, cannot overflow because x was checked
    // above.
    width = width < context->iWidth - x ? width : context->iWidth - x;
    height = height < context->iHeight - y ? height : context->iHeight - y;
    const u32 bytesPerPixel = layout == kPixelsRGB ? 3 : 4;
    // Checked after the cut, so only pixels really read count, and in 64 bits so the product
    // cannot wrap. A 100x100 RGB read needs 30000 bytes.
    if (u64(width) * height * bytesPerPixel > destinationSize)
        return false;
    GFXDeviceContext* previous = GFXDeviceContext::GetCurrent();
    GFXDeviceContext::MakeCurrent(context, 0);
    const GLenum format = layout == kPixelsBGRA ? GL_BGRA_EXT : (layout == kPixelsRGBA ? GL_RGBA : GL_RGB);
    // GL pads rows to 4 bytes by default: an RGB row of 5 pixels would take 16 bytes instead of 15
    // and overrun the size checked above.
    gl->PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl->ReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                   static_cast<GLsizei>(height), format, GL_UNSIGNED_BYTE, destination);
    GFXDeviceContext::MakeCurrent(previous, 0);
    return true;
}

bool GFXRenderTarget::ReadPixels(GFXPixelBuffer* buffer, u32 x, u32 y, u32 width, u32 height)
{
    // Lock comes last in the condition, so a refusal here leaves no lock behind. Past this point
    // the buffer is locked, and the method must go through Unlock.
    if (buffer == nullptr || buffer->GetLockMode() != GFXPixelBuffer::kLockNone ||
        !buffer->Lock(GFXPixelBuffer::kLockWrite, 0, 0))
        return false;
    const u32 format = buffer->GetFormat();
    const u32 layout = format == GFXPixelBuffer::kBGRA ? kPixelsBGRA : (format == GFXPixelBuffer::kRGBA ? kPixelsRGBA
                                                                                                        : kPixelsRGB);
    // The buffer holds 3 or 4 bytes a pixel by its format; the read must use the same layout.
    const bool fits = buffer->GetBytesPerPixel() == (layout == kPixelsRGB ? 3u : 4u);
    // Computed in 64 bits because the other ReadPixels takes a 32-bit size; a larger buffer is
    // refused rather than having its size cut short.
    const u64 size = u64(buffer->GetPixelCount()) * buffer->GetBytesPerPixel();
    const bool read = fits && size <= 0xFFFFFFFFu &&
                      ReadPixels(buffer->GetLockedData(), static_cast<u32>(size), x, y, width, height, layout);
    buffer->Unlock();
    return read;
}

void GFXRenderTarget::ApplyAntialiasingFilter() { ServiceTrace::Record("GFXRenderTarget::ApplyAntialiasingFilter"); }

void GFXRenderTarget::Finish() { ServiceTrace::Record("GFXRenderTarget::Finish"); }

} // namespace Corvane::EngineCore
