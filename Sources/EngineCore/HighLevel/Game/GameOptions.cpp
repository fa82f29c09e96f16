/*
 * Stores the game's options as an array of 32-bit slots and pushes changed values into the engine
 * subsystems. SetOption writes the slot, notifies the optionChanged callback and hands the value
 * to ApplyOption, which routes it by id to a helper for the device, renderer, shadows, render
 * target or remaining engine parts. Float options share the same slots as raw bit patterns. The
 * slot is written before a helper checks the value or looks for its subsystem, so GetOption can
 * return a value that was rejected, clamped or not applied.
 */
#include "EngineCore/HighLevel/Game/Game.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/Kernel/INPDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"
#include "EngineCore/LowLevel/System/System.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {

// The value is the raw slot content, so a float default has to be given as its bit pattern.
struct OptionDefault {
    u32 id;
    u32 value;
};

// Usable in constant expressions, which the memcpy in AsFloat is not, so kDefaults can hold float
// entries. FloatBits(1.0f) gives 0x3F800000, not 1.
constexpr u32 FloatBits(f32 value)
{
    return __builtin_bit_cast(u32, value);
}

// Applied in this order by the constructor; the slots not listed keep 0 unapplied.
constexpr OptionDefault kDefaults[] = {
    {1, 1},     {5, 1},     {4, 0},           {9, 0},    {10, 1},    {11, 2},    {12, 0},    {13, 0},
    {16, 4},    {17, 1024}, {18, 1},          {19, 0},   {20, 0},    {37, 1},    {38, 1},    {39, 1},
    {21, 1},    {25, 1},    {27, 512},        {33, 4096}, {50, 4096}, {34, 0},    {45, 0},    {23, 1},
    {40, 1},    {41, 1},    {43, 6},          {44, 12},  {71, 128},  {60, 1},    {51, 1},    {52, 1},
    {53, 8},    {54, 1048576}, {55, 1},       {56, 5},   {57, 1},    {59, 4},    {61, 1},    {62, 8192},
    {72, 1},    {73, 1},    {31, FloatBits(0.064f)}, {32, 0}, {63, 0}, {64, 0},  {65, 0},    {66, 0},
    {67, FloatBits(1.0f)}, {68, FloatBits(1.0f)}, {69, 0}, {70, 0},
};

// Reinterprets the bits and does no numeric conversion: 0x3F800000 becomes 1.0f, while the integer
// 1 becomes a tiny denormal. Copying the bytes avoids the aliasing violation of a pointer cast.
f32 AsFloat(u32 bits)
{
    f32 value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// Qualities 0 to 4 map to 1, 2, 4, 8 and 16. The caller must limit the range first, because
// shifting a 32-bit value by 32 or more is undefined.
u32 AnisotropyForQuality(u32 quality)
{
    return 1u << quality;
}

bool IsAnisotropyLevel(u32 level)
{
    return level == 1 || level == 2 || level == 4 || level == 8 || level == 16;
}

// Shadow-quality presets: buffer count, screen-space blur, PCF samples (buffer size 1024).
struct ShadowPreset {
    u32 bufferCount;
    u32 blur;
    u32 pcfSamples;
};
// Indexed by quality minus one, since quality 0 means shadows off and has no row. The upper limit
// tested in ApplyShadowQuality must match the number of rows.
constexpr ShadowPreset kShadowPresets[] = {{3, 0, 0}, {3, 1, 0}, {4, 1, 0}, {4, 1, 4}, {4, 1, 8}};

} // namespace

// These ids hold float bits in their slots and should be read with GetFloatOption; GetOption would
// return the bit pattern as an integer.
bool Game::IsFloatOption(u32 id)
{
    return id == 24 || id == 31 || id == 32 || id == 36 || (id >= 63 && id <= 70);
}

bool Game::IsSignedOption(u32 id)
{
    return id == kOptionNetworkStreams;
}

// Scripts and plug-ins supply the id: one past the slots is refused rather than written.
void Game::SetOption(u32 id, u32 value, bool apply)
{
    if (id >= kOptionCount) {
        if (LogBudget::Game().Admit(64))
            Log::WarningF(LogCategory::None, "Game::SetOption : invalid option %u, ignored", id);
        return;
    }
    // The slot is updated even when apply is false, and before the callback runs, so a callback
    // that calls GetOption already sees the new value.
    options[id] = value;
    if (!apply)
        return;
    // The callback runs before the engine applies the option. ApplyOption then receives the
    // original argument and does not reread the slot, so a callback that changes the same option
    // does not alter what is applied here.
    if (optionChanged.function != nullptr)
        optionChanged.function(this, id, value, optionChanged.userData);
    // Ids from kFirstStoredOnlyOption upward end here: they are stored and reported to the
    // callback, with no engine side effect.
    if (id < kFirstStoredOnlyOption)
        ApplyOption(id, value);
}

