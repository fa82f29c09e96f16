/*
 * Starts and stops the graphics device and keeps the inputs that draws read. Init logs the system,
 * picks a driver, creates the window that becomes the current render target and starts the
 * matching back end; the fallback resources follow only if bInitialized is then set. The setters
 * store matrices, lights, projectors and buffers in the shared inputs, and the colour and depth
 * switches are also passed to the current context when there is one. Shutdown frees the resources
 * before the back end itself closes, and the destructor runs it if the device is still up.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"

#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/System/System.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

constexpr const char* kSeparator = "--------------------------------------------";
// Offsets within one light set. Set 1 starts three lists later, so the two sets fill lists 0 to 5
// of inputs.aLights.
constexpr u32 kLightSetDirectional = 0;
constexpr u32 kLightSetPoint = 1;
constexpr u32 kLightSetPoint2 = 2;

// Takes the pointer by reference and clears it, so a second release of the same member does
// nothing. Shutdown and the destructor overlap and rely on this.
template <typename T>
void ReleaseAndNull(T*& object)
{
    if (object != nullptr)
        object->Release();
    object = nullptr;
}

} // namespace

GFXDevice::GFXDevice()
{
    ServiceTrace::Record("GFXDevice::GFXDevice");
    BuildSampleKernel();
}

GFXDevice::~GFXDevice()
{
    // Shutdown is skipped for a device that never finished Init. The releases below still run,
    // since such a device may already hold a window as its current target.
    if (bInitialized)
        Shutdown();
    SetDefaultFont(nullptr);
    ReleaseInputs();
    SetCurrentRenderTarget(nullptr);
    ReleaseAndNull(internal.pMainRenderTarget);
    FreeProgramCaches();
    ServiceTrace::Record("GFXDevice::~GFXDevice");
}

// Does more than log: it stores the pixel density and the list of valid display modes in the
// internals. Init calls it before a driver is chosen.
void GFXDevice::LogStartupInformation(u16 width, u16 height, u8 multisampleTaps)
{
    const u32 c = LogCategory::Rendering;
    Log::Message(c, kSeparator);
    Log::MessageF(c, "Engine build    : %s", System::GetEngineBuildString());
    Log::Message(c, kSeparator);
    Log::MessageF(c, "Size of bool    : %d", static_cast<int>(sizeof(bool)));
    Log::MessageF(c, "Size of float   : %d", static_cast<int>(sizeof(float)));
    Log::MessageF(c, "Size of uint8   : %d", static_cast<int>(sizeof(u8)));
    Log::MessageF(c, "Size of uint16  : %d", static_cast<int>(sizeof(u16)));
    Log::MessageF(c, "Size of uint32  : %d", static_cast<int>(sizeof(u32)));
    Log::MessageF(c, "Size of uint64  : %d", static_cast<int>(sizeof(u64)));
    Log::MessageF(c, "Size of uintptr : %d", static_cast<int>(sizeof(uintptr_t)));
    Log::Message(c, kSeparator);
    Log::MessageF(c, "Support SSE     : %d", 0);
    Log::MessageF(c, "Support VFP     : %d", 0);
    Log::MessageF(c, "Support VFPU    : %d", 0);
    Log::MessageF(c, "Support NEON    : %d", 0);
    Log::Message(c, kSeparator);
    Log::MessageF(c, "Primary display adapter : %s", System::GetDisplayAdapterName());
    const char* driverInfos = System::GetDisplayAdapterDriverInfos();
    if (driverInfos != nullptr && driverInfos[0] != '\0')
        Log::MessageF(c, "Primary display adapter driver infos : %s", driverInfos);
    if (System::GetDisplayAdapterMemory() != 0)
        Log::MessageF(c, "Primary display adapter memory size : %dMb", static_cast<int>(System::GetDisplayAdapterMemory()));
    DisplayMode current;
    if (System::GetCurrentDisplayMode(*this, current)) {
        internal.iPixelDensity = current.pixelsPerInch;
        Log::MessageF(c, "Current display mode : %d x %d (%d ppi)", current.width, current.height, current.pixelsPerInch);
    }
    Log::MessageF(c, "Desired display mode : %d x %d", width, height);
    Log::MessageF(c, "Desired multisampling taps : %d", multisampleTaps);
    if (System::GetDisplayModes(*this, internal.aDisplayModes)) {
        Log::Message(c, kSeparator);
        Log::Message(c, "Valid display modes :");
        for (u32 i = 0; i < internal.aDisplayModes.GetCount(); ++i)
            Log::MessageF(c, "%.2d) %d x %d", static_cast<int>(i), internal.aDisplayModes[i].width,
                          internal.aDisplayModes[i].height);
    }
}

bool GFXDevice::Init(u16 windowX, u16 windowY, u16 width, u16 height, u8 fullScreen, u8 windowOption,
                     u8 multisampleTaps, bool renderTargetSetup, void* /*nativeView*/, u32 driverOptions)
{
    const u32 c = LogCategory::Rendering;
    LogStartupInformation(width, height, multisampleTaps);
    Log::Message(c, kSeparator);
    Log::Message(c, "Detecting best 3D driver...");
    // Any bit set in the top byte of driverOptions skips detection and selects kDriverTypeNone.
    if (driverOptions < 0x1000000) {
        iDriverType = static_cast<u8>(System::DetectGraphicsDriver(*this));
        if (iDriverType == kDriverTypeNotFound) {
            Log::Warning(c, "Could not find a suitable 3D driver");
            return false;
        }
    } else {
        iDriverType = kDriverTypeNone;
    }
    Log::Message(c, kSeparator);
    Log::Message(c, "Creating 3D window...");
    GFXRenderTarget* window = CreateWindow(windowX, windowY, width, height, fullScreen, windowOption);
    if (window == nullptr) {
        Log::Warning(c, "Could not create 3D window");
        return false;
    }
    // The window creation hands over its reference: the device holds the current target.
    ReleaseAndNull(pCurrentRenderTarget);
    pCurrentRenderTarget = window;
    if (iDriverType == kDriverTypeGLES)
        InitDriverCoreGLES();
    else if (iDriverType == kDriverTypeGLES2)
        Init_GLES2();
    // The draw passes fall back on these; the device runs without them when they fail.
    if (bInitialized && CreateWhiteTexture())
        CreateDefaultMaterial();
    // The main target learns which effects this device can run; its buffers come on first use.
    if (bInitialized && pCurrentRenderTarget != nullptr)
        pCurrentRenderTarget->ResetOffscreen(renderTargetSetup);
    if (bInitialized)
        Log::Message(c, "Graphic device initialized !");
    // Success is read from bInitialized after the back end's start-up, so a window whose back end
    // did not start still answers false.
    return bInitialized != 0;
}

