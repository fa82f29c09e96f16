/*
 * Implements a material: four map slots, optional modifier records for the two effect maps,
 * colours and render settings, with loading and saving. A slot is one pointer plus kind bits in
 * two flag words, and AssignSlot keeps the two in agreement while holding one reference per filled
 * slot. The same bits tell the file code which names and modifier records are present, so reader
 * and writer must test them in the same order. Loading accepts many older layouts through version
 * checks, translating their values into the current fields. A failed read puts the plain settings
 * back and leaves the slots empty.
 */
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kLowLevelCategory = 0;
// Passed as the type to SearchReferencedResources, this matches every resource type.
constexpr u32 kEveryType = 0x7FFFFFFF;
// A kind stored as 32 bits plus four floats, 5 * 4 bytes. It must follow any change to ReadWave,
// since records that cannot be allocated are skipped by this size.
constexpr u32 kWaveBytes = 20;

// The tolerance is absolute, which suits the expected values of 0 and 1 used here. NaN compares
// false and so never counts as near.
bool Near(f32 value, f32 expected)
{
    return std::fabs(value - expected) <= 1e-6f;
}

// For a constant wave only base plus amplitude is compared, so base 0.25 with amplitude 0.75 is
// neutral for a scale. Phase and frequency are ignored.
bool IsNeutral(const WaveModifier& wave, f32 sum)
{
    return wave.kind == WaveModifier::kWaveTypeConstant && Near(wave.base + wave.amplitude, sum);
}

bool ReadWave(File& file, WaveModifier& wave)
{
    // The file holds the kind as 32 bits although the field is a byte, so it is read into a wider
    // variable and range-checked before it is stored.
    u32 kind = 0;
    if (!file.ReadUInt32(kind) || !file.ReadFloat(wave.base) || !file.ReadFloat(wave.amplitude) ||
        !file.ReadFloat(wave.phase) || !file.ReadFloat(wave.frequency))
        return false;
    // Kinds beyond the byte are not waves any evaluation knows: they act as constant.
    wave.kind = kind <= 0xFF ? static_cast<u8>(kind) : u8(WaveModifier::kWaveTypeConstant);
    return true;
}

bool WriteWave(File& file, const WaveModifier& wave)
{
    return file.WriteUInt32(wave.kind) && file.WriteFloat(wave.base) && file.WriteFloat(wave.amplitude) &&
           file.WriteFloat(wave.phase) && file.WriteFloat(wave.frequency);
}

// Colours are stored R, G, B, A: the packed value from its most significant byte down.
bool ReadRGBA(File& file, u32& color)
{
    // File bytes 11 22 33 44 (hex) become 0x11223344. The colour is assigned only after all four
    // were read, so a short file leaves it unchanged.
    u8 bytes[4];
    for (u8& byte : bytes)
        if (!file.ReadUInt8(byte))
            return false;
    color = u32(bytes[0]) << 24 | u32(bytes[1]) << 16 | u32(bytes[2]) << 8 | bytes[3];
    return true;
}

bool WriteRGBA(File& file, u32 color)
{
    return file.WriteUInt8(u8(color >> 24)) && file.WriteUInt8(u8(color >> 16)) && file.WriteUInt8(u8(color >> 8)) &&
           file.WriteUInt8(u8(color));
}

// An old float setting 0..1 as a byte; NaN reads as 0.
u8 UnitToByte(f32 value)
{
    // NaN fails the first comparison and takes the 0 branch, which keeps the conversion to a byte
    // well defined.
    value = value >= 0.0f ? (value > 1.0f ? 1.0f : value) : 0.0f;
    // The fraction is cut off, not rounded: 0.5 gives 127.
    return static_cast<u8>(value * 255.0f);
}

bool SkipBytes(File& file, u32 count)
{
    u8 ignored = 0;
    for (u32 i = 0; i < count; ++i)
        if (!file.ReadUInt8(ignored))
            return false;
    return true;
}

// Null when there is no kernel or no device yet; ReadMapNames takes that as every feature being
// supported.
const GFXDevice::Capabilities* DeviceCapabilities()
{
    Kernel* kernel = Kernel::GetInstance();
    GFXDevice* device = kernel != nullptr ? kernel->GetGFXDevice() : nullptr;
    return device != nullptr ? &device->GetCapabilities() : nullptr;
}

// The cast is unchecked, so callers must first have established that the slot holds a texture
// clip.
GFXTexture* ClipFirstFrame(Resource* clip)
{
    return static_cast<GFXTextureClip*>(clip)->GetFrameAt(0);
}

} // namespace

GFXMapModifier::GFXMapModifier()
{
    // IsIdentity expects 1 from the two scale waves and 0 from the other three, so only the scales
    // need a base here.
    oScaleU.base = 1.0f;
    oScaleV.base = 1.0f;
}

// SaveBody discards a record for which this is true. A field added to the modifiers must therefore
// be tested here too, or its value could be lost on saving.
bool GFXMapModifier::IsIdentity() const
{
    return iTexCoordMode == 0 && iAnimatedMask == 0 && IsNeutral(oScaleU, 1.0f) && IsNeutral(oScaleV, 1.0f) &&
           IsNeutral(oOffsetU, 0.0f) && IsNeutral(oOffsetV, 0.0f) && IsNeutral(oWave5, 0.0f);
}

Resource* GFXMaterial::Create()
{
    GFXMaterial* material = CORVANE_NEW(GFXMaterial, MemoryCategory::Resources);
    if (material == nullptr)
        Log::Error(kLowLevelCategory, "Not enough memory to allocate material");
    return material;
}

