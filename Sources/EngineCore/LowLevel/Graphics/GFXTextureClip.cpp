#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceRefAdder.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>
#include <string>
#include <unordered_map>

namespace Corvane::EngineCore {

namespace {
constexpr u32 kLowLevelCategory = 0;
constexpr u32 kEveryType = 0x7FFFFFFF;
} // namespace

Resource* GFXTextureClip::Create()
{
    GFXTextureClip* clip = CORVANE_NEW(GFXTextureClip, MemoryCategory::Textures);
    if (clip == nullptr)
        Log::Error(kLowLevelCategory, "Not enough memory to allocate texture clip.");
    return clip;
}

GFXTextureClip::GFXTextureClip() : Resource(ResourceType::TextureClip)
{
    flags |= kFlagCanBeSaved;
}

GFXTextureClip::~GFXTextureClip()
{
    LockModified(true);
    RemoveAllFrames();
    LockModified(false);
}

void GFXTextureClip::Release()
{
    ReleaseReference(this);
}

bool GFXTextureClip::AddFrame(GFXTexture* texture, u32& index)
{
    if (texture == nullptr)
        return false;
    if (!framesShare.Resize(u64(frames.GetCount() + 1) * sizeof(GFXTexture*), "Texture clip frame"))
        return false;
    index = frames.Add(texture);
    if (index == kInvalidIndex) {
        framesShare.ShrinkTo(u64(frames.GetCount()) * sizeof(GFXTexture*));
        return true;
    }
    texture->AddRef();
    return true;
}

void GFXTextureClip::RemoveFrameAt(u32 index)
{
    if (index >= frames.GetCount())
        return;
    GFXTexture* texture = frames[index];
    frames.RemoveAt(index);
    framesShare.ShrinkTo(u64(frames.GetCount()) * sizeof(GFXTexture*));
    texture->Release();
}

void GFXTextureClip::RemoveAllFrames()
{
    while (frames.GetCount() > 0)
        RemoveFrameAt(frames.GetCount() - 1);
}

GFXTexture* GFXTextureClip::GetFrameAtTime(f32 time) const
{
    const u32 count = frames.GetCount();
    if (count == 0)
        return nullptr;
    const f32 k = std::fabs(cycleDuration) >= 1e-6f ? time * (1.0f / cycleDuration) : 0.0f;
    if (!std::isfinite(k))
        return frames[0];
    const f32 position = f32(count) * (k - std::floor(k));
    const u32 index = position >= 0.0f && position < f32(count) ? static_cast<u32>(position) : 0;
    return frames[index < count ? index : 0];
}

bool GFXTextureClip::Load()
{
    LockModified(true);
    File file;
    u8 version = 0;
    if (!OpenForLoad(file, version, kNewestVersion)) {
        LockModified(false);
        return false;
    }
    u32 count = 0;
    bool read = file.ReadUInt32(count);
    // Each name takes at least its 4-byte length.
    if (read && u64(count) * 4 > u64(file.GetSize() - file.GetCursor()))
        read = false;
    // One line per refused load, which a game can repeat with many clips: through its log budget,
    // the clip's name quoted at most at the long-quote length.
    const int quoted = LogBudget::LongQuoteLength(name.GetBuffer());
    if (read && count > ResourceLimits::kMaxTextureClipFrames) {
        if (LogBudget::Game().Admit(u64(quoted) + 128))
            Log::WarningF(LogCategory::LoadSave, "Texture clip '%.*s%s' refused: %u frames, more than the %u a clip may have",
                          quoted, name.GetBuffer(), LogBudget::LongQuoteCut(name.GetBuffer()), count,
                          ResourceLimits::kMaxTextureClipFrames);
        read = false;
    }
    Kernel& kernel = *Kernel::GetInstance();
    ResourceFactory* factory = kernel.GetResourceFactory();
    // A missing frame is one fault of the clip, not one per frame: the first is logged with what
    // the factory says of it, the others (looked up quietly; an empty name not at all) counted.
    // Past ResourceLimits::kMaxMissingListedNames missing names the rest are not looked up.
    u32 missing = 0;
    u32 missingLooked = 0;
    u32 unlooked = 0;
    // Each distinct name is looked up once a load, however many frames name it: what the factory
    // gave (null for a name it had not), with the lookup's reference, given back at the end.
    std::unordered_map<std::string, Resource*> looked;
    for (u32 i = 0; i < count && read; ++i) {
        // A scene's or a script's load runs inside a script call: a quit asked for ends it here.
        if (ScriptInterrupt::Due()) {
            read = false;
            break;
        }
        String frameName;
        if (!file.ReadString(frameName)) {
            read = false;
            break;
        }
        const std::string key(frameName.GetBuffer());
        const auto known = looked.find(key);
        Resource* texture = known != looked.end() ? known->second : nullptr;
        if (known == looked.end()) {
            if (missingLooked >= ResourceLimits::kMaxMissingListedNames) {
                ++missing;
                ++unlooked;
                continue;
            }
            if (factory != nullptr && (missing == 0 || !frameName.IsEmpty())) {
                String path(kernel.GetResourceFolder());
                path.Append(frameName);
                if (missing != 0) {
                    Log::PushMessageMute();
                    Log::PushWarningMute();
                }
                texture = factory->GetResource(ResourceType::Texture, path, String(), false);
                if (missing != 0) {
                    Log::PopMessageMute();
                    Log::PopWarningMute();
                }
            }
            looked.emplace(key, texture);
            if (texture == nullptr)
                ++missingLooked;
        }
        if (texture == nullptr) {
            if (missing++ == 0)
                Log::Warning(LogCategory::LoadSave, "Could not load texture");
            continue;
        }
        u32 index = 0;
        // Past the game budget the clip does not load.
        read = AddFrame(static_cast<GFXTexture*>(texture), index);
    }
    for (const auto& entry : looked)
        if (entry.second != nullptr)
            entry.second->Release();
    // One line per clip load that missed frames.
    if (missing > 1 && LogBudget::Game().Admit(u64(quoted) + 128)) {
        if (unlooked != 0)
            Log::WarningF(LogCategory::LoadSave,
                          "Texture clip '%.*s%s': %u more frames could not be loaded (%u not looked up past %u missing)",
                          quoted, name.GetBuffer(), LogBudget::LongQuoteCut(name.GetBuffer()), missing - 1, unlooked,
                          ResourceLimits::kMaxMissingListedNames);
        else
            Log::WarningF(LogCategory::LoadSave, "Texture clip '%.*s%s': %u more frames could not be loaded", quoted,
                          name.GetBuffer(), LogBudget::LongQuoteCut(name.GetBuffer()), missing - 1);
    }
    f32 duration = cycleDuration;
    if (read && version > 1 && file.ReadFloat(duration))
        cycleDuration = duration;
    file.Close();
    LockModified(false);
    SetModified(false, false);
    return read;
}

bool GFXTextureClip::Reload()
{
    LockModified(true);
    RemoveAllFrames();
    LockModified(false);
    return Load() && OnReloaded();
}

bool GFXTextureClip::Save(const String& path)
{
    const bool toExplicitPath = !path.IsEmpty();
    OnSaveStart(toExplicitPath);
    File file;
    if (!OpenForSave(file, kNewestVersion, path)) {
        OnSaveEnd(toExplicitPath, false);
        return false;
    }
    bool written = file.WriteUInt32(frames.GetCount());
    for (u32 i = 0; i < frames.GetCount() && written; ++i)
        written = file.WriteString(frames[i]->GetName());
    written = written && file.WriteFloat(cycleDuration);
    written = file.Close() && written;
    return OnSaveEnd(toExplicitPath, written) && written;
}

bool GFXTextureClip::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool onlyModified)
{
    if ((type != ResourceType::Texture && type != kEveryType) || frames.GetCount() == 0)
        return false;
    bool added = false;
    ResourceRefAdder adder(resources);
    for (GFXTexture* texture : frames) {
        if (onlyModified && !texture->IsModified(false))
            continue;
        added = adder.Add(ResourceRef(ResourceType::Texture, texture->GetName())) || added;
    }
    return added;
}

} // namespace Corvane::EngineCore