// An id out of range reads as 0, which cannot be told apart from an option whose value is 0.
u32 Game::GetOption(u32 id) const
{
    return id < kOptionCount ? options[id] : 0;
}

float Game::GetFloatOption(u32 id) const
{
    return AsFloat(GetOption(id));
}

// Writes the bits only: neither the callback nor ApplyOption runs. The id is used directly as an
// index, so it must be below kOptionCount.
void Game::SetFloatOptionSlot(u32 id, f32 value)
{
    std::memcpy(&options[id], &value, sizeof(value));
}

// Goes through SetOption with apply set, so an installed callback hears of each default and the
// subsystems that exist receive it at once.
void Game::ApplyDefaultOptions()
{
    for (const OptionDefault& option : kDefaults)
        SetOption(option.id, option.value, true);
}

void Game::ApplyOption(u32 id, u32 value)
{
    switch (id) {
    case 0:
        // With a callback installed, the display mode is left to it and nothing happens here.
        // Otherwise a nonzero value switches to the size held in the low 16 bits of slots 14 and
        // 15, so those must be stored before option 0 is applied.
        if (optionChanged.function == nullptr) {
            GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
            if (value != 0 && device != nullptr)
                System::SetDisplayMode(*device, options[14] & 0xFFFF, options[15] & 0xFFFF);
            else if (value == 0)
                System::RestoreDisplayMode();
        }
        return;
    case 2:
        ApplyShadowQuality(value);
        return;
    case 16: case 17: case 18: case 19: case 20: case 36: case 37: case 38: case 39:
        ApplyShadowOption(id, value);
        return;
    case 21: case 34: case 40: case 45: case 71:
        ApplyRendererOption(id, value);
        return;
    case 5: case 46: case 47: case 48: case 49: case 74: case 76:
        ApplyRenderTargetOption(id, value);
        return;
    case 1: case 4: case 11: case 12: case 23: case 24: case 25: case 29: case 41: case 43: case 44: case 72:
        ApplyDeviceOption(id, value);
        return;
    // Ids that ApplyEngineOption does not handle either fall through it without effect and remain
    // stored values.
    default:
        ApplyEngineOption(id, value);
        return;
    }
}

void Game::ApplyDeviceOption(u32 id, u32 value)
{
    Kernel* kernel = Kernel::GetInstance();
    GFXDevice* device = kernel->GetGFXDevice();
    // Handled ahead of the device null check because input orientation and the status bar must
    // follow the rotation even without a graphics device. The value is an index, not an angle: 1
    // selects -90 and 3 selects 90.
    if (id == kOptionViewportRotation) {
        static const i16 kDegrees[] = {0, -90, 180, 90};
        if (value > 3)
            return;
        if (device != nullptr)
            device->SetViewportRotation(kDegrees[value]);
        if (INPDevice* input = kernel->GetINPDevice(); input != nullptr)
            input->SetOrientation(0, kDegrees[value]);
        System::SetStatusBarOrientation(kDegrees[value]);
        return;
    }
    if (device == nullptr)
        return;
    switch (id) {
    case kOptionTexturesQuality:
        if (value <= 4) {
            const u32 level = AnisotropyForQuality(value);
            // The device gets the level capped to its maximum, but the slot keeps the uncapped
            // one. Quality 3 on a device limited to 4 sets 4 and stores 8. The slot is written
            // directly, so the callback is not told about the anisotropy change.
            device->SetAnisotropyLevel(level < device->GetMaxAnisotropy() ? level : device->GetMaxAnisotropy());
            options[kOptionTexturesAnisotropyLevel] = level;
        }
        return;
    case 4:
        if (value <= 4)
            device->SetSwapInterval(value);
        return;
    case 11:
        device->ApplyShadersQuality(value);
        return;
    case kOptionTexturesAnisotropyLevel:
        if (IsAnisotropyLevel(value))
            device->SetAnisotropyLevel(value < device->GetMaxAnisotropy() ? value : device->GetMaxAnisotropy());
        return;
    case kOptionTexturesMipmapBias: {
        const f32 limit = device->GetMaxLODBias();
        const f32 bias = AsFloat(value);
        // The slot holds float bits, and the bias is clamped symmetrically: with a limit of 2, a
        // stored -3.5 is applied as -2.
        device->SetLODBias(bias < -limit ? -limit : (bias > limit ? limit : bias));
        return;
    }
    case kOptionRenderingEnabled:
        device->SetRenderingDisabled(value == 0);
        return;
    case 29:
        device->SetShaderDump(value != 0);
        return;
    case 41:
        device->SetSlopeScaleDepthBias(value != 0);
        return;
    case 43:
        // Only the low byte counts, and it is masked before the cap of 6: 9 gives 6, while 256
        // gives 0. Option 44 works the same way with a cap of 12.
        device->SetVertexLightsPerPass((value & 0xFF) < 6 ? (value & 0xFF) : 6);
        return;
    case 44:
        device->SetPixelLightsPerPass((value & 0xFF) < 12 ? (value & 0xFF) : 12);
        return;
    case 72:
        device->SetSlot72Switch(value != 0);
        return;
    default:
        return;
    }
}

