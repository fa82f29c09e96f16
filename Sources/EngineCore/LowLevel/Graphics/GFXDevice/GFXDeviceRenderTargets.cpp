// GFXDevice: framebuffers made from textures. Render maps, shadow buffers and the render
// target's effect buffers hand the device GFXTexture objects; the device keeps each pair's
// attachment records alive for as long as the framebuffer exists, since its framebuffer tables
// point into them, and holds a reference to every texture attached.
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Corvane::EngineCore {

namespace {

// A null texture becomes an all-zero attachment. Sizes are narrowed to 16 bits, so they must not
// exceed 65535.
GFXDevice::Attachment AttachmentOf(const GFXTexture* texture)
{
    if (texture == nullptr)
        return GFXDevice::Attachment{0, 0, 0, 0, 0};
    return GFXDevice::Attachment{texture->GetDeviceHandle(), texture->GetKind(), 0,
                                 static_cast<u16>(texture->GetWidth()), static_cast<u16>(texture->GetHeight())};
}

void Hold(GFXTexture* texture)
{
    if (texture != nullptr)
        texture->AddRef();
}

void Drop(GFXTexture*& texture)
{
    if (texture != nullptr)
        texture->Release();
    texture = nullptr;
}

// A name identifies a record only together with its nested flag, because the two kinds come from
// separate create calls. The record count is returned when nothing matches.
u32 FindRecord(const Array<GFXDevice::RenderTargetObject*>& records, u64 name, bool nested)
{
    for (u32 i = 0; i < records.GetCount(); ++i)
        if (records[i]->iName == name && (records[i]->bNested != 0) == nested)
            return i;
    return records.GetCount();
}

} // namespace

// Needs a colour or a depth texture, and a non-zero device handle on each one given. The auxiliary
// texture is not attached, only referenced for the framebuffer's lifetime. On failure the output
// name stays 0.
static bool CreateTextureFramebuffer(GFXDevice& device, GFXTexture* color, GFXTexture* depth, GFXTexture* auxiliary,
                                     bool nested, u64* out)
{
    if (out == nullptr)
        return false;
    *out = 0;
    if ((color == nullptr && depth == nullptr) || (color != nullptr && color->GetDeviceHandle() == 0) ||
        (depth != nullptr && depth->GetDeviceHandle() == 0))
        return false;
    // Allocated on its own and listed by pointer, so its attachments keep their addresses when the
    // list grows.
    auto* record = CORVANE_NEW(GFXDevice::RenderTargetObject, MemoryCategory::Textures);
    if (record == nullptr)
        return false;
    *record = GFXDevice::RenderTargetObject{0, AttachmentOf(color), AttachmentOf(depth), nullptr, nullptr, nullptr,
                                            static_cast<u8>(nested ? 1 : 0)};
    const GFXDevice::Attachment* colorAttachment = color != nullptr ? &record->oColor : nullptr;
    const GFXDevice::Attachment* depthAttachment = depth != nullptr ? &record->oDepth : nullptr;
    u64 name = 0;
    const bool created = nested ? device.CreateNestedFramebuffer(colorAttachment, depthAttachment, record, &name)
                                : device.CreateFramebuffer(colorAttachment, depthAttachment, record, &name);
    // The record joins the list only once a framebuffer with a non-zero name exists. If any step
    // fails, the framebuffer goes first and the record after it, since the device points into the
    // record. No texture reference has been taken yet, so none needs dropping.
    if (!created || name == 0 || device.GetInternals().aRenderTargetObjects.Add(record) == kInvalidIndex) {
        if (name != 0) {
            if (nested)
                device.DestroyNestedFramebuffer(&name);
            else
                device.DestroyFramebuffer(&name);
        }
        Memory::Free(record, true);
        return false;
    }
    record->iName = name;
    record->pColor = color;
    record->pDepth = depth;
    record->pAuxiliary = auxiliary;
    Hold(color);
    Hold(depth);
    Hold(auxiliary);
    *out = name;
    return true;
}

static void DestroyTextureFramebuffer(GFXDevice& device, u64* slot, bool nested)
{
    if (slot == nullptr || *slot == 0)
        return;
    Array<GFXDevice::RenderTargetObject*>& records = device.GetInternals().aRenderTargetObjects;
    // Looked up before the destroy call, which receives the slot by pointer and may change the
    // name in it.
    const u32 at = FindRecord(records, *slot, nested);
    if (nested)
        device.DestroyNestedFramebuffer(slot);
    else
        device.DestroyFramebuffer(slot);
    // A framebuffer without a record is still destroyed; there are just no texture references to
    // drop.
    if (at == records.GetCount())
        return;
    GFXDevice::RenderTargetObject* record = records[at];
    records.RemoveAt(at);
    Drop(record->pColor);
    Drop(record->pDepth);
    Drop(record->pAuxiliary);
    Memory::Free(record, true);
}

bool GFXDevice::CreateRenderTargetObject(GFXTexture* color, GFXTexture* depth, u32, u64* out)
{
    // Either capability is enough. Objects made here are of the nested kind and must be destroyed
    // through DestroyRenderTargetObject, whose search looks for that flag.
    if (!caps.bRenderTargetObjects && !caps.bFramebufferObjects) {
        if (out != nullptr)
            *out = 0;
        return false;
    }
    return CreateTextureFramebuffer(*this, color, depth, nullptr, true, out);
}

void GFXDevice::DestroyRenderTargetObject(u64* slot) { DestroyTextureFramebuffer(*this, slot, true); }

bool GFXDevice::BeginRenderMapDrawing(u64 object) { return BeginNestedOffscreen(object); }

bool GFXDevice::EndRenderMapDrawing(u32 discardFlags)
{
    // Refuses to end a drawing that was not begun, so an unpaired call leaves the nested state
    // alone.
    if (!IsDrawingRenderMap())
        return false;
    return EndNestedOffscreen(discardFlags);
}

bool GFXDevice::CreateOffscreenFBO(GFXTexture* color, GFXTexture* depth, GFXTexture* auxiliary, u64* out)
{
    // Both textures are required here, whereas CreateRenderTargetObject accepts either one alone.
    if (color == nullptr || depth == nullptr) {
        if (out != nullptr)
            *out = 0;
        return false;
    }
    return CreateTextureFramebuffer(*this, color, depth, auxiliary, false, out);
}

void GFXDevice::DestroyOffscreenFBO(u64* slot) { DestroyTextureFramebuffer(*this, slot, false); }

} // namespace Corvane::EngineCore