GFXMaterial::GFXMaterial() : Resource(ResourceType::Material)
{
    flags |= kFlagCanBeSaved;
}

GFXMaterial::~GFXMaterial()
{
    LockModified(true);
    // Gives back the references held by the four slots; nothing else releases them once the
    // material is gone.
    ClearMaps();
    FreeModifiers();
    LockModified(false);
}

void GFXMaterial::Release()
{
    ReleaseReference(this);
}

// Map slots.

void GFXMaterial::AssignSlot(Resource*& slot, Resource* value, u32 kindFlag, u32 kindFlag2, u32 slotFlags,
                             u32 slotFlags2)
{
    // Whatever the slot held (another kind or this one), the slot is now exactly this value.
    if (slot == value && value != nullptr && ((iFlags & kindFlag) != 0 || (iFlags2 & kindFlag2) != 0)) {
        // The same map under the same kind needs no reference counting. Only the render-target bit
        // is dropped, and only for a slot whose mask contains it, so the other slots cannot clear
        // it by accident.
        iFlags2 &= ~(slotFlags2 & kFlag2EffectMap0FromRenderTarget);
        return;
    }
    // The new reference is taken before the old one is released. The same object can arrive under
    // a different kind, and releasing first could destroy it.
    if (value != nullptr)
        value->AddRef();
    Resource* old = slot;
    slot = value;
    // Clearing the slot's whole mask before setting one bit is what keeps a slot from claiming two
    // kinds at once.
    iFlags &= ~slotFlags;
    iFlags2 &= ~slotFlags2;
    if (value != nullptr) {
        iFlags |= kindFlag;
        iFlags2 |= kindFlag2;
    }
    // Released last, when the pointer and flags already describe the new value, so anything the
    // release sets off finds the slot consistent.
    if (old != nullptr)
        old->Release();
}

// The slot takes its own reference and the caller keeps its own. Passing null empties the slot
// whatever kind it held, which also goes for the other setters.
void GFXMaterial::SetEffectMap0Texture(GFXTexture* texture)
{
    AssignSlot(pEffectMap0, texture, kFlagEffectMap0Texture, 0, kEffectMap0KindFlags, kEffectMap0KindFlags2);
}

void GFXMaterial::SetEffectMap0TextureClip(GFXTextureClip* clip)
{
    AssignSlot(pEffectMap0, clip, kFlagEffectMap0TextureClip, 0, kEffectMap0KindFlags, kEffectMap0KindFlags2);
}

void GFXMaterial::SetEffectMap0RenderMap(GFXRenderMap* renderMap)
{
    AssignSlot(pEffectMap0, renderMap, kFlagEffectMap0RenderMap, 0, kEffectMap0KindFlags, kEffectMap0KindFlags2);
}

// The pixel map's kind bit lives in the second flag word, so the first kind argument is 0.
// Swapping the two would set an unrelated flag.
void GFXMaterial::SetEffectMap0PixelMap(GFXPixelMap* pixelMap)
{
    AssignSlot(pEffectMap0, pixelMap, 0, kFlag2EffectMap0PixelMap, kEffectMap0KindFlags, kEffectMap0KindFlags2);
}

void GFXMaterial::SetEffectMap0Movie(MOVMovie* movie)
{
    AssignSlot(pEffectMap0, movie, kFlagEffectMap0Movie, 0, kEffectMap0KindFlags, kEffectMap0KindFlags2);
}

void GFXMaterial::SetEffectMap0FromRenderTarget(bool on)
{
    // The slot is emptied first because AssignSlot clears the slot's flags; setting the bit before
    // this call could lose it again.
    AssignSlot(pEffectMap0, nullptr, 0, 0, kEffectMap0KindFlags, kEffectMap0KindFlags2);
    if (on)
        iFlags2 |= kFlag2EffectMap0FromRenderTarget;
}

void GFXMaterial::SetEffectMap1Texture(GFXTexture* texture)
{
    AssignSlot(pEffectMap1, texture, kFlagEffectMap1Texture, 0, kEffectMap1KindFlags, kEffectMap1KindFlags2);
}

void GFXMaterial::SetEffectMap1TextureClip(GFXTextureClip* clip)
{
    AssignSlot(pEffectMap1, clip, kFlagEffectMap1TextureClip, 0, kEffectMap1KindFlags, kEffectMap1KindFlags2);
}

void GFXMaterial::SetEffectMap1RenderMap(GFXRenderMap* renderMap)
{
    AssignSlot(pEffectMap1, renderMap, kFlagEffectMap1RenderMap, 0, kEffectMap1KindFlags, kEffectMap1KindFlags2);
}

void GFXMaterial::SetEffectMap1PixelMap(GFXPixelMap* pixelMap)
{
    AssignSlot(pEffectMap1, pixelMap, 0, kFlag2EffectMap1PixelMap, kEffectMap1KindFlags, kEffectMap1KindFlags2);
}

// Unlike on effect map 0, the movie bit for this slot is in iFlags2, and GetEffectMap1Kind has to
// look for it there.
void GFXMaterial::SetEffectMap1Movie(MOVMovie* movie)
{
    AssignSlot(pEffectMap1, movie, 0, kFlag2EffectMap1Movie, kEffectMap1KindFlags, kEffectMap1KindFlags2);
}

// Both normal map kinds sit in iFlags, so the second mask is 0 and iFlags2 is left alone.
void GFXMaterial::SetNormalMapTexture(GFXTexture* texture)
{
    AssignSlot(pNormalMap, texture, kFlagNormalMapTexture, 0, kNormalMapKindFlags, 0);
}