GFXRenderTarget* GFXDevice::CreateWindow(u16 x, u16 y, u16 width, u16 height, u8 fullScreen, u8 windowOption)
{
    if (iDriverType == kDriverTypeGLES)
        return CreateWindowGLES(x, y, width, height, fullScreen, windowOption);
    if (iDriverType == kDriverTypeGLES2)
        return CreateWindow_GLES2(x, y, width, height, fullScreen, windowOption);
    // A driver type without a back end, kDriverTypeNone included, gets no window, and Init then
    // returns false.
    return nullptr;
}

// Frees what the device created while the driver still runs, and closes the back end last. Calling
// it on a device that is not initialised does nothing and answers true.
bool GFXDevice::Shutdown()
{
    ServiceTrace::Record("GFXDevice::Shutdown");
    if (!bInitialized)
        return true;
    Log::Message(LogCategory::Rendering, "Graphic device shutting down...");
    // Reads the main render target, so it has to come before the back end shuts down.
    if (IsFullScreen())
        System::RestoreDisplayMode();
    ReleaseMapOverrides();
    SetDefaultFont(nullptr);
    EmptyLightLists();
    inputs.aSkinningMatrices.RemoveAll(false, true);
    DestroyWhiteTexture();
    DestroyDefaultMaterial();
    DestroyProjectorResources();
    DestroyNoiseTexture();
    DestroyHelperObject();
    ReleaseHelperBuffer(kHelper2D);
    DestroyQuadBuffers();
    DestroyDiscBuffers();
    // Covers slots 1 to 6; slot 0, the 2D helper, was released above.
    for (u32 slot = kHelperSkinning; slot < kHelperSlotCount; ++slot)
        ReleaseHelperBuffer(slot);
    // The GL names die with the device: a device started again compiles its programs afresh.
    DestroyLinkedPrograms();
    DestroyVertexPrograms();
    DestroyFragmentPrograms();
    ReleaseInputs();
    // The main target is made current again so that the back end does not close with another
    // target bound.
    SetCurrentRenderTarget(internal.pMainRenderTarget);
    if (iDriverType == kDriverTypeGLES)
        return ShutdownGLES();
    if (iDriverType == kDriverTypeGLES2)
        return Shutdown_GLES2();
    return false;
}