// Renderer options wait for a renderer, which exists once the graphics device is up: until
// then the value stays stored only.
void Game::ApplyRendererOption(u32 id, u32 value)
{
    Renderer* renderer = Kernel::GetInstance()->GetRenderer();
    if (renderer == nullptr)
        return;
    switch (id) {
    case 21:
        renderer->GetOcclusionManager().SetEnabled(value != 0);
        return;
    case 34:
        renderer->SetUseSoftParticles(value != 0);
        return;
    case 40:
        renderer->SetUseAutomaticRuntimeBatching(value != 0);
        return;
    case 45:
        renderer->SetUseLowResolutionParticles(value != 0);
        return;
    case 71:
        renderer->SetLightLimit(value);
        return;
    default:
        return;
    }
}

void Game::ApplyShadowOption(u32 id, u32 value)
{
    // Both range checks come before the renderer lookup, so a bad value is reported even when no
    // renderer exists yet.
    if (id == kOptionDynamicShadowsBufferCount && value >= 5) {
        LogBudget::GameWarning(LogCategory::None, "kOptionDynamicShadowsBufferCount : invalid parameter (use 0, 1, 2, 3 or 4)");
        return;
    }
    if (id == kOptionDynamicShadowsBufferSize && value != 128 && value != 256 && value != 512 && value != 1024 &&
        value != 2048 && value != 4096) {
        LogBudget::GameWarning(LogCategory::None,
                               "kOptionDynamicShadowsBufferSize : invalid parameter (use 128, 256, 512, 1024, 2048 or 4096)");
        return;
    }
    Renderer* renderer = Kernel::GetInstance()->GetRenderer();
    if (renderer == nullptr)
        return;
    RendererShadowManager& shadows = renderer->GetShadowManager();
    switch (id) {
    case kOptionDynamicShadowsBufferCount:
        shadows.SetEnabled(value != 0);
        // A count of 0 only disables shadows and leaves the previous cascade count in place, so
        // SetCascadeCount never receives 0 from here.
        if (value != 0)
            shadows.SetCascadeCount(value);
        return;
    case kOptionDynamicShadowsBufferSize:
        shadows.SetBufferSize(value);
        return;
    case kOptionDynamicShadowsScreenSpaceBlur:
        shadows.SetScreenSpaceBlur(value != 0);
        return;
    case kOptionDynamicShadowsPCFSampleCount:
        if (value == 0 || value == 4 || value == 8)
            shadows.SetPCFSampleCount(value);
        return;
    case 20:
        shadows.SetConstantSampling(value != 0);
        return;
    case 36:
        shadows.SetDepthBias(AsFloat(value));
        return;
    case 37:
        if (value <= 4)
            shadows.SetBlurPassCount(value);
        return;
    case 38:
        if (value <= 3)
            shadows.SetBlurDownScaleU(value);
        return;
    case 39:
        if (value <= 3)
            shadows.SetBlurDownScaleV(value);
        return;
    default:
        return;
    }
}

// The preset writes slots 16 to 19 directly: the client hears only of option 2 itself.
void Game::ApplyShadowQuality(u32 value)
{
    // Quality 0 turns shadows off without touching slots 16 to 19. Values 1 to 5 pick a preset: 4
    // selects row 3, giving 4 buffers, blur on and 4 PCF samples.
    if (value > 5)
        return;
    Renderer* renderer = Kernel::GetInstance()->GetRenderer();
    if (value == 0) {
        if (renderer != nullptr)
            renderer->GetShadowManager().SetEnabled(false);
        return;
    }
    const ShadowPreset& preset = kShadowPresets[value - 1];
    options[kOptionDynamicShadowsBufferCount] = preset.bufferCount;
    options[kOptionDynamicShadowsScreenSpaceBlur] = preset.blur;
    options[kOptionDynamicShadowsPCFSampleCount] = preset.pcfSamples;
    options[kOptionDynamicShadowsBufferSize] = 1024;
    // The slots are filled before this test, so the preset's values can be read back even when
    // there is no renderer to configure.
    if (renderer == nullptr)
        return;
    RendererShadowManager& shadows = renderer->GetShadowManager();
    shadows.SetEnabled(true);
    shadows.SetCascadeCount(preset.bufferCount);
    shadows.SetScreenSpaceBlur(preset.blur != 0);
    shadows.SetPCFSampleCount(preset.pcfSamples);
    shadows.SetBufferSize(1024);
}