void GFXMaterial::SetNormalMapTextureClip(GFXTextureClip* clip)
{
    AssignSlot(pNormalMap, clip, kFlagNormalMapTextureClip, 0, kNormalMapKindFlags, 0);
}

void GFXMaterial::SetSpecularMapTexture(GFXTexture* texture)
{
    AssignSlot(pSpecularMap, texture, kFlagSpecularMapTexture, 0, kSpecularMapKindFlags, 0);
}

void GFXMaterial::SetSpecularMapTextureClip(GFXTextureClip* clip)
{
    AssignSlot(pSpecularMap, clip, kFlagSpecularMapTextureClip, 0, kSpecularMapKindFlags, 0);
}

// Going through the texture setters works for any kind, since a null value clears all of a slot's
// kind bits and releases whatever was there.
void GFXMaterial::ClearMaps()
{
    SetEffectMap0Texture(nullptr);
    SetEffectMap1Texture(nullptr);
    SetNormalMapTexture(nullptr);
    SetSpecularMapTexture(nullptr);
}

// The pointer decides first, so an empty slot has no kind even if a bit is set. Texture is the
// fallback when no other bit matches, which means its own bit is not tested.
GFXMapKind GFXMaterial::GetEffectMap0Kind() const
{
    if (pEffectMap0 == nullptr)
        return kMapKindNone;
    if (iFlags & kFlagEffectMap0RenderMap)
        return kMapKindRenderMap;
    if (iFlags & kFlagEffectMap0TextureClip)
        return kMapKindTextureClip;
    if (iFlags2 & kFlag2EffectMap0PixelMap)
        return kMapKindPixelMap;
    if (iFlags & kFlagEffectMap0Movie)
        return kMapKindMovie;
    return kMapKindTexture;
}

// Follows the same order as for effect map 0, but finds the movie bit in the second flag word.
GFXMapKind GFXMaterial::GetEffectMap1Kind() const
{
    if (pEffectMap1 == nullptr)
        return kMapKindNone;
    if (iFlags & kFlagEffectMap1RenderMap)
        return kMapKindRenderMap;
    if (iFlags & kFlagEffectMap1TextureClip)
        return kMapKindTextureClip;
    if (iFlags2 & kFlag2EffectMap1PixelMap)
        return kMapKindPixelMap;
    if (iFlags2 & kFlag2EffectMap1Movie)
        return kMapKindMovie;
    return kMapKindTexture;
}

GFXMapKind GFXMaterial::GetNormalMapKind() const
{
    if (pNormalMap == nullptr)
        return kMapKindNone;
    return (iFlags & kFlagNormalMapTextureClip) != 0 ? kMapKindTextureClip : kMapKindTexture;
}

GFXMapKind GFXMaterial::GetSpecularMapKind() const
{
    if (pSpecularMap == nullptr)
        return kMapKindNone;
    return (iFlags & kFlagSpecularMapTextureClip) != 0 ? kMapKindTextureClip : kMapKindTexture;
}

// Turns a slot into the texture to bind. The casts rely on the kind matching the object, so it
// should come from the Get...Kind method of the same slot. The time matters only for texture
// clips.
GFXTexture* GFXMaterial::GetMapTexture(RefCounter* map, u8 kind, f32 time)
{
    if (map == nullptr)
        return nullptr;
    switch (kind) {
    case kMapKindTexture:
        return static_cast<GFXTexture*>(map);
    case kMapKindTextureClip:
        return static_cast<GFXTextureClip*>(map)->GetFrameAtTime(time);
    case kMapKindRenderMap:
        return static_cast<GFXRenderMap*>(map)->GetTexture();
    case kMapKindPixelMap:
        return static_cast<GFXPixelMap*>(map)->GetTexture();
    case kMapKindMovie:
        return static_cast<MOVMovie*>(map)->GetTexture();
    // Reached for an empty kind or an unknown value; callers have to cope with a null texture.
    default:
        return nullptr;
    }
}

GFXTexture* GFXMaterial::GetEffectMap0Texture(f32 time) const
{
    return GetMapTexture(pEffectMap0, GetEffectMap0Kind(), time);
}

GFXTexture* GFXMaterial::GetEffectMap1Texture(f32 time) const
{
    return GetMapTexture(pEffectMap1, GetEffectMap1Kind(), time);
}

// No time is passed for this slot, so a texture clip contributes its first frame only. An empty
// slot yields null, as casting a null pointer stays null.
GFXTexture* GFXMaterial::GetNormalMapTexture() const
{
    const GFXMapKind kind = GetNormalMapKind();
    return kind == kMapKindTextureClip ? ClipFirstFrame(pNormalMap) : static_cast<GFXTexture*>(pNormalMap);
}

GFXTexture* GFXMaterial::GetSpecularMapTexture() const
{
    const GFXMapKind kind = GetSpecularMapKind();
    return kind == kMapKindTextureClip ? ClipFirstFrame(pSpecularMap) : static_cast<GFXTexture*>(pSpecularMap);
}

// Modifiers.

bool GFXMaterial::CreateEffectMap0Modifiers()
{
    // An existing record is kept with its values, so calling this twice is harmless. The flag is
    // raised only when a record exists, and false means memory ran out.
    if (pEffectMap0Modifiers == nullptr)
        pEffectMap0Modifiers = CORVANE_NEW(GFXMapModifier, MemoryCategory::Resources);
    if (pEffectMap0Modifiers != nullptr)
        iFlags |= kFlagEffectMap0Modifiers;
    return pEffectMap0Modifiers != nullptr;
}

