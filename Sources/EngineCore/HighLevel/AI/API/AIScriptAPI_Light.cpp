/*
 * Lets scripts read and change the light attributes of an object. Every script function passes
 * argument 1 through ReadLight, directly or by way of PushFlag and SetFlag, and gets null when the
 * object is missing or is no light. Setters then leave everything alone, while getters push a
 * fallback so that the number of results stays the same. Changes are written straight into the
 * attribute fields. Colours cross the boundary as three numbers from 0 to 1 but are stored as
 * bytes packed into one u32.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Light.h"

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/AI/API/ScriptWorldArguments.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"

namespace Corvane::EngineCore {

namespace {

CORVANE_SCRIPT_PACKAGE_TABLES(light, CORVANE_SCRIPT_PACKAGE_LIGHT)

} // namespace

namespace LightPackageDetail {

// 1/255 as the colour getters scale each byte.
constexpr f32 kByteToChannel = 0.003921569f;
// Red, green and blue within the packed colour.
constexpr u32 kChannelShifts[3] = {24, 16, 8};

// The kind test has to come before the cast, which is unchecked. Callers use the pointer within
// their own call and do not keep it.
ObjectLightAttributes* ReadLight(const ScriptFrame& frame)
{
    Object* object = ScriptWorldArguments::ReadObject(frame, 1);
    return object != nullptr && object->HasKinds(ObjectType::kLight)
               ? static_cast<ObjectLightAttributes*>(object->GetAttributes(ObjectType::kLight))
               : nullptr;
}

// The flag is a mask, not a bit number. False can mean either that the bit is clear or that
// argument 1 is no light.
int PushFlag(ScriptFrame& frame, u32 flag)
{
    const ObjectLightAttributes* light = ReadLight(frame);
    frame.PushBoolean(light != nullptr && (light->flags & flag) != 0);
    return 1;
}

int SetFlag(ScriptFrame& frame, u32 flag)
{
    if (ObjectLightAttributes* light = ReadLight(frame))
        light->flags = frame.ReadBoolean(2) ? (light->flags | flag) : (light->flags & ~flag);
    return 0;
}

} // namespace LightPackageDetail

AIScriptAPI_Light::AIScriptAPI_Light() : ScriptTablePackage("light", lightRows) {}

AIScriptAPI_Light& AIScriptAPI_Light::GetInstance()
{
    static AIScriptAPI_Light package;
    return package;
}

u32 AIScriptAPI_Light::ChannelToByte(f32 value)
{
    // The product is truncated toward zero, then clamped; NaN gives 0 (no out-of-range cast).
    const f32 scaled = value * 255.0f;
    // Written as a negated test because NaN fails every comparison and so takes this branch along
    // with zero and negatives.
    if (!(scaled > 0.0f))
        return 0;
    // 0.5 scales to 127.5 and is stored as 127, which GetColor reads back as about 0.498.
    return scaled >= 255.0f ? 255u : static_cast<u32>(scaled);
}

int AIScriptAPI_Light::GetType(ScriptFrame& frame)
{
    const ObjectLightAttributes* light = LightPackageDetail::ReadLight(frame);
    // Nil keeps a missing light apart from a light whose type is 0.
    if (light == nullptr)
        frame.PushNil();
    else
        frame.PushNumber(static_cast<f32>(light->type));
    return 1;
}

int AIScriptAPI_Light::IsDynamic(ScriptFrame& frame)
{
    return LightPackageDetail::PushFlag(frame, ObjectLightAttributes::kFlagDynamic);
}

int AIScriptAPI_Light::SetDynamic(ScriptFrame& frame)
{
    return LightPackageDetail::SetFlag(frame, ObjectLightAttributes::kFlagDynamic);
}

int AIScriptAPI_Light::IsActive(ScriptFrame& frame)
{
    return LightPackageDetail::PushFlag(frame, ObjectLightAttributes::kFlagActive);
}

int AIScriptAPI_Light::SetActive(ScriptFrame& frame)
{
    return LightPackageDetail::SetFlag(frame, ObjectLightAttributes::kFlagActive);
}

int AIScriptAPI_Light::SetColor(ScriptFrame& frame)
{
    ObjectLightAttributes* light = LightPackageDetail::ReadLight(frame);
    if (light == nullptr)
        return 0;
    // Each byte is at most 255, so no channel spills into its neighbour. The low byte becomes 0xFF
    // whatever it held before: 1, 0.5, 0 gives 0xFF7F00FF.
    light->color = ChannelToByte(frame.ReadNumber(2)) << 24 | ChannelToByte(frame.ReadNumber(3)) << 16 |
                   ChannelToByte(frame.ReadNumber(4)) << 8 | 0xFFu;
    return 0;
}

int AIScriptAPI_Light::GetColor(ScriptFrame& frame)
{
    const ObjectLightAttributes* light = LightPackageDetail::ReadLight(frame);
    // Without a light the script gets three zeros, the same as for black.
    const u32 color = light != nullptr ? light->color : 0;
    // The shift order sets the result order, red first: 0xFF7F00FF gives about 1, 0.498 and 0.
    for (const u32 shift : LightPackageDetail::kChannelShifts)
        frame.PushNumber(static_cast<f32>((color >> shift) & 0xFFu) * LightPackageDetail::kByteToChannel);
    return 3;
}

int AIScriptAPI_Light::SetClipMaskBit(ScriptFrame& frame)
{
    ObjectLightAttributes* light = LightPackageDetail::ReadLight(frame);
    u16 mask = 0;
    // The mask is used only when ReadBitOf16 returns true. The u16 casts are needed since | and &
    // work in int: clipMask 0x0005 with mask 0x0004 becomes 0x0001 when cleared.
    if (light != nullptr && ScriptWorldArguments::ReadBitOf16(frame, 2, mask))
        light->clipMask = frame.ReadBoolean(3) ? static_cast<u16>(light->clipMask | mask)
                                               : static_cast<u16>(light->clipMask & ~mask);
    return 0;
}

int AIScriptAPI_Light::GetClipMaskBit(ScriptFrame& frame)
{
    const ObjectLightAttributes* light = LightPackageDetail::ReadLight(frame);
    u16 mask = 0;
    // The order of the && matters: ReadBitOf16 has to fill mask before the last test uses it.
    frame.PushBoolean(light != nullptr && ScriptWorldArguments::ReadBitOf16(frame, 2, mask) &&
                      (light->clipMask & mask) != 0);
    return 1;
}

int AIScriptAPI_Light::SetDynamicShadowsViewSpaceClipRectangle(ScriptFrame& frame)
{
    // Arguments 2 to 5 fill elements 0 to 3 as they come, with no clamping or sorting.
    if (ObjectLightAttributes* light = LightPackageDetail::ReadLight(frame))
        for (u32 i = 0; i < 4; ++i)
            light->dynamicShadowsClipRect[i] = frame.ReadNumber(2 + i);
    return 0;
}

int AIScriptAPI_Light::GetDynamicShadowsViewSpaceClipRectangle(ScriptFrame& frame)
{
    static constexpr f32 kDefault[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
    const ObjectLightAttributes* light = LightPackageDetail::ReadLight(frame);
    // Points at either the light's own array or the default, so the loop pushes four numbers in
    // both cases.
    const f32* rectangle = light != nullptr ? light->dynamicShadowsClipRect : kDefault;
    for (u32 i = 0; i < 4; ++i)
        frame.PushNumber(rectangle[i]);
    return 4;
}

} // namespace Corvane::EngineCore
