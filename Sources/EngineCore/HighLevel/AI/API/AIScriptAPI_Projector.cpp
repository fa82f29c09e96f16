/*
 * Gives scripts control of the projector attribute of an object. The functions find the attribute
 * through argument 1 and, if there is none, do nothing or push a default. Colour and opacity share
 * one packed 32-bit value, red in the top byte and opacity in the lowest, so the setter of one
 * must keep the bits of the other. SetMap turns a kind number into a resource type, loads the
 * named resource and passes it to the setter of that kind; the movie functions act on that map
 * later if its kind is movie. Scripts use degrees and channels from 0 to 1, the attribute radians
 * and bytes.
 */
#include "EngineCore/HighLevel/AI/API/ScriptWorldArguments.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Projector.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPIBuildFullResourceName.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptNumberSetting.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectProjectorAttributes.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Corvane::EngineCore {

namespace ProjectorPackageDetail {

// Expands to the package's tables, among them projectorRows, which the constructor passes on.
CORVANE_SCRIPT_PACKAGE_TABLES(projector, CORVANE_SCRIPT_PACKAGE_PROJECTOR)

constexpr f32 kDegreesToRadians = 0.017453292f;
// The inverse of the factor above: 90 degrees is stored as about 1.5708 and read back as about 90,
// within the precision of f32.
constexpr f32 kRadiansToDegrees = 57.29578f;
constexpr f32 kByteToUnit = 0.003921569f;

using Projector = ObjectProjectorAttributes;

// Truncation toward zero to a signed 32-bit integer: NaN gives 0, the range's ends saturate.
i32 ToSigned(f32 value)
{
    // NaN is the one value that differs from itself. It must be caught first, because both range
    // tests are false for it and the cast would be undefined.
    if (!(value == value))
        return 0;
    // As an f32 this constant rounds up to 2147483648, so the largest value that gets as far as
    // the cast is 2147483520.
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<i32>(value);
}

// A channel from 0 to 1 as a byte: times 255, truncated, limited to 0 to 255 over the whole
// number range (so 200 is as bright as 1).
u32 ChannelByte(f32 value)
{
    // 0.5 gives 127.5 and then 127, and -1 gives -255 and then 0. ToSigned saturates huge values
    // before they are limited to 255.
    const i32 scaled = ToSigned(value * 255.0f);
    return static_cast<u32>(scaled < 0 ? 0 : (scaled > 255 ? 255 : scaled));
}

// Shift 24 is red, 16 green, 8 blue and 0 opacity. A byte of 128 gives about 0.502.
f32 ChannelOf(u32 color, u32 shift) { return static_cast<f32>((color >> shift) & 0xFFu) * kByteToUnit; }

// The projector attribute of the object that argument 1 names; only object handles resolve.
Projector* FindProjector(const ScriptFrame& frame)
{
    Object* object = ScriptWorldArguments::ReadObject(frame, 1);
    // The cast depends on the attribute type asked for. Callers test the result, as an object need
    // not have a projector attribute.
    return object != nullptr ? static_cast<Projector*>(object->GetAttributes(ObjectType::kProjector)) : nullptr;
}

// The movie the projector shows, null when its map is of another kind.
MOVMovie* MapMovie(const ScriptFrame& frame)
{
    // The kind must be tested before the cast, because GetMap returns the same pointer type for a
    // texture or a pixel map.
    const Projector* projector = FindProjector(frame);
    return projector != nullptr && projector->GetMapKind() == MapKind::kMovie ? static_cast<MOVMovie*>(projector->GetMap())
                                                                               : nullptr;
}

// The resource type of a map kind, 0 for a kind a projector cannot show.
u32 ResourceTypeOfKind(i32 kind)
{
    // SetMap takes 0 as its sign to stop before loading. A kind added here also needs a case in
    // SetMapOfKind, or its resource would be loaded and then not set.
    switch (kind) {
    case MapKind::kTexture: return ResourceType::Texture;
    case MapKind::kTextureClip: return ResourceType::TextureClip;
    case MapKind::kRenderMap: return ResourceType::RenderMap;
    case MapKind::kMovie: return ResourceType::Movie;
    case MapKind::kPixelMap: return ResourceType::PixelMap;
    default: return 0;
    }
}

// The casts hold as long as the map was loaded with the type that ResourceTypeOfKind gives for the
// same kind, as SetMap does.
void SetMapOfKind(Projector& projector, Resource* map, i32 kind)
{
    switch (kind) {
    case MapKind::kTexture: projector.SetMapTexture(static_cast<GFXTexture*>(map)); break;
    case MapKind::kTextureClip: projector.SetMapTextureClip(static_cast<GFXTextureClip*>(map)); break;
    case MapKind::kRenderMap: projector.SetMapRenderMap(static_cast<GFXRenderMap*>(map)); break;
    case MapKind::kMovie: projector.SetMapMovie(static_cast<MOVMovie*>(map)); break;
    case MapKind::kPixelMap: projector.SetMapPixelMap(static_cast<GFXPixelMap*>(map)); break;
    default: break;
    }
}

// Returns the result count along with the push, so a getter of one number can end in a single
// statement.
int PushNumber(ScriptFrame& frame, f32 value)
{
    frame.PushNumber(value);
    return 1;
}

} // namespace ProjectorPackageDetail