bool GFXMaterial::CreateEffectMap1Modifiers()
{
    if (pEffectMap1Modifiers == nullptr)
        pEffectMap1Modifiers = CORVANE_NEW(GFXMapModifier, MemoryCategory::Resources);
    if (pEffectMap1Modifiers != nullptr)
        iFlags |= kFlagEffectMap1Modifiers;
    return pEffectMap1Modifiers != nullptr;
}

// Removes a record that would have no effect. The flag is cleared whenever no record remains,
// including when there was none to begin with.
void GFXMaterial::FreeEffectMap0ModifiersIfIdentity()
{
    if (pEffectMap0Modifiers != nullptr && pEffectMap0Modifiers->IsIdentity()) {
        Memory::Free(pEffectMap0Modifiers, true);
        pEffectMap0Modifiers = nullptr;
    }
    if (pEffectMap0Modifiers == nullptr)
        iFlags &= ~kFlagEffectMap0Modifiers;
}

void GFXMaterial::FreeEffectMap1ModifiersIfIdentity()
{
    if (pEffectMap1Modifiers != nullptr && pEffectMap1Modifiers->IsIdentity()) {
        Memory::Free(pEffectMap1Modifiers, true);
        pEffectMap1Modifiers = nullptr;
    }
    if (pEffectMap1Modifiers == nullptr)
        iFlags &= ~kFlagEffectMap1Modifiers;
}

void GFXMaterial::FreeModifiers()
{
    if (pEffectMap0Modifiers != nullptr)
        Memory::Free(pEffectMap0Modifiers, true);
    if (pEffectMap1Modifiers != nullptr)
        Memory::Free(pEffectMap1Modifiers, true);
    // Nulling the pointers lets this run again without a double free, as happens when a load is
    // followed by the destructor.
    pEffectMap0Modifiers = nullptr;
    pEffectMap1Modifiers = nullptr;
    iFlags &= ~(kFlagEffectMap0Modifiers | kFlagEffectMap1Modifiers);
}

void GFXMaterial::SetStaticLightingMode(u8 mode)
{
    // The mode is stored even when it is 0 or above 7, but then the two lightmap flags keep their
    // current state.
    iStaticLightingMode = mode;
    if (mode == 0 || mode > 7)
        return;
    // For modes 1 to 7 both flags are rewritten: 3 and 6 select the lightmap, 2, 5 and 7 the
    // vertex lightmap, 1 and 4 neither. Going from 3 to 5 thus clears one flag and sets the other.
    const bool lightmap = mode == 3 || mode == 6;
    const bool vertexLightmap = mode == 2 || mode == 5 || mode == 7;
    SetFlag(iFlags, kFlagLightmap, lightmap);
    SetFlag(iFlags2, kFlag2VertexLightmap, vertexLightmap);
}

// Referenced resources.

bool GFXMaterial::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter)
{
    // Becomes true only if at least one new entry was added; a map already in the list does not
    // count.
    bool added = false;
    auto visit = [&](Resource* map, bool followReferences) {
        if (map == nullptr)
            return;
        // The filter decides only whether the map itself is listed. An unmodified map is still
        // asked for its own references below.
        if ((type == kEveryType || type == map->GetType()) && (!filter || map->IsModified(false)))
            added = resources.AddIfNotPresent(ResourceRef(static_cast<u8>(map->GetType()), map->GetName())) || added;
        // The call stands left of the || so that it runs even when something was added before; the
        // other way round the search would be cut short.
        if (followReferences)
            added = map->SearchReferencedResources(type, resources, filter) || added;
    };
    const GFXMapKind kind0 = GetEffectMap0Kind();
    const GFXMapKind kind1 = GetEffectMap1Kind();
    // Plain textures and pixel maps are reported but not searched any further.
    visit(pEffectMap0, kind0 == kMapKindRenderMap || kind0 == kMapKindTextureClip || kind0 == kMapKindMovie);
    // A movie on effect map 1 is reported as itself and asked for its own references, as on map 0.
    visit(pEffectMap1, kind1 == kMapKindRenderMap || kind1 == kMapKindTextureClip || kind1 == kMapKindMovie);
    visit(pNormalMap, GetNormalMapKind() == kMapKindTextureClip);
    visit(pSpecularMap, GetSpecularMapKind() == kMapKindTextureClip);
    return added;
}

// File.

bool GFXMaterial::Load()
{
    // The lock spans the whole read because the setters used on the way alter the material; each
    // way out has to undo it.
    LockModified(true);
    File file;
    u8 version = 0;
    if (!OpenForLoad(file, version, kNewestVersion)) {
        LockModified(false);
        return false;
    }
    const bool read = LoadBody(file, version);
    file.Close();
    LockModified(false);
    // A material just read matches its file, so it is marked unmodified once the lock is off.
    SetModified(false, false);
    return read;
}