bool GFXDevice::IsFullScreen() const
{
    // Asks the main target, not the current one, so the answer holds while drawing goes to another
    // target.
    return internal.pMainRenderTarget != nullptr && internal.pMainRenderTarget->GetFullScreen() != 0;
}

GFXDeviceContext* GFXDevice::GetCurrentContext() const
{
    return pCurrentRenderTarget != nullptr ? pCurrentRenderTarget->GetContext() : nullptr;
}

// Draw inputs ---------------------------------------------------------------------------------

void GFXDevice::AddLight(GFXLight* light)
{
    // Colours keep alpha in the low byte, so a value below 256 has no red, green or blue:
    // 0x000000FF is black and adds no light.
    if (light == nullptr || light->iColor < 256)
        return;
    // Flag 0x400 selects light set 1, whose lists begin at index 3.
    const u32 set = (light->iFlags & 0x400) != 0 ? 3 : 0;
    if (light->iKind == 2) {
        inputs.aLights[set + kLightSetDirectional].Add(light);
        return;
    }
    // Every kind other than 2 lands in a point list. Flags 0x500 give 3 + 2 = list 5, the second
    // point list of set 1.
    Array<GFXLight*>& list = inputs.aLights[set + ((light->iFlags & 0x100) != 0 ? kLightSetPoint2 : kLightSetPoint)];
    // Flag 0x200 puts the light ahead of those already listed. The list keeps the bare pointer, so
    // the light must outlive its use until the lists are emptied.
    if ((light->iFlags & 0x200) != 0)
        list.InsertAt(0, light);
    else
        list.Add(light);
}

void GFXDevice::AddProjector(const Box& bounds, const Matrix44& view, const Matrix44& projection, u8 mapKind,
                             void* map, u32 color, u8 kind, f32 nearZ, f32 farZ)
{
    // Bounds and matrices are copied, but the map is kept as a plain pointer with no reference
    // taken, so the caller has to keep it alive until the projectors are cleared.
    GFXProjector projector{bounds, view, projection, nearZ, farZ, color, kind, mapKind, map};
    inputs.aProjectors.Add(projector);
}

bool GFXDevice::SetWorldMatrix(const Matrix44& world, const Matrix44* second)
{
    inputs.mWorld = world;
    // Without a second matrix both slots hold the same transform, so no value from an earlier draw
    // remains.
    inputs.mWorld2 = second != nullptr ? *second : world;
    return true;
}