using namespace ProjectorPackageDetail;

AIScriptAPI_Projector::AIScriptAPI_Projector() : ScriptTablePackage("projector", projectorRows) {}

AIScriptAPI_Projector& AIScriptAPI_Projector::GetInstance()
{
    static AIScriptAPI_Projector package;
    return package;
}

// The opacity byte stays as it is.
int AIScriptAPI_Projector::SetColor(ScriptFrame& frame)
{
    // Red, green and blue go to bits 31 to 8. With 1, 0.5, 0 and a stored opacity byte of 0x80 the
    // new value is 0xFF7F0080.
    if (Projector* projector = FindProjector(frame))
        projector->SetColor(ChannelByte(frame.ReadNumber(2)) << 24 | ChannelByte(frame.ReadNumber(3)) << 16 |
                            ChannelByte(frame.ReadNumber(4)) << 8 | (projector->GetColor() & 0xFFu));
    return 0;
}

int AIScriptAPI_Projector::GetColor(ScriptFrame& frame)
{
    const Projector* projector = FindProjector(frame);
    // Without a projector the colour counts as 0, so three zeros are pushed and the number of
    // results stays the same.
    const u32 color = projector != nullptr ? projector->GetColor() : 0u;
    frame.PushNumber(ChannelOf(color, 24));
    frame.PushNumber(ChannelOf(color, 16));
    frame.PushNumber(ChannelOf(color, 8));
    return 3;
}

int AIScriptAPI_Projector::SetOpacity(ScriptFrame& frame)
{
    // The mask clears the lowest byte alone, so the colour survives. An opacity of 0.25 is stored
    // as 63 and reads back as about 0.247.
    if (Projector* projector = FindProjector(frame))
        projector->SetColor((projector->GetColor() & 0xFFFFFF00u) | ChannelByte(frame.ReadNumber(2)));
    return 0;
}

int AIScriptAPI_Projector::GetOpacity(ScriptFrame& frame)
{
    const Projector* projector = FindProjector(frame);
    return PushNumber(frame, projector != nullptr ? ChannelOf(projector->GetColor(), 0) : 0.0f);
}

int AIScriptAPI_Projector::SetFieldOfView(ScriptFrame& frame)
{
    // The lookup is a template argument and the setter a member pointer, so this setter and those
    // of the clip distances share one helper. The factor turns the script's degrees into radians.
    return SetScriptNumberSetting<FindProjector>(frame, &Projector::SetFieldOfView, kDegreesToRadians);
}
int AIScriptAPI_Projector::GetFieldOfView(ScriptFrame& frame)
{
    return PushScriptNumberSetting<FindProjector>(frame, &Projector::GetFieldOfView, kRadiansToDegrees);
}