namespace {

struct MapName {
    u32 resourceType;
    GFXMapKind kind;
    // Both messages are format strings whose single %s takes the map name.
    const char* missing;
    const char* refused;
};

constexpr MapName kTextureName{ResourceType::Texture, kMapKindTexture, "Could not load texture : '%s'",
                               "Did not load texture '%s' (multitexture not supported)"};
constexpr MapName kClipName{ResourceType::TextureClip, kMapKindTextureClip, "Could not load texture clip : '%s'",
                            "Did not load texture clip '%s' (multitexture not supported)"};
constexpr MapName kRenderMapName{ResourceType::RenderMap, kMapKindRenderMap, "Could not load render map : '%s'",
                                 "Did not load render map '%s' (multitexture not supported)"};
constexpr MapName kPixelMapName{ResourceType::PixelMap, kMapKindPixelMap, "Could not load pixel map : '%s'",
                                "Did not load pixel map '%s' (multitexture not supported)"};
constexpr MapName kMovieName{ResourceType::Movie, kMapKindMovie, "Could not load movie : '%s'",
                             "Did not load movie '%s' (multitexture not supported)"};

// Reads one map name and asks the factory for it unless refused; null when absent or refused.
bool ReadMap(File& file, const MapName& map, bool refused, bool silent, Resource*& found)
{
    // The variable is shared between calls, so it is cleared before anything can fail; a map from
    // an earlier name must not be placed twice.
    found = nullptr;
    String name;
    if (!file.ReadString(name))
        return false;
    // The name has been consumed by now even though the map is refused, which keeps the next name
    // in the right place.
    if (refused) {
        if (!silent)
            Log::WarningF(LogCategory::LoadSave, map.refused, name.GetBuffer());
        return true;
    }
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
    // An empty name, as written for a slot without a map, is not looked up and ends in the warning
    // below. A map that cannot be found is no read error: the material loads without it.
    if (factory != nullptr && !name.IsEmpty()) {
        String fullName(kernel->GetResourceFolder());
        fullName.Append(name);
        found = factory->GetResource(map.resourceType, fullName, String(), false);
    }
    if (found == nullptr)
        Log::WarningF(LogCategory::LoadSave, map.missing, name.GetBuffer());
    return true;
}

} // namespace

bool GFXMaterial::ReadMapNames(File& file)
{
    // Names carry no tag in the file. Which ones are present, and to which slot they belong,
    // follows only from the flag bits, so the order of the tests here must equal that in
    // WriteMapNames.
    const GFXDevice::Capabilities* caps = DeviceCapabilities();
    // Without a device (tools, tests) nothing is refused, so that every name survives a round trip.
    const bool multitexture = caps == nullptr || caps->bTextureCombine != 0;
    const bool fragmentPrograms = caps == nullptr || caps->bFragmentProgramSupport != 0;
    // The setters and clears called below change iFlags and iFlags2, so the tests use copies of
    // what the file announced.
    const u32 f = iFlags;
    const u32 f2 = iFlags2;
    Resource* found = nullptr;
    auto place = [&](const MapName& map, bool refused, bool silent, auto setter, auto clear) -> bool {
        if (!ReadMap(file, map, refused, silent, found))
            return false;
        if (found != nullptr) {
            setter(found);
            // The setter took a reference of its own, so the one that came from the factory is
            // given back.
            found->Release();
        } else {
            // Clearing also removes the slot's kind bits, so the flags no longer announce a map
            // that is absent.
            clear();
        }
        return true;
    };
    auto clear0 = [this] { SetEffectMap0Texture(nullptr); };
    auto clear1 = [this] { SetEffectMap1Texture(nullptr); };
    auto clearN = [this] { SetNormalMapTexture(nullptr); };
    auto clearS = [this] { SetSpecularMapTexture(nullptr); };

    // The texture bit may be set together with another kind's bit. The other kind then wins and
    // the texture branch is skipped, so texture plus clip reads one name, not two.
    const bool map0Other = (f & (kEffectMap0KindFlags & ~kFlagEffectMap0Texture)) != 0 || (f2 & kEffectMap0KindFlags2) != 0;
    const bool map1Other = (f & (kEffectMap1KindFlags & ~kFlagEffectMap1Texture)) != 0 || (f2 & kEffectMap1KindFlags2) != 0;
    bool read = true;
    if (read && (f & kFlagEffectMap0Texture) && !map0Other)
        read = place(kTextureName, false, false, [this](Resource* r) { SetEffectMap0Texture(static_cast<GFXTexture*>(r)); }, clear0);
    if (read && (f & kFlagEffectMap0TextureClip))
        read = place(kClipName, false, false, [this](Resource* r) { SetEffectMap0TextureClip(static_cast<GFXTextureClip*>(r)); }, clear0);
    if (read && (f & kFlagEffectMap0RenderMap))
        read = place(kRenderMapName, false, false, [this](Resource* r) { SetEffectMap0RenderMap(static_cast<GFXRenderMap*>(r)); }, clear0);
    if (read && (f2 & kFlag2EffectMap0PixelMap))
        read = place(kPixelMapName, false, false, [this](Resource* r) { SetEffectMap0PixelMap(static_cast<GFXPixelMap*>(r)); }, clear0);
    if (read && (f & kFlagEffectMap0Movie))
        read = place(kMovieName, false, false, [this](Resource* r) { SetEffectMap0Movie(static_cast<MOVMovie*>(r)); }, clear0);

    // The second effect map needs texture combining. Without it the names are still read but the
    // slot stays empty, with a warning for each.
    const bool refuse1 = !multitexture;
    if (read && (f & kFlagEffectMap1Texture) && !map1Other)
        read = place(kTextureName, refuse1, false, [this](Resource* r) { SetEffectMap1Texture(static_cast<GFXTexture*>(r)); }, clear1);
    if (read && (f & kFlagEffectMap1TextureClip))
        read = place(kClipName, refuse1, false, [this](Resource* r) { SetEffectMap1TextureClip(static_cast<GFXTextureClip*>(r)); }, clear1);
    if (read && (f & kFlagEffectMap1RenderMap))
        read = place(kRenderMapName, refuse1, false, [this](Resource* r) { SetEffectMap1RenderMap(static_cast<GFXRenderMap*>(r)); }, clear1);
    if (read && (f2 & kFlag2EffectMap1PixelMap))
        read = place(kPixelMapName, refuse1, false, [this](Resource* r) { SetEffectMap1PixelMap(static_cast<GFXPixelMap*>(r)); }, clear1);
    if (read && (f2 & kFlag2EffectMap1Movie))
        read = place(kMovieName, refuse1, false, [this](Resource* r) { SetEffectMap1Movie(static_cast<MOVMovie*>(r)); }, clear1);

    // Normal and specular maps depend on fragment programs and are refused silently, as the true
    // passed for silent shows.
    const bool refuseSurface = !fragmentPrograms;
    if (read && (f & kFlagNormalMapTexture) && !(f & kFlagNormalMapTextureClip))
        read = place(kTextureName, refuseSurface, true, [this](Resource* r) { SetNormalMapTexture(static_cast<GFXTexture*>(r)); }, clearN);
    if (read && (f & kFlagNormalMapTextureClip))
        read = place(kClipName, refuseSurface, true, [this](Resource* r) { SetNormalMapTextureClip(static_cast<GFXTextureClip*>(r)); }, clearN);
    if (read && (f & kFlagSpecularMapTexture) && !(f & kFlagSpecularMapTextureClip))
        read = place(kTextureName, refuseSurface, true, [this](Resource* r) { SetSpecularMapTexture(static_cast<GFXTexture*>(r)); }, clearS);
    if (read && (f & kFlagSpecularMapTextureClip))
        read = place(kClipName, refuseSurface, true, [this](Resource* r) { SetSpecularMapTextureClip(static_cast<GFXTextureClip*>(r)); }, clearS);
    return read;
}