bool GFXDevice::SetViewMatrix(const Matrix44& view, const Matrix44* second)
{
    inputs.mView = view;
    // The rotation is reset to identity first, so a view matrix that cannot be decomposed leaves
    // identity there and not the previous view's rotation.
    const f32 identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (u32 i = 0; i < 9; ++i)
        inputs.mViewRotation[i] = identity[i];
    if (view.Decompose(inputs.vViewTranslation, inputs.qViewRotation, inputs.vViewScale, inputs.vViewShear)) {
        const Quaternion& q = inputs.qViewRotation;
        // Each row is one unit axis turned by the view's quaternion, so scale and shear stay out
        // of mViewRotation.
        for (u32 row = 0; row < 3; ++row) {
            const Vector3 axis{identity[3 * row], identity[3 * row + 1], identity[3 * row + 2]};
            const Vector3 turned = q.Turn(axis);
            inputs.mViewRotation[3 * row] = turned.x;
            inputs.mViewRotation[3 * row + 1] = turned.y;
            inputs.mViewRotation[3 * row + 2] = turned.z;
        }
        const Vector3 t = q.Turn(inputs.vViewTranslation);
        // What is stored is the decomposed translation turned by the view rotation and negated,
        // not the matrix's own. With no rotation, (0, 0, 5) becomes (0, 0, -5).
        inputs.vViewTranslation = {-t.x, -t.y, -t.z};
    }
    inputs.mView2 = second != nullptr ? *second : view;
    return true;
}