int AIScriptAPI_Projector::SetMinClipDistance(ScriptFrame& frame)
{
    return SetScriptNumberSetting<FindProjector>(frame, &Projector::SetMinClipDistance);
}
int AIScriptAPI_Projector::GetMinClipDistance(ScriptFrame& frame)
{
    return PushScriptNumberSetting<FindProjector>(frame, &Projector::GetMinClipDistance);
}

int AIScriptAPI_Projector::SetMaxClipDistance(ScriptFrame& frame)
{
    return SetScriptNumberSetting<FindProjector>(frame, &Projector::SetMaxClipDistance);
}
int AIScriptAPI_Projector::GetMaxClipDistance(ScriptFrame& frame)
{
    return PushScriptNumberSetting<FindProjector>(frame, &Projector::GetMaxClipDistance);
}

// The name is argument 2 and the kind argument 3, whatever the row's argument names say. No
// name removes the map whatever the kind; a name that finds nothing keeps it. The name is
// completed from the running model's folder; without a running model it is used as it is.
int AIScriptAPI_Projector::SetMap(ScriptFrame& frame)
{
    Projector* projector = FindProjector(frame);
    if (projector == nullptr)
        return 0;
    u32 length = 0;
    const char* text = frame.ReadString(2, length);
    if (text == nullptr || length == 0) {
        projector->ClearMap();
        return 0;
    }
    // A kind of 3.9 counts as 3. A kind that no projector map has gives type 0 below, and the
    // present map stays.
    const i32 kind = ToSigned(frame.ReadNumber(3));
    const u32 type = ResourceTypeOfKind(kind);
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (type == 0 || factory == nullptr)
        return 0;
    // The name is built from the byte count that the frame reported, not from a terminating zero.
    String name;
    name.AppendBytes(length, text);
    const AIInstance* instance = AIInstance::GetRunningInstance();
    const String fullName = AIScriptAPIBuildFullResourceName(name, instance != nullptr ? instance->GetModel() : nullptr);
    // GetResource gives this function a reference, which is released after the setter has been
    // called; the setter has to take its own if the map is to stay.
    if (Resource* map = factory->GetResource(type, fullName, String(), false)) {
        SetMapOfKind(*projector, map, kind);
        map->Release();
    }
    return 0;
}

int AIScriptAPI_Projector::PlayMapMovie(ScriptFrame& frame)
{
    if (MOVMovie* movie = MapMovie(frame))
        movie->Play();
    return 0;
}

int AIScriptAPI_Projector::PauseMapMovie(ScriptFrame& frame)
{
    if (MOVMovie* movie = MapMovie(frame))
        movie->Pause();
    return 0;
}

int AIScriptAPI_Projector::StopMapMovie(ScriptFrame& frame)
{
    if (MOVMovie* movie = MapMovie(frame))
        movie->Stop();
    return 0;
}

// The bit is taken modulo 32; bits 16 to 31 lie past the 16-bit mask and change nothing.
int AIScriptAPI_Projector::SetClipMaskBit(ScriptFrame& frame)
{
    if (Projector* projector = FindProjector(frame)) {
        // The mask keeps the shift below 32, beyond which it would be undefined: 33 acts on bit 1.
        const u32 bit = 1u << (frame.ReadIndex(2) & 31u);
        // Other bits are carried over: a mask of 0x0005 with bit 2 switched off becomes 0x0001.
        const u32 mask = frame.ReadBoolean(3) ? (projector->clipMask | bit) : (projector->clipMask & ~bit);
        projector->clipMask = static_cast<u16>(mask & 0xFFFFu);
    }
    return 0;
}

int AIScriptAPI_Projector::GetClipMaskBit(ScriptFrame& frame)
{
    const Projector* projector = FindProjector(frame);
    const u32 bit = frame.ReadIndex(2) & 31u;
    // The mask is widened to 32 bits before the shift, so bits 16 to 31 read as false.
    frame.PushBoolean(projector != nullptr && ((u32(projector->clipMask) >> bit) & 1u) != 0);
    return 1;
}

} // namespace Corvane::EngineCore
