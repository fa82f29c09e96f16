/*
 * Keeps a cached copy of graphics state and turns it into OpenGL ES calls, choosing the 1.1 or 2.0
 * steps by one process-wide driver type. State flows from the desired block through the dirty
 * words into Apply, which then records it as applied. Reset marks everything dirty so that the
 * next Apply resends it. Until the driver type is set to one of the two GLES values, switching
 * contexts, beginning a frame and drawing all return false.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESFunctions.h"

#include <atomic>

namespace Corvane::EngineCore {

namespace {

// The context operations run on the thread that owns the GL context; the atomics only keep
// the process-wide values well defined for readers elsewhere.
std::atomic<GFXDeviceContext*> currentContext{nullptr};
// Zero matches neither GLES driver constant, so nothing dispatches until SetDriverType is called.
std::atomic<u8> contextDriverType{0};

// Independent bits of iFrameFlags: a scene can begin without a frame, and ending one leaves the
// other set.
constexpr u32 kFrameBegun = 0x1;
constexpr u32 kSceneBegun = 0x2;

// Positional initialiser, so its order must follow the fields of State exactly. For example, the
// second and third values, 0x100 and 0x200, are kBlendSrcAlpha and kBlendInvSrcAlpha.
const GFXDeviceContext::State kResetState = {
    0, 0x100, 0x200, 0, 0x1000, 0.0f, 0, 15, 0, 0, 0, 0, 0x000000FF, 0.0f, 0, 0, 0, 0, 0xFFFFFFFF, 0x8000, 0,
    0xFFFFFFFF, 0x40000, 0x40000, 0x40000, 0x4000000, 0x2000000, 0x100, 0x800, 0.0f, 0, 1.0f, 0, 0, 0x000000FF, 0,
    64, 0x000000FF, 0, 0, 0, 0, 0, 0, 0x20, 0x10, 1, 0, 0, 0, 0,
};

} // namespace

GFXDeviceContext::GFXDeviceContext()
{
    for (Stage& stage : aStages)
        stage.iStageDirty = 0;
    // pDevice is still null here, so the stage count becomes 0 and no stage gets its defaults.
    // They need another Reset once pDevice is set.
    Reset();
}

GFXDeviceContext::~GFXDeviceContext()
{
    GFXDeviceContext* self = this;
    // Clears the current pointer only if it still names this context; destroying any other context
    // leaves it alone. A failed exchange overwrites its first argument, hence the local copy of
    // this.
    currentContext.compare_exchange_strong(self, nullptr, std::memory_order_relaxed);
}

// The relaxed load yields just the pointer; it gives another thread no ordering for the context's
// fields.
GFXDeviceContext* GFXDeviceContext::GetCurrent() { return currentContext.load(std::memory_order_relaxed); }

u8 GFXDeviceContext::GetDriverType() { return contextDriverType.load(std::memory_order_relaxed); }

void GFXDeviceContext::SetDriverType(u8 type) { contextDriverType.store(type, std::memory_order_relaxed); }

bool GFXDeviceContext::IsDispatched() const
{
    return GetDriverType() == kDriverGLES || GetDriverType() == kDriverGLES2;
}

void GFXDeviceContext::Reset()
{
    mWorld.SetIdentity();
    mProjection.SetIdentity();
    mView.SetIdentity();
    iProgram = 0;
    pProgramUniforms = pProgramConstants = pProgramSamplers = nullptr;
    ForgetConstants();
    if (pDevice != nullptr) {
        const GFXDevice::Capabilities& caps = pDevice->GetCapabilities();
        // The larger of the two unit limits counts, capped by the size of aStages: limits of 4 and
        // 16 give 16, then 8 stages.
        const u32 units = caps.iMaxTextureUnits > caps.iMaxTextureImageUnits ? caps.iMaxTextureUnits
                                                                              : caps.iMaxTextureImageUnits;
        iStageCount = units < kMaxStages ? units : kMaxStages;
    } else {
        iStageCount = 0;
    }
    aStreams = Streams{};
    ClearOcclusionQuery();
    desired = kResetState;
    // The desired block was written directly, bypassing SetState's comparison with the applied
    // copy, so every bit is set to force a full resend.
    iDirtyStates = 0xFFFFFFFF;
    iDirtyStates2 = 0xFFFFFFFF;
    for (u32 i = 0; i < iStageCount; ++i) {
        Stage& s = aStages[i];
        s.iTexture = 0;
        s.iStageDirty = 0xFFFFFFFF;
        s.iColorOp = s.iAlphaOp = kOpReplace;
        s.iColorArg0 = s.iColorArg1 = s.iColorArg2 = s.iColorArg3 = kSourcePrevious;
        s.iAlphaArg0 = s.iAlphaArg1 = s.iAlphaArg2 = s.iAlphaArg3 = kSourcePrevious;
        s.iColorFlags = s.iAlphaFlags = 15;
        s.iTexCoordSource = kTexCoordVertex;
        s.iWrapU = s.iWrapV = kWrapRepeat;
        s.iMinFilter = kMinNoMipmap;
        s.iMagFilter = kMagNearest;
        s.iMaxAnisotropy = 1;
        s.fLodBias = 0.0f;
        s.bTextureMatrix = 0;
        s.iReserved = 0;
    }
    aDirLights.RemoveAll(false, true);
    aPntLights.RemoveAll(false, true);
    iAppliedProgram = 0;
}

void GFXDeviceContext::ForgetConstants()
{
    // A minimum of -1 with an end of 0 denotes an empty range. Register values and ids stay in
    // place; only the change tracking is dropped.
    iConstantSlotMin = iConstantMin = iConstant2Min = -1;
    iConstantSlotEnd = iConstantEnd = iConstant2End = 0;
    for (u32& bits : aConstantDirtyBits)
        bits = 0;
    for (u32& bits : aConstant2DirtyBits)
        bits = 0;
}

bool GFXDeviceContext::MakeCurrent(GFXDeviceContext* context, u32 flags)
{
    if (!(GetDriverType() == kDriverGLES || GetDriverType() == kDriverGLES2))
        return false;
    GFXDeviceContext* previous = GetCurrent();
    // Selecting the context that is already current succeeds without a reset, even when bit 0 of
    // flags is set.
    if (previous == context)
        return true;
    // With bit 0 set, the outgoing context sends its default state and flushes while it is still
    // the current one. A null context is accepted and leaves none current.
    if (previous != nullptr && (flags & 1) != 0) {
        previous->Reset();
        previous->Apply();
        previous->Flush(false);
    }
    currentContext.store(context, std::memory_order_relaxed);
    if (context != nullptr && (flags & 1) != 0) {
        context->Reset();
        context->Apply();
    }
    return true;
}

bool GFXDeviceContext::BeginFlag(u32 bit)
{
    if ((iFrameFlags & bit) != 0)
        return false;
    if (!IsDispatched())
        return false;
    // The fixed-function light model takes the scene's ambient from the materials alone.
    if (bit == kFrameBegun && GetDriverType() == kDriverGLES) {
        // GLfixed is 16.16 fixed point, so 0x10000 is 1.0 and the material's ambient colour passes
        // through unscaled.
        const GLfixed ambient[4] = {0x10000, 0x10000, 0x10000, 0};
        GLESFunctions::Current()->LightModelxv(GL_LIGHT_MODEL_AMBIENT, ambient);
    }
    iFrameFlags |= bit;
    return true;
}

bool GFXDeviceContext::EndFlag(u32 bit)
{
    // If the driver type no longer dispatches, the flag stays set and a later begin is refused.
    if ((iFrameFlags & bit) == 0 || !IsDispatched())
        return false;
    iFrameFlags &= ~bit;
    return true;
}

bool GFXDeviceContext::BeginFrame() { return BeginFlag(kFrameBegun); }
bool GFXDeviceContext::EndFrame() { return EndFlag(kFrameBegun); }
bool GFXDeviceContext::BeginScene() { return BeginFlag(kSceneBegun); }
bool GFXDeviceContext::EndScene() { return EndFlag(kSceneBegun); }

// The application shell presents the picture.
void GFXDeviceContext::Present() {}

void GFXDeviceContext::Clear(bool color, bool depth, bool stencil, u32 clearColor, bool red, bool green, bool blue,
                             bool alpha)
{
    if (GetDriverType() == kDriverGLES)
        ClearGLES(color, depth, stencil, clearColor, red, green, blue, alpha);
    else if (GetDriverType() == kDriverGLES2)
        Clear_GLES2(color, depth, stencil, clearColor, red, green, blue, alpha);
}

void GFXDeviceContext::Flush(bool finish)
{
    if (GetDriverType() == kDriverGLES2)
        Finish_GLES2(finish);
    // Also ends the 2.0 path, which has already done its work above.
    if (GetDriverType() != kDriverGLES)
        return;
    const GLESFunctions* gl = GLESFunctions::Current();
    if (finish)
        gl->Finish();
    else
        gl->Flush();
}

void GFXDeviceContext::Apply()
{
    if (GetDriverType() == kDriverGLES)
        ApplyGLES();
    else if (GetDriverType() == kDriverGLES2)
        Apply_GLES2();
    // Recorded after the back end has run, because SetState compares new values with this copy.
    // Stage dirty bits are not cleared here.
    applied = desired;
    iDirtyStates = 0;
    iDirtyStates2 = 0;
}

bool GFXDeviceContext::DrawIndexedBuffer(u32 mode, u32 byteOffset, u32 count, u32 indexType, const void* buffer)
{
    if (GetDriverType() == kDriverGLES2)
        return DrawIndexed_GLES2(mode, byteOffset, count, indexType, buffer);
    if (GetDriverType() != kDriverGLES || buffer == nullptr)
        return false;
    const GLESFunctions* gl = GLESFunctions::Current();
    BindStreamsGLES();
    gl->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, static_cast<const GFXDevice::BufferRecord*>(buffer)->iName);
    // With an element buffer bound, GL reads the pointer argument as a byte offset into that
    // buffer.
    gl->DrawElements(mode, static_cast<GLsizei>(count), indexType, reinterpret_cast<const void*>(uintptr_t(byteOffset)));
    // DrawIndexed passes client memory, which GL would take for an offset if this buffer stayed
    // bound.
    gl->BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    UnbindStreamsGLES();
    return true;
}

bool GFXDeviceContext::DrawIndexed(u32 mode, u32 byteOffset, u32 count, u32 indexType, const void* indices)
{
    if (GetDriverType() == kDriverGLES2)
        return DrawIndexedClient_GLES2(mode, byteOffset, count, indexType, indices);
    if (GetDriverType() != kDriverGLES || indices == nullptr)
        return false;
    BindStreamsGLES();
    GLESFunctions::Current()->DrawElements(mode, static_cast<GLsizei>(count), indexType,
                                           static_cast<const u8*>(indices) + byteOffset);
    UnbindStreamsGLES();
    return true;
}

bool GFXDeviceContext::Draw(u32 mode, u32 first, u32 count)
{
    if (GetDriverType() == kDriverGLES2)
        return DrawArrays_GLES2(mode, first, count);
    if (GetDriverType() != kDriverGLES)
        return false;
    BindStreamsGLES();
    GLESFunctions::Current()->DrawArrays(mode, static_cast<GLint>(first), static_cast<GLsizei>(count));
    UnbindStreamsGLES();
    return true;
}

bool GFXDeviceContext::SetOcclusionQuery(u32 query, void* object, void* slot)
{
    // Zero stands for no query, so it is refused and the earlier query is kept.
    if (query == 0)
        return false;
    iOcclusionQuery = query;
    pOcclusionObject = object;
    pOcclusionSlot = slot;
    return true;
}

void GFXDeviceContext::ClearOcclusionQuery()
{
    iOcclusionQuery = 0;
    pOcclusionObject = nullptr;
    pOcclusionSlot = nullptr;
}

void GFXDeviceContext::SetConstant(ConstantBank& bank, u32 k, u8 id, f32 x, f32 y, f32 z, f32 w)
{
    if (k >= kConstantRegisters)
        return;
    // Ranges are half-open. A zeroed bank has a minimum of 0, which would stick without this test.
    // Writing register 5 first gives 5 to 6, then register 2 gives 2 to 6.
    const bool empty = bank.iEnd <= bank.iMin;
    bank.aValues[k][0] = x;
    bank.aValues[k][1] = y;
    bank.aValues[k][2] = z;
    bank.aValues[k][3] = w;
    bank.aSlots[k] = id;
    bank.iMin = empty || k < bank.iMin ? k : bank.iMin;
    bank.iEnd = empty || k + 1 > bank.iEnd ? k + 1 : bank.iEnd;
    const bool noSlots = bank.iSlotEnd <= bank.iSlotMin;
    bank.iSlotMin = noSlots || id < bank.iSlotMin ? id : bank.iSlotMin;
    bank.iSlotEnd = noSlots || u32(id) + 1 > bank.iSlotEnd ? u32(id) + 1 : bank.iSlotEnd;
    // The range may span registers never written, such as 3 and 4 above, so each write also sets
    // its own bit: register 37 is bit 5 of word 1.
    bank.aDirtyBits[k / 32] |= 1u << (k % 32);
}

} // namespace Corvane::EngineCore