bool GFXMaterial::ReadModifiers(File& file, u8 version, bool present, bool created, GFXMapModifier* modifiers)
{
    // An absent record takes up no bytes in the file, so nothing is read.
    if (!present)
        return true;
    // The two leading bytes arrived in versions 9 and 10, so a record is 100 bytes in version 8,
    // 101 in version 9 and 102 from version 10 on.
    const u32 headerBytes = (version >= 9 ? 1u : 0u) + (version >= 10 ? 1u : 0u);
    // A record that could not be allocated is read past, so that what follows stays in step.
    if (!created)
        return SkipBytes(file, headerBytes + 5 * kWaveBytes);
    if (version >= 9 && !file.ReadUInt8(modifiers->iTexCoordMode))
        return false;
    if (version >= 10 && !file.ReadUInt8(modifiers->iAnimatedMask))
        return false;
    // Offsets come before scales in the file; SaveBody writes the five waves in this same order.
    return ReadWave(file, modifiers->oOffsetU) && ReadWave(file, modifiers->oOffsetV) &&
           ReadWave(file, modifiers->oScaleU) && ReadWave(file, modifiers->oScaleV) && ReadWave(file, modifiers->oWave5);
}

// Reads the fixed fields straight into the material but keeps the flags in locals, then empties
// the slots, installs the flags, and reads names and modifier records. Settings that older
// versions lacked are derived at the end. Any new field read here also needs saving and restoring
// for the failure path.
bool GFXMaterial::LoadBody(File& file, u8 version)
{
    // A file that ends early leaves the fields as they were and the slots empty.
    const u32 savedFlags = iFlags;
    const u32 savedFlags2 = iFlags2;
    const u8 savedBytes[8] = {iTextureAddressingMode, iTextureFilteringMode, iTextureCombineMode, iSortKey,
                              iDepthBias, iShininess, iOpacity, iOpacityThreshold};
    const u32 savedColors[5] = {iEmissive, iAmbient, iDiffuse, iSpecular, iFresnel};
    f32 savedParams[4];
    for (u32 i = 0; i < 4; ++i)
        savedParams[i] = fEffectParams[i];
    const u8 savedMode = iStaticLightingMode;
    const u8 savedSpare = iSpareByte;

    bool read = true;
    // After the first failure this does nothing, so the sequence below can be written without a
    // test after each field.
    auto readU8 = [&](u8& value) { read = read && file.ReadUInt8(value); };
    // Up to version 5 four bytes stood here; they are read past and the mode is fixed at 1.
    if (version <= 5) {
        u32 ignored = 0;
        read = file.ReadUInt32(ignored);
        iTextureCombineMode = 1;
    } else {
        readU8(iTextureCombineMode);
        // Versions 6 and 7 numbered the modes one lower, so a stored 2 becomes 3.
        if (read && (version == 6 || version == 7))
            ++iTextureCombineMode;
    }
    if (version >= 14)
        for (f32& param : fEffectParams)
            read = read && file.ReadFloat(param);
    // Has to follow both reads above: it tests the converted mode and replaces a parameter that
    // versions 14 to 18 did store.
    if (version <= 18 && iTextureCombineMode != 5)
        fEffectParams[0] = 1.0f;
    u32 fileFlags = 0;
    read = read && file.ReadUInt32(fileFlags);
    // Files before version 20 have no second flag word, so the material's current one is kept.
    u32 fileFlags2 = iFlags2;
    if (version >= 20)
        read = read && file.ReadUInt32(fileFlags2);
    read = read && ReadRGBA(file, iEmissive) && ReadRGBA(file, iAmbient) && ReadRGBA(file, iDiffuse) &&
           ReadRGBA(file, iSpecular);
    if (version >= 12) {
        readU8(iShininess);
        readU8(iOpacity);
    } else {
        // Before version 12 both settings were floats from 0 to 1. They start at 0 so that a
        // failed read still converts a defined value.
        f32 shininess = 0.0f;
        f32 opacity = 0.0f;
        read = read && file.ReadFloat(shininess) && file.ReadFloat(opacity);
        iShininess = UnitToByte(shininess);
        iOpacity = UnitToByte(opacity);
    }
    // The version tests below follow the order of the bytes in the file, not the order of the
    // versions, so they cannot be sorted or merged.
    if (version >= 11)
        readU8(iSortKey);
    if (version >= 12)
        readU8(iDepthBias);
    if (version >= 15)
        readU8(iOpacityThreshold);
    if (version >= 17)
        readU8(iSpareByte);
    // This float is read only to step over it; SaveBody writes 0 in its place.
    if (version >= 16) {
        f32 ignored = 0.0f;
        read = read && file.ReadFloat(ignored);
    }
    if (version >= 4) {
        readU8(iTextureAddressingMode);
        readU8(iTextureFilteringMode);
    }

    // The slots are filled by the names below, each through its setter, from the file's kind bits.
    ClearMaps();
    FreeModifiers();
    if (read) {
        // Installed only after the slots were emptied, because clearing a slot wipes its kind bits
        // and ReadMapNames needs those from the file.
        iFlags = fileFlags;
        iFlags2 = fileFlags2;
        read = ReadMapNames(file);
    }
    if (read && version < 7) {
        iFlags |= kFlagDepthWrite;
        // Files this old hold no modifiers records.
        iFlags &= ~(kFlagEffectMap0Modifiers | kFlagEffectMap1Modifiers);
    } else if (read) {
        // What the file announces is remembered separately from what could be created. A record
        // that is wanted but not created still has to be skipped in the file.
        const bool wants0 = (iFlags & kFlagEffectMap0Modifiers) != 0;
        const bool wants1 = (iFlags & kFlagEffectMap1Modifiers) != 0;
        // The bits are taken out here and raised again by the create methods, so they end up set
        // only for records that exist.
        iFlags &= ~(kFlagEffectMap0Modifiers | kFlagEffectMap1Modifiers);
        const bool created0 = wants0 && CreateEffectMap0Modifiers();
        read = ReadModifiers(file, version, wants0, created0, pEffectMap0Modifiers);
        // Includes the read state, so nothing is allocated for the second map once the first
        // record has failed.
        const bool created1 = read && wants1 && CreateEffectMap1Modifiers();
        read = read && ReadModifiers(file, version, wants1, created1, pEffectMap1Modifiers);
        if (read && version >= 18)
            read = ReadRGBA(file, iFresnel);
        if (read && version >= 23) {
            u8 mode = 0;
            // Goes through the setter so that, for modes 1 to 7, the two lightmap flags from the
            // file are brought in line with the mode.
            read = file.ReadUInt8(mode);
            if (read)
                SetStaticLightingMode(mode);
        }
        if (version <= 11)
            iFlags |= kFlagDepthWrite;
    }
    // Up to version 20 this bit is switched on regardless of the file, and up to version 21 the
    // depth test as well.
    if (read && version <= 20)
        iFlags2 |= kFlag2OpacityThresholdEnabled;
    if (read && version <= 21)
        iFlags2 |= kFlag2DepthTest;
    // Up to version 22 the mode is derived from the flags. The lightmap takes precedence: with
    // both bits set the mode is 3 and the vertex bit is dropped; with neither it is 1.
    if (read && version <= 22 && (iFlags & kFlagStaticLighting) != 0) {
        if (iFlags & kFlagLightmap) {
            iStaticLightingMode = 3;
            iFlags2 &= ~kFlag2VertexLightmap;
        } else if (iFlags2 & kFlag2VertexLightmap) {
            iStaticLightingMode = 2;
        } else {
            iStaticLightingMode = 1;
        }
    }
    if (read)
        return true;

    // Maps and records read so far are released before the flags go back, since clearing the slots
    // edits those flags.
    ClearMaps();
    FreeModifiers();
    // The previous maps and modifiers were already given up, so their bits are masked out of the
    // restored flags; otherwise the flags would announce things that no longer exist.
    iFlags = savedFlags & ~(kEffectMap0KindFlags | kEffectMap1KindFlags | kNormalMapKindFlags | kSpecularMapKindFlags |
                            kFlagEffectMap0Modifiers | kFlagEffectMap1Modifiers);
    iFlags2 = savedFlags2 & ~(kEffectMap0KindFlags2 | kEffectMap1KindFlags2);
    // The order must match savedBytes above, as the values are paired by position alone.
    u8* bytes[8] = {&iTextureAddressingMode, &iTextureFilteringMode, &iTextureCombineMode, &iSortKey,
                    &iDepthBias, &iShininess, &iOpacity, &iOpacityThreshold};
    for (u32 i = 0; i < 8; ++i)
        *bytes[i] = savedBytes[i];
    u32* colors[5] = {&iEmissive, &iAmbient, &iDiffuse, &iSpecular, &iFresnel};
    for (u32 i = 0; i < 5; ++i)
        *colors[i] = savedColors[i];
    for (u32 i = 0; i < 4; ++i)
        fEffectParams[i] = savedParams[i];
    iStaticLightingMode = savedMode;
    iSpareByte = savedSpare;
    Log::Warning(LogCategory::LoadSave, "Could not read material file");
    return false;
}