void Game::ApplyRenderTargetOption(u32 id, u32 value)
{
    if (id == 74 && value >= 5) {
        LogBudget::GameWarning(LogCategory::None,
                               "kOptionOffscreenRenderingRetainedBacking : invalid parameter (use 0, 1, 2, 3 or 4)");
        return;
    }
    if (id == 76 && value >= 5) {
        LogBudget::GameWarning(LogCategory::None,
                               "kOptionOffscreenRenderingAntialiasingSampleCount : invalid parameter (use 0, 1, 2, 3 or 4)");
        return;
    }
    GFXRenderTarget* target = Kernel::GetInstance()->GetMainRenderTarget();
    if (target == nullptr)
        return;
    switch (id) {
    case 5:
        target->SetBloom(value != 0);
        return;
    case 46:
        target->SetOffscreenRendering(value != 0);
        return;
    case 47:
        // Width and height arrive as separate options but the target takes them together, so the
        // other dimension is read back and passed unchanged. The cast keeps the low 16 bits.
        target->SetOffscreenSize(static_cast<u16>(value), target->GetOffscreenHeight());
        return;
    case 48:
        target->SetOffscreenSize(target->GetOffscreenWidth(), static_cast<u16>(value));
        return;
    case 49:
        target->SetBlitToScreen(value != 0);
        return;
    case 74:
        // The value serves twice: nonzero switches retained backing on, and the number itself, 1
        // to 4, is passed along as the second argument.
        target->SetRetainedBacking(value != 0, static_cast<u8>(value));
        return;
    case 76:
        target->SetAntialiasingSampleCount(static_cast<u8>(value));
        return;
    default:
        return;
    }
}

// Options whose subsystem pointer is null are skipped silently. Those that set static members,
// such as 51, 59, 60, 61 and 62, need no instance and take effect at any time.
void Game::ApplyEngineOption(u32 id, u32 value)
{
    Kernel* kernel = Kernel::GetInstance();
    switch (id) {
    case 22:
        // The volume is an integer percentage: 50 becomes 0.5. No upper limit is applied here.
        if (SNDDevice* sound = kernel->GetSNDDevice(); sound != nullptr)
            sound->SetMasterVolume(static_cast<f32>(value) * 0.01f);
        return;
    case 27:
        if (messageManager != nullptr)
            messageManager->SetMaxMessagesPerFrame(value);
        return;
    case 28:
        if (messageManager != nullptr)
            messageManager->SetInsertImmediately(value != 0);
        return;
    case 51:
        GFXParticleSystem::RotationEnabled = value != 0 ? 1 : 0;
        return;
    case 52:
        if (INPDevice* input = kernel->GetINPDevice(); input != nullptr)
            input->SetHomeButtonMenuAllowed(0, value != 0);
        return;
    case 53:
        if (INPDevice* input = kernel->GetINPDevice(); input != nullptr)
            input->SetMaxJoypadsAllowed(0, (value & 0xFF) < 8 ? (value & 0xFF) : 8);
        return;
    case 54:
        if (aiRuntime != nullptr)
            aiRuntime->SetNativeStringPoolSize(value);
        return;
    case 55:
        if (SNDDevice* sound = kernel->GetSNDDevice(); sound != nullptr)
            sound->EnableSpatialization(value != 0);
        return;
    case 59:
        // Clamped to 1 through 4 before narrowing to a byte: 0 becomes 1 and 7 becomes 4.
        GFXVertexBuffer::SetMaxJointsPerVertex(static_cast<u8>(value <= 1 ? 1 : (value >= 4 ? 4 : value)));
        return;
    case 60:
        GFXParticleSystem::ParticlesEnabled = value != 0 ? 1 : 0;
        return;
    case 61:
        AnimClip::SetBakeAnimations(value != 0);
        return;
    case 62:
        // Capping before the cast matters: 65536 becomes 8192, whereas casting first would wrap it
        // to 0.
        GFXParticleSystem::MaxParticlesPerEmitter = static_cast<u16>(value < 8192 ? value : 8192);
        return;
    default:
        return;
    }
}

} // namespace Corvane::EngineCore