bool GFXDevice::SetTextureCoordinateTransform(const Vector2& offset, const Vector2& scale)
{
    // Bits 0 to 3 stand for offset x, offset y, scale x and scale y, and are set only where the
    // value differs from identity. Offset (0.5, 0) with scale (2, 1) gives mask 5.
    inputs.iTexCoordTransformMask = 0;
    const f32 values[4] = {offset.x, offset.y, scale.x, scale.y};
    const f32 identity[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    for (u32 i = 0; i < 4; ++i) {
        // A skipped entry keeps its old value, so aTexCoordTransform[i] means something only while
        // bit i of the mask is set.
        if (values[i] == identity[i])
            continue;
        inputs.iTexCoordTransformMask |= static_cast<u8>(1u << i);
        inputs.aTexCoordTransform[i].iMode = 0;
        inputs.aTexCoordTransform[i].fValue = values[i];
    }
    return true;
}

bool GFXDevice::EnableColorWrite(bool on) { return SetColorWriteMask(on, on, on, on); }

bool GFXDevice::SetColorWriteMask(bool r, bool g, bool b, bool a)
{
    aColorWrite[0] = r;
    aColorWrite[1] = g;
    aColorWrite[2] = b;
    aColorWrite[3] = a;
    // The device's copy is updated even when no context is current. The context takes the four
    // switches as one value, red in bit 0: colour on with alpha off is 7.
    if (GFXDeviceContext* context = GFXDeviceContext::GetCurrent())
        context->SetState(&GFXDeviceContext::State::iColorWriteMask,
                          u32(r) | u32(g) << 1 | u32(b) << 2 | u32(a) << 3, GFXDeviceContext::kDirtyColorWriteMask);
    return true;
}

bool GFXDevice::SetDepthTestAndWrite(bool test, bool write)
{
    bDepthTest = test;
    bDepthWrite = write;
    // Test and write are separate context states, each with its own dirty flag.
    if (GFXDeviceContext* context = GFXDeviceContext::GetCurrent()) {
        context->SetState(&GFXDeviceContext::State::bDepthTestEnabled, u32(test),
                          GFXDeviceContext::kDirtyDepthTestEnabled);
        context->SetState(&GFXDeviceContext::State::bDepthWriteEnabled, u32(write),
                          GFXDeviceContext::kDirtyDepthWriteEnabled);
    }
    return true;
}

bool GFXDevice::SetSwapInterval(u32 interval)
{
    // Clamped before narrowing to a byte: 256 becomes 4, where a plain cast would give 0. The
    // value is stored even for a driver type that makes the call answer false.
    iSwapInterval = static_cast<u8>(interval < 4 ? interval : 4);
    return iDriverType == kDriverTypeGLES || iDriverType == kDriverTypeGLES2;
}

bool GFXDevice::SetStereoEye(u8 eye)
{
    iStereoEye = eye;
    return true;
}

void GFXDevice::SetPresentationDisabled(bool disabled)
{
    // Without the capability the request is dropped and the flag keeps its value.
    if (caps.bCanDisablePresentation)
        bPresentationDisabled = disabled ? 1 : 0;
}

void GFXDevice::EmptyLightLists()
{
    // Empties all nine lists, the current pass's three included. The lights themselves are not
    // freed, as the device does not own them.
    for (Array<GFXLight*>& list : inputs.aLights)
        list.RemoveAll(false, true);
}

void GFXDevice::ReleaseDrawBuffers()
{
    ReleaseAndNull(inputs.pVertexBuffer);
    ReleaseAndNull(inputs.pColorBuffer);
    ReleaseAndNull(inputs.pTangentBuffer);
    ReleaseAndNull(inputs.pIndexBuffer);
    ReleaseAndNull(inputs.pLightMapUVBuffer);
    ReleaseAndNull(inputs.pLightMapTexture);
    ReleaseAndNull(inputs.pMaterial);
}

void GFXDevice::ReleaseMapOverrides()
{
    // The kind is cleared along with its map so that it never describes a map that has gone.
    for (u32 i = 0; i < 4; ++i) {
        ReleaseAndNull(inputs.apMapOverrides[i]);
        inputs.aMapOverrideKinds[i] = 0;
    }
}

bool GFXDevice::ReleaseInputs()
{
    // Drops the buffers, material, lights, projectors and skinning matrices of a draw. Matrices,
    // fog and colour settings stay, and so do the map overrides, which Shutdown releases
    // separately.
    ReleaseDrawBuffers();
    EmptyLightLists();
    inputs.aProjectors.RemoveAll(false, true);
    inputs.aSkinningMatrices.RemoveAll(false, true);
    bSkinnedDraw = 0;
    return true;
}

void GFXDevice::SetVertexBuffer(GFXVertexBuffer* buffer)
{
    // The new reference is taken before the old one is dropped. Setting the buffer that is already
    // set could otherwise destroy it when the device holds the last reference.
    if (buffer != nullptr)
        buffer->AddRef();
    ReleaseAndNull(inputs.pVertexBuffer);
    inputs.pVertexBuffer = buffer;
}

void GFXDevice::SetIndexBuffer(GFXIndexBuffer* buffer)
{
    // The same order as in SetVertexBuffer, for the same reason; null simply empties the slot.
    if (buffer != nullptr)
        buffer->AddRef();
    ReleaseAndNull(inputs.pIndexBuffer);
    inputs.pIndexBuffer = buffer;
}

// Settings --------------------------------------------------------------------------------------

void GFXDevice::ApplyShadersQuality(u32 level)
{
    // Where fixed function and both program types exist, level 0 turns both switches off, level 1
    // turns on vertex programs only and level 2 turns on both. Without fixed function, level 0
    // turns both on, as there is no other path to draw with.
    if (level == 0) {
        bUseVertexPrograms = !caps.bFixedFunction;
        bUseFragmentPrograms = !caps.bFixedFunction;
    } else if (level == 1) {
        bUseVertexPrograms = caps.bVertexProgramSupport;
        bUseFragmentPrograms = !caps.bFixedFunction;
    } else if (level == 2) {
        bUseVertexPrograms = caps.bVertexProgramSupport;
        bUseFragmentPrograms = caps.bFragmentProgramSupport;
    }
}

void GFXDevice::SetRenderingDisabled(bool disabled)
{
    // Ignored until the device is initialised, so a request made before Init has no effect later.
    if (bInitialized)
        bRenderingDisabled = disabled ? 1 : 0;
}

} // namespace Corvane::EngineCore