// The maps are released before the file is opened, so a file that will not open leaves the
// material without maps. OnReloaded is called only after a successful load.
bool GFXMaterial::Reload()
{
    LockModified(true);
    ClearMaps();
    FreeModifiers();
    LockModified(false);
    return Load() && OnReloaded();
}

// Writes a name for exactly those bits that make ReadMapNames read one, in the same order. A
// change to one must be made in the other.
void GFXMaterial::WriteMapNames(File& file) const
{
    const u32 f = iFlags;
    const u32 f2 = iFlags2;
    // A slot whose bit is set but which holds no map still gets an empty string, because the
    // reader will expect a name there.
    auto name = [&file](const Resource* map) { file.WriteString(map != nullptr ? map->GetName() : String()); };
    const bool map0Other = (f & (kEffectMap0KindFlags & ~kFlagEffectMap0Texture)) != 0 || (f2 & kEffectMap0KindFlags2) != 0;
    const bool map1Other = (f & (kEffectMap1KindFlags & ~kFlagEffectMap1Texture)) != 0 || (f2 & kEffectMap1KindFlags2) != 0;
    if ((f & kFlagEffectMap0Texture) && !map0Other)
        name(pEffectMap0);
    if (f & kFlagEffectMap0TextureClip)
        name(pEffectMap0);
    if (f & kFlagEffectMap0RenderMap)
        name(pEffectMap0);
    if (f2 & kFlag2EffectMap0PixelMap)
        name(pEffectMap0);
    if (f & kFlagEffectMap0Movie)
        name(pEffectMap0);
    if ((f & kFlagEffectMap1Texture) && !map1Other)
        name(pEffectMap1);
    if (f & kFlagEffectMap1TextureClip)
        name(pEffectMap1);
    if (f & kFlagEffectMap1RenderMap)
        name(pEffectMap1);
    if (f2 & kFlag2EffectMap1PixelMap)
        name(pEffectMap1);
    if (f2 & kFlag2EffectMap1Movie)
        name(pEffectMap1);
    if ((f & kFlagNormalMapTexture) && !(f & kFlagNormalMapTextureClip))
        name(pNormalMap);
    if (f & kFlagNormalMapTextureClip)
        name(pNormalMap);
    if ((f & kFlagSpecularMapTexture) && !(f & kFlagSpecularMapTextureClip))
        name(pSpecularMap);
    if (f & kFlagSpecularMapTextureClip)
        name(pSpecularMap);
}

