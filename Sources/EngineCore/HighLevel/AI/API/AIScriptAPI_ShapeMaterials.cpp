/*
 * Turns script calls into per-subset material overrides on an object's mesh instance, and reads
 * overrides, material maps and the state of effect map 0's movie back as script results. A setter
 * resolves argument 1 to the instance, checks the subset, converts the numbers and hands them to
 * the instance, which keeps one override record per subset. A getter looks that record up and
 * answers fixed defaults when there is none. The public functions are mostly thin: they pass a
 * member pointer or a slot to a shared body. A body returns the number of results it pushed, and
 * that number is the same on every path.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_ShapeMaterials.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptShapeArguments.h"
#include "EngineCore/HighLevel/AI/API/ScriptShapeColors.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"


namespace Corvane::EngineCore {

namespace ShapeMaterialsDetail {

using Params = GFXMeshInstance::OverriddenParams;
using ColorSetter = void (GFXMeshInstance::*)(u32, u32);

// Used here by the shininess getter alone, whose record holds bytes; packed colours are unpacked
// through UnitOf.
constexpr f32 kByteToUnit = ScriptShapeColors::kByteToUnit;
// Scripts give and get UV rotation angles in degrees while the record holds radians. This factor
// and the next must stay inverses, or an angle that is set and read back would drift: 90 is stored
// as about 1.5708 and reads as about 90 again.
constexpr f32 kDegreesToRadians = 0.017453292f;
constexpr f32 kRadiansToDegrees = 57.29578f;

// Null when argument 1 leads to no mesh instance. Callers either test for that or pass the pointer
// to ReadRecord, which tests it.
GFXMeshInstance* ReadInstance(const ScriptFrame& frame) { return ScriptShapeArguments::ReadMeshInstance(frame, 1); }

// A subset that a setter may create records for: below the subset index limit.
bool ReadNewSubset(const ScriptFrame& frame, u32 position, u32& subset)
{
    // The output is meaningful only after a true result, so callers test the return value before
    // they use the subset. The getters pass their raw index to the lookup instead.
    return ScriptShapeArguments::ReadSubsetIndex(frame, position, subset);
}

u32 SubsetCountOf(const GFXMeshInstance& instance)
{
    // An instance without a mesh counts as having no subsets, so the whole-mesh loops end at once
    // instead of reading a null mesh.
    return instance.GetMesh() != nullptr ? instance.GetMesh()->GetSubsetCount() : 0;
}

constexpr auto ChannelByte = &ScriptShapeColors::ChannelByte;
constexpr auto Clamp01 = &ScriptShapeColors::Clamp01;
constexpr auto UnitOf = &ScriptShapeColors::UnitOf;

// Four numbers from 0 to 1 as the bytes R << 24 | G << 16 | B << 8 | low byte.
u32 ReadPackedColor(const ScriptFrame& frame, u32 first)
{
    // Each number is clamped before it becomes a byte, so no channel can spill into the bits of
    // its neighbour. The bytes 255, 0, 0 and 255 pack to 0xFF0000FF. Four consecutive arguments
    // are read, starting at first.
    return ChannelByte(Clamp01(frame.ReadNumber(first))) << 24 | ChannelByte(Clamp01(frame.ReadNumber(first + 1))) << 16 |
           ChannelByte(Clamp01(frame.ReadNumber(first + 2))) << 8 | ChannelByte(Clamp01(frame.ReadNumber(first + 3)));
}

// The inverse of ReadPackedColor: bytes are taken from the top down, so the results come back in
// the order in which a setter takes them.
void PushColor(ScriptFrame& frame, u32 color)
{
    frame.PushNumber(UnitOf(color, 24));
    frame.PushNumber(UnitOf(color, 16));
    frame.PushNumber(UnitOf(color, 8));
    frame.PushNumber(UnitOf(color, 0));
}

void PushName(ScriptFrame& frame, const Resource* resource)
{
    // No resource is answered as an empty text rather than by pushing nothing, because the callers
    // return a fixed result count.
    if (resource == nullptr)
        frame.PushString("", 0);
    else
        frame.PushString(resource->GetName().GetBuffer(), resource->GetName().GetCharacterCount());
}

// The record keeps its maps as RefCounter pointers. The cast is unchecked and relies on the map
// setters of this file, which store nothing but resource types; null stays null.
const Resource* AsResource(const RefCounter* map) { return static_cast<const Resource*>(map); }

// The record of the subset that argument 2 names, null when the instance has none for it.
const Params* ReadRecord(const ScriptFrame& frame, const GFXMeshInstance* instance)
{
    // Looks up without creating: the instance is const here, so asking about a subset never gives
    // it a record. Callers use the pointer within the same call only.
    return instance != nullptr ? instance->GetSubsetOverriddenParams(frame.ReadIndex(2)) : nullptr;
}

// A resource by its full name, with the factory's reference, or null when it cannot be had.
Resource* FetchNamed(u32 type, const String& fullName)
{
    // A missing factory is treated like a resource that cannot be found, so the override call then
    // changes nothing.
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    return factory != nullptr ? factory->GetResource(type, fullName, String(), false) : nullptr;
}

// Colour overrides: one subset (subset in argument 2, colour from argument 3) or every subset
// of the mesh (colour from argument 2).
int OverrideSubsetColor(ScriptFrame& frame, ColorSetter setter)
{
    u32 subset = 0;
    // The instance is tested before the subset is read. Either failure leaves the overrides
    // untouched, and the script gets no result that would tell it so.
    if (GFXMeshInstance* instance = ReadInstance(frame); instance != nullptr && ReadNewSubset(frame, 2, subset))
        (instance->*setter)(subset, ReadPackedColor(frame, 3));
    return 0;
}

// The colour sits one argument earlier than in the subset form: arguments 2 to 5 here, 3 to 6
// there.
int OverrideMeshColor(ScriptFrame& frame, ColorSetter setter)
{
    if (GFXMeshInstance* instance = ReadInstance(frame)) {
        // Read once ahead of the loop, since the same packed colour goes to every subset.
        const u32 color = ReadPackedColor(frame, 2);
        for (u32 subset = 0; subset < SubsetCountOf(*instance); ++subset)
            (instance->*setter)(subset, color);
    }
    return 0;
}

int GetSubsetColor(ScriptFrame& frame, u32 Params::*field)
{
    // A missing instance, a missing record and a colour whose four bytes are zero all read the
    // same, so a script cannot tell them apart by this result.
    const Params* record = ReadRecord(frame, ReadInstance(frame));
    PushColor(frame, record != nullptr ? record->*field : 0u);
    return 4;
}

// Fresnel: colour and intensity bytes, then the factor clamped to 0..1 as a float.
void OverrideFresnel(GFXMeshInstance& instance, u32 subset, const ScriptFrame& frame, u32 first)
{
    // Takes five numbers from first on: arguments 3 to 7 in the subset form, 2 to 6 in the
    // whole-mesh form. The first four are packed into bytes; the fifth keeps its float precision.
    instance.OverrideSubsetMaterialFresnel(subset, ReadPackedColor(frame, first), Clamp01(frame.ReadNumber(first + 4)));
}

// Returns the result count itself, so that getters can end with this call.
int PushPair(ScriptFrame& frame, f32 first, f32 second)
{
    frame.PushNumber(first);
    frame.PushNumber(second);
    return 2;
}

// The deprecated additional colours: the subset's own material colour (black without one) plus
// the given colour, saturated per channel, with a full factor. The base is the material, not
// the previous override, so repeating a call gives the same colour.
void AddToMaterialColor(GFXMeshInstance& instance, u32 subset, const ScriptFrame& frame, u32 first,
                        u32 GFXMaterial::*base, ColorSetter setter)
{
    // The base comes from the material and not from the override record, which is what keeps
    // repeated calls from adding up.
    const GFXMaterial* material = instance.GetMaterial(subset);
    const u32 from = material != nullptr ? material->*base : 0u;
    // The low byte starts at 255 and the loop fills only the three bytes above it.
    u32 color = 0xFFu;
    for (u32 channel = 0; channel < 3; ++channel) {
        // Channels 0, 1 and 2 give the shifts 24, 16 and 8, so the low byte of the material's
        // colour is never added in.
        const u32 shift = 24 - 8 * channel;
        const u32 sum = ((from >> shift) & 0xFFu) + ChannelByte(Clamp01(frame.ReadNumber(first + channel)));
        // A base byte of 200 plus a given 100 makes 300, which is held at 255. Without the limit
        // the extra bit would carry into the channel above, or be lost in the case of red.
        color |= (sum > 255u ? 255u : sum) << shift;
    }
    (instance.*setter)(subset, color);
}

int AddSubsetColor(ScriptFrame& frame, u32 GFXMaterial::*base, ColorSetter setter)
{
    u32 subset = 0;
    // Reads three colour numbers, arguments 3 to 5; there is no fourth one because the low byte is
    // fixed.
    if (GFXMeshInstance* instance = ReadInstance(frame); instance != nullptr && ReadNewSubset(frame, 2, subset))
        AddToMaterialColor(*instance, subset, frame, 3, base, setter);
    return 0;
}

int AddMeshColor(ScriptFrame& frame, u32 GFXMaterial::*base, ColorSetter setter)
{
    // Each subset can have a different material, so the sum is worked out anew for each one,
    // unlike OverrideMeshColor, which writes one colour everywhere.
    if (GFXMeshInstance* instance = ReadInstance(frame))
        for (u32 subset = 0; subset < SubsetCountOf(*instance); ++subset)
            AddToMaterialColor(*instance, subset, frame, 2, base, setter);
    return 0;
}

// Map slots of a subset's override record, and each slot's operation for each map kind.
enum MapSlot : u32 { kSlotEffectMap0, kSlotEffectMap1, kSlotNormalMap, kSlotSpecularMap };

// Gives setters that take different map types one common signature, so that they fit in a single
// table. The downcast is unchecked: the caller must pass a map whose real type belongs to the
// chosen entry, or null.
template <typename T, void (GFXMeshInstance::*Setter)(u32, T*)>
void SetMapAs(GFXMeshInstance& instance, u32 subset, Resource* map)
{
    (instance.*Setter)(subset, static_cast<T*>(map));
}

using MapSetter = void (*)(GFXMeshInstance&, u32, Resource*);

// The entries must stand in the order of the map kind values, since the kind is used as the index.
// Entry 0 is a null pointer that must never be called. A new map kind needs an entry here, a wider
// table and a case in ResourceTypeOfKind.
#define CORVANE_SHAPE_MAP_SETTERS(SLOT)                                                                     \
    {nullptr, &SetMapAs<GFXTexture, &GFXMeshInstance::OverrideSubsetMaterial##SLOT##Texture>,               \
     &SetMapAs<GFXTextureClip, &GFXMeshInstance::OverrideSubsetMaterial##SLOT##TextureClip>,                \
     &SetMapAs<GFXRenderMap, &GFXMeshInstance::OverrideSubsetMaterial##SLOT##RenderMap>,                    \
     &SetMapAs<MOVMovie, &GFXMeshInstance::OverrideSubsetMaterial##SLOT##Movie>,                            \
     &SetMapAs<GFXPixelMap, &GFXMeshInstance::OverrideSubsetMaterial##SLOT##PixelMap>}

// Rows are indexed by MapSlot and columns by map kind, so the rows must keep the order of that
// enum.
constexpr MapSetter kMapSetters[4][6] = {CORVANE_SHAPE_MAP_SETTERS(EffectMap0), CORVANE_SHAPE_MAP_SETTERS(EffectMap1),
                                         CORVANE_SHAPE_MAP_SETTERS(NormalMap), CORVANE_SHAPE_MAP_SETTERS(SpecularMap)};

#undef CORVANE_SHAPE_MAP_SETTERS

// The resource type a map kind loads, 0 for a value that is no map kind.
u32 ResourceTypeOfKind(u32 kind)
{
    // This is also the range check for kinds that a script passes: a value outside the five gives
    // 0, and OverrideMap stops on that before it would index kMapSetters.
    switch (kind) {
    case kMapKindTexture: return ResourceType::Texture;
    case kMapKindTextureClip: return ResourceType::TextureClip;
    case kMapKindRenderMap: return ResourceType::RenderMap;
    case kMapKindMovie: return ResourceType::Movie;
    case kMapKindPixelMap: return ResourceType::PixelMap;
    default: return 0;
    }
}

u32 KindOfResourceType(u32 type)
{
    // Searches the forward mapping instead of keeping a second table, so the two directions cannot
    // disagree. A resource of another type ends up as kMapKindNone.
    for (u32 kind = kMapKindTexture; kind <= kMapKindPixelMap; ++kind)
        if (ResourceTypeOfKind(kind) == type)
            return kind;
    return kMapKindNone;
}

// The subsets a map override reaches: the one of argument 2, or every subset of the mesh.
struct SubsetRange {
    // The range is half open: subset 4 alone is 4 to 5, and a mesh of three subsets is 0 to 3. A
    // default range is empty.
    u32 first = 0;
    u32 end = 0;
};

// The kind selects the table entry even when the map is null, so it must be one of the five map
// kinds in either case.
void ApplyMap(GFXMeshInstance& instance, MapSlot slot, SubsetRange range, Resource* map, u32 kind)
{
    for (u32 subset = range.first; subset < range.end; ++subset)
        kMapSetters[slot][kind](instance, subset, map);
}

// One body for the eight map overrides. The map is argument 3 of the subset forms and argument 2
// of the whole-mesh forms; its kind follows it and is read only when the call passes exactly
// that many arguments (a texture otherwise). Effect map 0 also takes a resource handle of a map
// type, and takes nothing but a handle or a text; the other slots read the map as text (a number
// as its text, anything else as no name). No name removes the override whatever the kind.
int OverrideMap(ScriptFrame& frame, MapSlot slot, bool wholeMesh)
{
    GFXMeshInstance* instance = ReadInstance(frame);
    if (instance == nullptr)
        return 0;
    SubsetRange range;
    if (wholeMesh) {
        range.end = SubsetCountOf(*instance);
        // Stops before the map argument is looked at, so no resource is loaded for a mesh that has
        // no subset to show it.
        if (range.end == 0)
            return 0;
    } else {
        if (!ReadNewSubset(frame, 2, range.first))
            return 0;
        range.end = range.first + 1;
    }
    // The kind argument below is placed relative to this position, so both forms share the rest of
    // the body.
    const u32 mapPosition = wholeMesh ? 2 : 3;
    if (slot == kSlotEffectMap0) {
        const ScriptFrame::ValueKind given = frame.GetKind(mapPosition);
        if (given == ScriptFrame::kHandle) {
            // When there is no runtime, or the handle does not resolve to a resource, the map
            // stays null and the present override is left as it is; a bad handle does not remove
            // it.
            AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
            Resource* map = runtime != nullptr ? static_cast<Resource*>(ScriptHandles::ResolvePointer(
                                                     frame, mapPosition, *runtime, AIRuntime::kHandleResource))
                                               : nullptr;
            // The kind is taken from the resource's own type, so a kind argument after a handle is
            // ignored. Nothing is released on this path: the Release further down belongs to the
            // reference that the factory gives.
            const u32 kind = map != nullptr ? KindOfResourceType(map->GetType()) : u32(kMapKindNone);
            if (kind != kMapKindNone)
                ApplyMap(*instance, slot, range, map, kind);
            return 0;
        }
        // For this slot a nil or a number changes nothing, while in the other slots a nil reads as
        // no name and removes the override.
        if (given != ScriptFrame::kString)
            return 0;
    }
    const String name = ScriptShapeArguments::ReadResourceName(frame, mapPosition);
    if (name.IsEmpty()) {
        // Removal passes null through the texture entry because some setter has to carry it and
        // the entry for no kind is empty.
        ApplyMap(*instance, slot, range, nullptr, kMapKindTexture);
        return 0;
    }
    // In the subset form the map is argument 3, so the kind is read from argument 4 when exactly
    // four arguments were passed. With three, or with five, the name is loaded as a texture. The
    // whole-mesh form reads the kind when there are exactly three.
    const u32 kind = frame.GetArgumentCount() == mapPosition + 1 ? frame.ReadIndex(mapPosition + 1) : u32(kMapKindTexture);
    const u32 type = ResourceTypeOfKind(kind);
    // An unknown kind leaves the present override in place, and so does a name that cannot be
    // fetched.
    if (type == 0)
        return 0;
    if (Resource* map = FetchNamed(type, name)) {
        ApplyMap(*instance, slot, range, map, kind);
        // Gives back the reference that came with the fetch, and only after every subset has been
        // handed the map; releasing it earlier could free the map in the middle of the loop.
        map->Release();
    }
    return 0;
}

// The name of an override map (one result).
int GetOverrideMapName(ScriptFrame& frame, RefCounter* Params::*field)
{
    const Params* record = ReadRecord(frame, ReadInstance(frame));
    // Works for a map of any kind because the name belongs to the Resource base. No record and a
    // record with an empty slot both give an empty text.
    PushName(frame, record != nullptr ? AsResource(record->*field) : nullptr);
    return 1;
}

// A map of the subset's own material: its resource's name and kind, "" and 0 without one.
int GetMaterialMap(ScriptFrame& frame, Resource* (GFXMaterial::*map)() const, GFXMapKind (GFXMaterial::*kindOf)() const)
{
    const GFXMeshInstance* instance = ReadInstance(frame);
    // Asks the material and not the override record, so an active override does not show in this
    // answer.
    const GFXMaterial* material = instance != nullptr ? instance->GetMaterial(frame.ReadIndex(2)) : nullptr;
    const Resource* resource = material != nullptr ? (material->*map)() : nullptr;
    // The kind is asked for only when there is a map, and the name is withheld when the kind is
    // none, so the two results always agree on whether a map exists.
    const u32 kind = resource != nullptr ? static_cast<u32>((material->*kindOf)()) : 0u;
    PushName(frame, kind != kMapKindNone ? resource : nullptr);
    frame.PushNumber(static_cast<f32>(kind));
    return 2;
}

// UV transforms of the effect maps: setters create the record, getters answer a new record's
// values when there is none.
template <typename V> using UVField = V Params::*;
using UVVectorSetter2 = void (GFXMeshInstance::*)(u32, const Vector2&);
using UVVectorSetter3 = void (GFXMeshInstance::*)(u32, const Vector3&);

int SetUV(ScriptFrame& frame, UVVectorSetter2 setter)
{
    u32 subset = 0;
    // Both numbers pass unclamped, so negative values and values above 1 reach the instance as
    // given.
    if (GFXMeshInstance* instance = ReadInstance(frame); instance != nullptr && ReadNewSubset(frame, 2, subset))
        (instance->*setter)(subset, Vector2(frame.ReadNumber(3), frame.ReadNumber(4)));
    return 0;
}

int SetUVRotation(ScriptFrame& frame, UVVectorSetter3 setter)
{
    u32 subset = 0;
    // Only the third number is an angle: 180 becomes about 3.14159. The first two pass unchanged.
    if (GFXMeshInstance* instance = ReadInstance(frame); instance != nullptr && ReadNewSubset(frame, 2, subset))
        (instance->*setter)(subset, Vector3(frame.ReadNumber(3), frame.ReadNumber(4), frame.ReadNumber(5) * kDegreesToRadians));
    return 0;
}

const Params& RecordOrNew(const ScriptFrame& frame)
{
    // Static because a reference to it is returned, and const because all calls share it. The
    // defaults come from the record type itself, so the getters follow when its initial values
    // change.
    static const Params fresh;
    const Params* record = ReadRecord(frame, ReadInstance(frame));
    return record != nullptr ? *record : fresh;
}

int GetUV(ScriptFrame& frame, UVField<Vector2> field)
{
    const Vector2& value = RecordOrNew(frame).*field;
    return PushPair(frame, value.x, value.y);
}

int GetUVRotation(ScriptFrame& frame, UVField<Vector3> field)
{
    const Vector3& value = RecordOrNew(frame).*field;
    frame.PushNumber(value.x);
    frame.PushNumber(value.y);
    frame.PushNumber(value.z * kRadiansToDegrees);
    return 3;
}

// The movie shown in effect map 0 of the subset of argument 2: the override's when the record
// holds a movie override (none when it holds no movie), else the material's own movie. A subset
// without a material of the instance has none.
MOVMovie* FindEffectMap0Movie(const ScriptFrame& frame)
{
    const GFXMeshInstance* instance = ReadInstance(frame);
    if (instance == nullptr)
        return nullptr;
    // Used for both the material and the record, so the two lookups are about the same subset.
    const u32 subset = frame.ReadIndex(2);
    const GFXMaterial* material = instance->GetMaterial(subset);
    if (material == nullptr)
        return nullptr;
    // The kind is tested before the cast because the same field holds maps of every kind. An
    // override of another kind, such as a texture, does not end the search: the material's own
    // movie is still found.
    if (const Params* record = instance->GetSubsetOverriddenParams(subset);
        record != nullptr && record->iEffectMap0OverrideKind == kMapKindMovie)
        return static_cast<MOVMovie*>(const_cast<Resource*>(AsResource(record->pEffectMap0Override)));
    // The kind test is what makes the downcast valid, as the material's getter returns a plain
    // Resource.
    return material->GetEffectMap0Kind() == kMapKindMovie ? static_cast<MOVMovie*>(material->GetEffectMap0()) : nullptr;
}

int PushMovieValue(ScriptFrame& frame, f32 (MOVMovie::*query)())
{
    MOVMovie* movie = FindEffectMap0Movie(frame);
    // When no movie is found the answer is -1 and not 0, so it differs from a movie that reports a
    // value of zero.
    frame.PushNumber(movie != nullptr ? (movie->*query)() : -1.0f);
    return 1;
}

} // namespace ShapeMaterialsDetail

using namespace ShapeMaterialsDetail;
using Shape = AIScriptAPI_ShapeMaterials;

// This and the next three differ only in the setter they pass. The arguments are the object, the
// subset and four numbers for the packed colour.
int Shape::OverrideMeshSubsetMaterialEmissive(ScriptFrame& frame)
{
    return OverrideSubsetColor(frame, &GFXMeshInstance::OverrideSubsetMaterialEmissive);
}
int Shape::OverrideMeshSubsetMaterialAmbient(ScriptFrame& frame)
{
    return OverrideSubsetColor(frame, &GFXMeshInstance::OverrideSubsetMaterialAmbient);
}
int Shape::OverrideMeshSubsetMaterialDiffuse(ScriptFrame& frame)
{
    return OverrideSubsetColor(frame, &GFXMeshInstance::OverrideSubsetMaterialDiffuse);
}
int Shape::OverrideMeshSubsetMaterialSpecular(ScriptFrame& frame)
{
    return OverrideSubsetColor(frame, &GFXMeshInstance::OverrideSubsetMaterialSpecular);
}

int Shape::OverrideMeshSubsetMaterialFresnel(ScriptFrame& frame)
{
    u32 subset = 0;
    if (GFXMeshInstance* instance = ReadInstance(frame); instance != nullptr && ReadNewSubset(frame, 2, subset))
        OverrideFresnel(*instance, subset, frame, 3);
    return 0;
}

// Shininess, opacity and threshold pass their numbers as given: the instance makes the bytes or
// clamps them. The effect intensity's factor is clamped here first.
int Shape::OverrideMeshSubsetMaterialShininess(ScriptFrame& frame)
{
    u32 subset = 0;
    // Argument 3 is the value and argument 4 its factor. The same order holds for opacity,
    // threshold and effect intensity, and the matching getters push their pairs in that order too.
    if (GFXMeshInstance* instance = ReadInstance(frame); instance != nullptr && ReadNewSubset(frame, 2, subset))
        instance->OverrideSubsetMaterialShininess(subset, frame.ReadNumber(3), frame.ReadNumber(4));
    return 0;
}

int Shape::OverrideMeshSubsetMaterialOpacity(ScriptFrame& frame)
{
    u32 subset = 0;
    if (GFXMeshInstance* instance = ReadInstance(frame); instance != nullptr && ReadNewSubset(frame, 2, subset))
        instance->OverrideSubsetMaterialOpacity(subset, frame.ReadNumber(3), frame.ReadNumber(4));
    return 0;
}

int Shape::OverrideMeshSubsetMaterialOpacityThreshold(ScriptFrame& frame)
{
    u32 subset = 0;
    if (GFXMeshInstance* instance = ReadInstance(frame); instance != nullptr && ReadNewSubset(frame, 2, subset))
        instance->OverrideSubsetMaterialOpacityThreshold(subset, frame.ReadNumber(3), frame.ReadNumber(4));
    return 0;
}

int Shape::OverrideMeshSubsetMaterialEffectIntensity(ScriptFrame& frame)
{
    u32 subset = 0;
    // The intensity itself passes unclamped and may exceed 1; only its factor is limited.
    if (GFXMeshInstance* instance = ReadInstance(frame); instance != nullptr && ReadNewSubset(frame, 2, subset))
        instance->OverrideSubsetMaterialEffectIntensity(subset, frame.ReadNumber(3), Clamp01(frame.ReadNumber(4)));
    return 0;
}

// These four answer the recorded override, not the material's colour. Values pass through bytes on
// the way, so a channel set to 0.5 comes back as the nearest step the byte could hold, near but
// not exactly 0.5.
int Shape::GetMeshSubsetMaterialEmissiveOverride(ScriptFrame& frame) { return GetSubsetColor(frame, &Params::iEmissiveOverride); }
int Shape::GetMeshSubsetMaterialAmbientOverride(ScriptFrame& frame) { return GetSubsetColor(frame, &Params::iAmbientOverride); }
int Shape::GetMeshSubsetMaterialDiffuseOverride(ScriptFrame& frame) { return GetSubsetColor(frame, &Params::iDiffuseOverride); }
int Shape::GetMeshSubsetMaterialSpecularOverride(ScriptFrame& frame) { return GetSubsetColor(frame, &Params::iSpecularOverride); }

int Shape::GetMeshSubsetMaterialFresnelOverride(ScriptFrame& frame)
{
    const Params* record = ReadRecord(frame, ReadInstance(frame));
    // Four results come from the packed colour and the fifth is the float factor, which was never
    // rounded to a byte.
    PushColor(frame, record != nullptr ? record->iFresnelOverride : 0u);
    frame.PushNumber(record != nullptr ? record->fFresnelOverrideFactor : 0.0f);
    return 5;
}

// 1, 0 for an object without mesh instance; 0, 0 for a subset without record.
int Shape::GetMeshSubsetMaterialShininessOverride(ScriptFrame& frame)
{
    const GFXMeshInstance* instance = ReadInstance(frame);
    // Tested separately because this getter has two different defaults; in the other pair getters
    // a missing instance and a missing record share one.
    if (instance == nullptr)
        return PushPair(frame, 1.0f, 0.0f);
    const Params* record = ReadRecord(frame, instance);
    // The record keeps both shininess values as bytes, so they are scaled back here: a byte of 51
    // reads as 0.2.
    return record != nullptr
               ? PushPair(frame, record->iShininessOverride * kByteToUnit, record->iShininessOverrideFactor * kByteToUnit)
               : PushPair(frame, 0.0f, 0.0f);
}

int Shape::GetMeshSubsetMaterialOpacityOverride(ScriptFrame& frame)
{
    const Params* record = ReadRecord(frame, ReadInstance(frame));
    // Opacity is kept as floats, so no scaling is needed. Without a record the value defaults to
    // 1, as for effect intensity, while the threshold defaults to 0; the factor is 0 in all three.
    return record != nullptr ? PushPair(frame, record->fOpacityOverride, record->fOpacityOverrideFactor)
                             : PushPair(frame, 1.0f, 0.0f);
}

int Shape::GetMeshSubsetMaterialOpacityThresholdOverride(ScriptFrame& frame)
{
    const Params* record = ReadRecord(frame, ReadInstance(frame));
    return record != nullptr ? PushPair(frame, record->fOpacityThresholdOverride, record->fOpacityThresholdOverrideFactor)
                             : PushPair(frame, 0.0f, 0.0f);
}

int Shape::GetMeshSubsetMaterialEffectIntensityOverride(ScriptFrame& frame)
{
    const Params* record = ReadRecord(frame, ReadInstance(frame));
    return record != nullptr ? PushPair(frame, record->fEffectIntensityOverride, record->fEffectIntensityOverrideFactor)
                             : PushPair(frame, 1.0f, 0.0f);
}

// The whole-mesh forms write one override per subset that the mesh has at the time of the call.
// Subsets that a later, larger mesh adds are not covered.
int Shape::OverrideMeshMaterialEmissive(ScriptFrame& frame)
{
    return OverrideMeshColor(frame, &GFXMeshInstance::OverrideSubsetMaterialEmissive);
}
int Shape::OverrideMeshMaterialAmbient(ScriptFrame& frame)
{
    return OverrideMeshColor(frame, &GFXMeshInstance::OverrideSubsetMaterialAmbient);
}
int Shape::OverrideMeshMaterialDiffuse(ScriptFrame& frame)
{
    return OverrideMeshColor(frame, &GFXMeshInstance::OverrideSubsetMaterialDiffuse);
}
int Shape::OverrideMeshMaterialSpecular(ScriptFrame& frame)
{
    return OverrideMeshColor(frame, &GFXMeshInstance::OverrideSubsetMaterialSpecular);
}

int Shape::OverrideMeshMaterialFresnel(ScriptFrame& frame)
{
    // The colour starts at argument 2 here, so the factor is argument 6.
    if (GFXMeshInstance* instance = ReadInstance(frame))
        for (u32 subset = 0; subset < SubsetCountOf(*instance); ++subset)
            OverrideFresnel(*instance, subset, frame, 2);
    return 0;
}

// Each of these six functions must pair a material colour with the setter of the same channel
// group, or the sum would start from the wrong base. They write through the same setters as the
// plain overrides, so both kinds of call share one stored colour per subset.
int Shape::SetMeshSubsetAdditionalEmissive(ScriptFrame& frame)
{
    return AddSubsetColor(frame, &GFXMaterial::iEmissive, &GFXMeshInstance::OverrideSubsetMaterialEmissive);
}
int Shape::SetMeshSubsetAdditionalAmbient(ScriptFrame& frame)
{
    return AddSubsetColor(frame, &GFXMaterial::iAmbient, &GFXMeshInstance::OverrideSubsetMaterialAmbient);
}
int Shape::SetMeshSubsetAdditionalDiffuse(ScriptFrame& frame)
{
    return AddSubsetColor(frame, &GFXMaterial::iDiffuse, &GFXMeshInstance::OverrideSubsetMaterialDiffuse);
}
int Shape::SetMeshAdditionalEmissive(ScriptFrame& frame)
{
    return AddMeshColor(frame, &GFXMaterial::iEmissive, &GFXMeshInstance::OverrideSubsetMaterialEmissive);
}
int Shape::SetMeshAdditionalAmbient(ScriptFrame& frame)
{
    return AddMeshColor(frame, &GFXMaterial::iAmbient, &GFXMeshInstance::OverrideSubsetMaterialAmbient);
}
int Shape::SetMeshAdditionalDiffuse(ScriptFrame& frame)
{
    return AddMeshColor(frame, &GFXMaterial::iDiffuse, &GFXMeshInstance::OverrideSubsetMaterialDiffuse);
}

// The eight functions differ only in the slot and the reach. The optional kind is argument 4 of
// the subset forms and argument 3 of the whole-mesh forms.
int Shape::OverrideMeshSubsetMaterialEffectMap0(ScriptFrame& frame) { return OverrideMap(frame, kSlotEffectMap0, false); }
int Shape::OverrideMeshMaterialEffectMap0(ScriptFrame& frame) { return OverrideMap(frame, kSlotEffectMap0, true); }
int Shape::OverrideMeshSubsetMaterialEffectMap1(ScriptFrame& frame) { return OverrideMap(frame, kSlotEffectMap1, false); }
int Shape::OverrideMeshMaterialEffectMap1(ScriptFrame& frame) { return OverrideMap(frame, kSlotEffectMap1, true); }
int Shape::OverrideMeshSubsetMaterialNormalMap(ScriptFrame& frame) { return OverrideMap(frame, kSlotNormalMap, false); }
int Shape::OverrideMeshMaterialNormalMap(ScriptFrame& frame) { return OverrideMap(frame, kSlotNormalMap, true); }
int Shape::OverrideMeshSubsetMaterialSpecularMap(ScriptFrame& frame) { return OverrideMap(frame, kSlotSpecularMap, false); }
int Shape::OverrideMeshMaterialSpecularMap(ScriptFrame& frame) { return OverrideMap(frame, kSlotSpecularMap, true); }

int Shape::GetMeshSubsetMaterialEffectMap0Override(ScriptFrame& frame)
{
    const Params* record = ReadRecord(frame, ReadInstance(frame));
    const Resource* map = record != nullptr ? AsResource(record->pEffectMap0Override) : nullptr;
    PushName(frame, map);
    // A map that is not null implies a record, so the record needs no second test here. The kind
    // is reported as 0 when the slot is empty, whatever the record's kind field holds.
    frame.PushNumber(map != nullptr ? static_cast<f32>(record->iEffectMap0OverrideKind) : 0.0f);
    return 2;
}

// The other three override getters answer the name only.
int Shape::GetMeshSubsetMaterialEffectMap1Override(ScriptFrame& frame)
{
    return GetOverrideMapName(frame, &Params::pEffectMap1Override);
}
int Shape::GetMeshSubsetMaterialNormalMapOverride(ScriptFrame& frame)
{
    return GetOverrideMapName(frame, &Params::pNormalMapOverride);
}
int Shape::GetMeshSubsetMaterialSpecularMapOverride(ScriptFrame& frame)
{
    return GetOverrideMapName(frame, &Params::pSpecularMapOverride);
}

// The four material getters each push a name and a kind, also for the slots whose override getters
// push a name alone.
int Shape::GetMeshSubsetMaterialEffectMap0(ScriptFrame& frame)
{
    return GetMaterialMap(frame, &GFXMaterial::GetEffectMap0, &GFXMaterial::GetEffectMap0Kind);
}
int Shape::GetMeshSubsetMaterialEffectMap1(ScriptFrame& frame)
{
    return GetMaterialMap(frame, &GFXMaterial::GetEffectMap1, &GFXMaterial::GetEffectMap1Kind);
}
int Shape::GetMeshSubsetMaterialNormalMap(ScriptFrame& frame)
{
    return GetMaterialMap(frame, &GFXMaterial::GetNormalMap, &GFXMaterial::GetNormalMapKind);
}
int Shape::GetMeshSubsetMaterialSpecularMap(ScriptFrame& frame)
{
    return GetMaterialMap(frame, &GFXMaterial::GetSpecularMap, &GFXMaterial::GetSpecularMapKind);
}

// The UV setters act on one subset and there is no whole-mesh form; a script has to call them for
// each subset.
int Shape::SetMeshSubsetMaterialEffectMap0AdditionalUVOffset(ScriptFrame& frame)
{
    return SetUV(frame, &GFXMeshInstance::SetSubsetMaterialEffectMap0AdditionalUVOffset);
}
int Shape::SetMeshSubsetMaterialEffectMap0AdditionalUVScale(ScriptFrame& frame)
{
    return SetUV(frame, &GFXMeshInstance::SetSubsetMaterialEffectMap0AdditionalUVScale);
}
int Shape::SetMeshSubsetMaterialEffectMap0AdditionalUVRotation(ScriptFrame& frame)
{
    return SetUVRotation(frame, &GFXMeshInstance::SetSubsetMaterialEffectMap0AdditionalUVRotation);
}
int Shape::SetMeshSubsetMaterialEffectMap1AdditionalUVOffset(ScriptFrame& frame)
{
    return SetUV(frame, &GFXMeshInstance::SetSubsetMaterialEffectMap1AdditionalUVOffset);
}
int Shape::SetMeshSubsetMaterialEffectMap1AdditionalUVScale(ScriptFrame& frame)
{
    return SetUV(frame, &GFXMeshInstance::SetSubsetMaterialEffectMap1AdditionalUVScale);
}
int Shape::SetMeshSubsetMaterialEffectMap1AdditionalUVRotation(ScriptFrame& frame)
{
    return SetUVRotation(frame, &GFXMeshInstance::SetSubsetMaterialEffectMap1AdditionalUVRotation);
}
// Reading does not create a record: without one, this and the other UV getters answer the values
// that a new record starts with.
int Shape::GetMeshSubsetMaterialEffectMap0AdditionalUVOffset(ScriptFrame& frame) { return GetUV(frame, &Params::vEffectMap0UVOffset); }
int Shape::GetMeshSubsetMaterialEffectMap0AdditionalUVScale(ScriptFrame& frame) { return GetUV(frame, &Params::vEffectMap0UVScale); }
int Shape::GetMeshSubsetMaterialEffectMap0AdditionalUVRotation(ScriptFrame& frame)
{
    return GetUVRotation(frame, &Params::vEffectMap0UVRotation);
}
int Shape::GetMeshSubsetMaterialEffectMap1AdditionalUVOffset(ScriptFrame& frame) { return GetUV(frame, &Params::vEffectMap1UVOffset); }
int Shape::GetMeshSubsetMaterialEffectMap1AdditionalUVScale(ScriptFrame& frame) { return GetUV(frame, &Params::vEffectMap1UVScale); }
int Shape::GetMeshSubsetMaterialEffectMap1AdditionalUVRotation(ScriptFrame& frame)
{
    return GetUVRotation(frame, &Params::vEffectMap1UVRotation);
}

int Shape::PlayMeshSubsetMaterialEffectMap0Movie(ScriptFrame& frame)
{
    // The command goes to the movie object itself, not to state kept for the subset, so everything
    // that shows this same movie object follows it. The same holds for pause and stop.
    if (MOVMovie* movie = FindEffectMap0Movie(frame))
        movie->Play();
    return 0;
}
int Shape::PauseMeshSubsetMaterialEffectMap0Movie(ScriptFrame& frame)
{
    if (MOVMovie* movie = FindEffectMap0Movie(frame))
        movie->Pause();
    return 0;
}
int Shape::StopMeshSubsetMaterialEffectMap0Movie(ScriptFrame& frame)
{
    if (MOVMovie* movie = FindEffectMap0Movie(frame))
        movie->Stop();
    return 0;
}
int Shape::GetMeshSubsetMaterialEffectMap0MovieBufferingProgress(ScriptFrame& frame)
{
    return PushMovieValue(frame, &MOVMovie::GetBufferingProgress);
}
int Shape::GetMeshSubsetMaterialEffectMap0MoviePlaybackProgress(ScriptFrame& frame)
{
    return PushMovieValue(frame, &MOVMovie::GetPlaybackProgress);
}
int Shape::GetMeshSubsetMaterialEffectMap0MoviePlaybackCursor(ScriptFrame& frame)
{
    return PushMovieValue(frame, &MOVMovie::GetPlaybackCursor);
}

// A negative tolerance switches the colour key off; otherwise the key is R, G, B and the
// tolerance as bytes.
int Shape::SetMeshSubsetMaterialEffectMap0MovieTransparentColor(ScriptFrame& frame)
{
    MOVMovie* movie = FindEffectMap0Movie(frame);
    if (movie == nullptr)
        return 0;
    // The tolerance is the last argument but is read first, because its sign decides whether the
    // colour arguments are used at all.
    const f32 tolerance = frame.ReadNumber(6);
    // Only values below 0 clear the key. A tolerance of exactly 0 still sets one, with 0 in the
    // low byte, the place where the override colours keep their fourth number.
    if (tolerance < 0.0f)
        movie->ClearTransparentColor();
    else
        movie->SetTransparentColor(ChannelByte(frame.ReadNumber(3)) << 24 | ChannelByte(frame.ReadNumber(4)) << 16 |
                                   ChannelByte(frame.ReadNumber(5)) << 8 | ChannelByte(tolerance));
    return 0;
}

} // namespace Corvane::EngineCore