// Writes the layout LoadBody expects for the newest version, so every optional field is present
// and no version test is needed. Field order here and there must stay equal.
bool GFXMaterial::SaveBody(File& file)
{
    // Saving can change the material in memory: modifier records without effect are freed here,
    // not merely left out of the file.
    FreeEffectMap0ModifiersIfIdentity();
    FreeEffectMap1ModifiersIfIdentity();
    // The flags announce exactly the records that follow.
    SetFlag(iFlags, kFlagEffectMap0Modifiers, pEffectMap0Modifiers != nullptr);
    SetFlag(iFlags, kFlagEffectMap1Modifiers, pEffectMap1Modifiers != nullptr);
    file.WriteUInt8(iTextureCombineMode);
    for (f32 param : fEffectParams)
        file.WriteFloat(param);
    file.WriteUInt32(iFlags);
    file.WriteUInt32(iFlags2);
    WriteRGBA(file, iEmissive);
    WriteRGBA(file, iAmbient);
    WriteRGBA(file, iDiffuse);
    WriteRGBA(file, iSpecular);
    // The array order is the file order, with opacity threshold and spare byte after the depth
    // bias, as LoadBody reads them.
    const u8 bytes[6] = {iShininess, iOpacity, iSortKey, iDepthBias, iOpacityThreshold, iSpareByte};
    for (u8 byte : bytes)
        file.WriteUInt8(byte);
    // Fills the place of the float that LoadBody reads and drops from version 16 on; leaving it
    // out would shift everything after it.
    file.WriteFloat(0.0f);
    file.WriteUInt8(iTextureAddressingMode);
    file.WriteUInt8(iTextureFilteringMode);
    WriteMapNames(file);
    for (const GFXMapModifier* modifiers : {pEffectMap0Modifiers, pEffectMap1Modifiers}) {
        // Writes nothing for a missing record, which agrees with the flag bits set above.
        if (modifiers == nullptr)
            continue;
        file.WriteUInt8(modifiers->iTexCoordMode);
        file.WriteUInt8(modifiers->iAnimatedMask);
        WriteWave(file, modifiers->oOffsetU);
        WriteWave(file, modifiers->oOffsetV);
        WriteWave(file, modifiers->oScaleU);
        WriteWave(file, modifiers->oScaleV);
        WriteWave(file, modifiers->oWave5);
    }
    WriteRGBA(file, iFresnel);
    return file.WriteUInt8(iStaticLightingMode);
}

bool GFXMaterial::Save(const String& path)
{
    const bool toExplicitPath = !path.IsEmpty();
    // Each OnSaveStart is matched by one OnSaveEnd, also when the file cannot be opened.
    OnSaveStart(toExplicitPath);
    File file;
    if (!OpenForSave(file, kNewestVersion, path)) {
        OnSaveEnd(toExplicitPath, false);
        return false;
    }
    bool written = SaveBody(file);
    // Close comes first in the expression so that the file is closed even after a failed write,
    // and a failed close counts as a failed save.
    written = file.Close() && written;
    // OnSaveEnd stands on the left so that it is told of a failure as well; with the operands
    // swapped it would be skipped.
    return OnSaveEnd(toExplicitPath, written) && written;
}

} // namespace Corvane::EngineCore
