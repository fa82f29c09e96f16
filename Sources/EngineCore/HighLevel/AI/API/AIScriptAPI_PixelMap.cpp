/*
 * Turns script calls on pixel maps into calls on GFXPixelMap. The usual path is to resolve the map
 * handle with FindMap, read the other arguments by position, act on the map, push the results and
 * return how many there are. Without a map a script function does nothing or pushes nil, false or
 * zero, so the number of results stays the same. Pens, fills, brushes and modes are kept in the
 * map, so a setting made by one call is there for later ones. The two native functions at the end
 * wrap their argument array in a frame to share the same lookup.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_PixelMap.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/AI/API/DeviceScriptArguments.h"
#include "EngineCore/HighLevel/AI/API/NativeScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"

#include <cstdint>

namespace Corvane::EngineCore {

namespace {

// Expands to the package's tables, among them pixelmapRows, which the constructor hands to the
// base class.
CORVANE_SCRIPT_PACKAGE_TABLES(pixelmap, CORVANE_SCRIPT_PACKAGE_PIXELMAP)

// The pixel map the first argument names: a resource handle to a resource of the pixel map
// type, nothing else.
GFXPixelMap* FindMap(const ScriptFrame& frame)
{
    // Without a current runtime no handle can be resolved, so callers see the same null as for a
    // wrong argument. The cast relies on ResourceType::PixelMap being the type asked for.
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    return runtime != nullptr
               ? static_cast<GFXPixelMap*>(ScriptHandles::ResolveResource(frame, 1, *runtime, ResourceType::PixelMap))
               : nullptr;
}

// Four channels from consecutive positions, the first one ending up in the top byte: 255, 128, 0,
// 255 becomes 0xFF8000FF. The colour starts at 4 after a point and at 2 otherwise.
u32 ReadColour(const ScriptFrame& frame, u32 first)
{
    return AIScriptAPI_PixelMap::PackColour(
        DeviceScriptArguments::ReadSigned(frame, first), DeviceScriptArguments::ReadSigned(frame, first + 1),
        DeviceScriptArguments::ReadSigned(frame, first + 2), DeviceScriptArguments::ReadSigned(frame, first + 3));
}

// A power of two has a single bit set, which value & (value - 1) clears: 64 & 63 is 0, while 96 &
// 95 is 64. Zero would pass that test and is ruled out first.
bool IsPowerOfTwo(u32 value) { return value != 0 && (value & (value - 1)) == 0; }

// The size rule of resize and newInstance: one side equal to the current one changes nothing
// and counts as done; otherwise both sides must be powers of two within the device's limit.
bool ApplySize(GFXPixelMap& map, u32 width, u32 height)
{
    // On a 256 by 256 map a request for 256 by 100 ends here with true and the map stays 256 by
    // 256; the power-of-two test is not reached.
    if (width == map.GetWidth() || height == map.GetHeight())
        return true;
    const GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    // Without a device the limit is 0, which even the smallest power of two exceeds, so the size
    // is refused.
    const u32 limit = device != nullptr ? device->GetMaxTextureSize() : 0;
    if (!IsPowerOfTwo(width) || !IsPowerOfTwo(height) || width > limit || height > limit)
        return false;
    return map.Resize(width, height);
}

// The four bytes of a pixel in memory order: red, green, blue, alpha.
void PushPixel(ScriptFrame& frame, u32 pixel)
{
    // The lowest byte goes first, so 0x04030201 pushes 1, 2, 3, 4. The loop stops before shift
    // reaches 32, where shifting a 32-bit value would be undefined.
    for (u32 shift = 0; shift < 32; shift += 8)
        frame.PushNumber(static_cast<f32>((pixel >> shift) & 0xFFu));
}

// Keeps GetPixel at four results when there is no pixel to read.
void PushFourNils(ScriptFrame& frame)
{
    for (u32 i = 0; i < 4; ++i)
        frame.PushNil();
}

// A map and the brush the second argument names; null when either is missing.
GFXPixelMap::Brush* FindBrush(const ScriptFrame& frame)
{
    // The brush is looked up by name on each call; callers read it at once and keep no pointer to
    // it.
    GFXPixelMap* map = FindMap(frame);
    return map != nullptr ? map->FindBrush(frame.ReadText(2)) : nullptr;
}

// The frame gets no room for results (null and 0), which is enough because FindMap just reads.
// Native calls follow the same handle rules as script calls this way.
GFXPixelMap* FindNativeMap(u32 argumentCount, const K7ZX::AIVariable* arguments)
{
    const NativeScriptFrame frame(argumentCount, arguments, nullptr, 0);
    return FindMap(frame);
}

} // namespace

AIScriptAPI_PixelMap::AIScriptAPI_PixelMap() : ScriptTablePackage("pixelmap", pixelmapRows) {}

AIScriptAPI_PixelMap& AIScriptAPI_PixelMap::GetInstance()
{
    // Built on the first call; C++ runs the initialisation of a local static once, even with
    // several threads.
    static AIScriptAPI_PixelMap package;
    return package;
}

// Channels outside 0 … 255 spill into their neighbours, as scripts have always seen them do.
u32 AIScriptAPI_PixelMap::PackColour(i32 r, i32 g, i32 b, i32 a)
{
    // The casts come before the shifts, so a negative channel is shifted as an unsigned number.
    // Examples of the spill: g = 256 sets bit 24, the lowest bit of red, and a = -1 sets all 32
    // bits.
    return static_cast<u32>(r) << 24 | static_cast<u32>(g) << 16 | static_cast<u32>(b) << 8 | static_cast<u32>(a);
}

int AIScriptAPI_PixelMap::GetWidth(ScriptFrame& frame)
{
    if (const GFXPixelMap* map = FindMap(frame))
        frame.PushNumber(static_cast<f32>(map->GetWidth()));
    else
        frame.PushNil();
    return 1;
}

int AIScriptAPI_PixelMap::GetHeight(ScriptFrame& frame)
{
    if (const GFXPixelMap* map = FindMap(frame))
        frame.PushNumber(static_cast<f32>(map->GetHeight()));
    else
        frame.PushNil();
    return 1;
}

int AIScriptAPI_PixelMap::Resize(ScriptFrame& frame)
{
    GFXPixelMap* map = FindMap(frame);
    // The size arguments are read once a map has been found, as && stops at the first false. True
    // also covers a request that ApplySize counted as done without a change.
    frame.PushBoolean(map != nullptr && ApplySize(*map, frame.ReadIndex(2), frame.ReadIndex(3)));
    return 1;
}

int AIScriptAPI_PixelMap::Lock(ScriptFrame& frame)
{
    GFXPixelMap* map = FindMap(frame);
    // False stands for a missing map as well as for a lock that the map refused.
    frame.PushBoolean(map != nullptr && map->Lock());
    return 1;
}

int AIScriptAPI_PixelMap::Unlock(ScriptFrame& frame)
{
    if (GFXPixelMap* map = FindMap(frame))
        map->Unlock(true);
    return 0;
}

// Points past the width or height write nothing (the map tests them).
int AIScriptAPI_PixelMap::SetPixel(ScriptFrame& frame)
{
    if (GFXPixelMap* map = FindMap(frame))
        map->SetPixel(frame.ReadIndex(2), frame.ReadIndex(3), ReadColour(frame, 4));
    return 0;
}

// Points past the width or height read four nils, never a pixel outside the array.
int AIScriptAPI_PixelMap::GetPixel(ScriptFrame& frame)
{
    const GFXPixelMap* map = FindMap(frame);
    const u32 x = frame.ReadIndex(2), y = frame.ReadIndex(3);
    // The map must be tested first because the other conditions use it. Coordinates are unsigned,
    // so one upper test per axis is enough.
    if (map == nullptr || x >= map->GetWidth() || y >= map->GetHeight() ||
        map->GetPixels() == nullptr) {
        PushFourNils(frame);
        return 4;
    }
    // Rows lie one after another: on a map 64 wide the pixel at x 3, y 2 is element 3 + 2 × 64 =
    // 131.
    PushPixel(frame, map->GetPixels()[x + y * map->GetWidth()]);
    return 4;
}

int AIScriptAPI_PixelMap::CreateBrushFromTexture(ScriptFrame& frame)
{
    GFXPixelMap* map = FindMap(frame);
    const String texture = frame.ReadText(3);
    // Argument 2 names the brush and argument 3 the texture. An empty texture name gives false
    // before the map is asked. ScriptInterrupt::Due is handed over as a callback, as it is for
    // lines and rectangles.
    frame.PushBoolean(map != nullptr && !texture.IsEmpty() &&
                      map->CreateBrushFromTexture(frame.ReadText(2), texture, &ScriptInterrupt::Due));
    return 1;
}

int AIScriptAPI_PixelMap::CreateBrushFromRectangle(ScriptFrame& frame)
{
    GFXPixelMap* map = FindMap(frame);
    frame.PushBoolean(map != nullptr &&
                      map->CreateBrushFromRectangle(frame.ReadText(2), frame.ReadIndex(3),
                                                    frame.ReadIndex(4), frame.ReadIndex(5), frame.ReadIndex(6)));
    return 1;
}

int AIScriptAPI_PixelMap::DestroyBrush(ScriptFrame& frame)
{
    if (GFXPixelMap* map = FindMap(frame))
        map->DestroyBrush(frame.ReadText(2));
    return 0;
}

int AIScriptAPI_PixelMap::GetBrushCount(ScriptFrame& frame)
{
    const GFXPixelMap* map = FindMap(frame);
    // Zero means either a map without brushes or no map.
    frame.PushNumber(map != nullptr ? static_cast<f32>(map->GetBrushCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_PixelMap::GetBrushOrigin(ScriptFrame& frame)
{
    // Two values are pushed in both branches, so a script can unpack a pair whether or not the
    // brush exists.
    if (const GFXPixelMap::Brush* brush = FindBrush(frame)) {
        frame.PushNumber(brush->originX);
        frame.PushNumber(brush->originY);
    } else {
        frame.PushNil();
        frame.PushNil();
    }
    return 2;
}

int AIScriptAPI_PixelMap::SetBrushOrigin(ScriptFrame& frame)
{
    if (GFXPixelMap* map = FindMap(frame))
        map->SetBrushOrigin(frame.ReadText(2), frame.ReadIndex(3), frame.ReadIndex(4));
    return 0;
}

int AIScriptAPI_PixelMap::GetBrushWidth(ScriptFrame& frame)
{
    if (const GFXPixelMap::Brush* brush = FindBrush(frame))
        frame.PushNumber(brush->width);
    else
        frame.PushNil();
    return 1;
}

int AIScriptAPI_PixelMap::GetBrushHeight(ScriptFrame& frame)
{
    if (const GFXPixelMap::Brush* brush = FindBrush(frame))
        frame.PushNumber(brush->height);
    else
        frame.PushNil();
    return 1;
}

int AIScriptAPI_PixelMap::SetPenColor(ScriptFrame& frame)
{
    if (GFXPixelMap* map = FindMap(frame))
        map->penColour = ReadColour(frame, 2);
    return 0;
}

int AIScriptAPI_PixelMap::SetFillColor(ScriptFrame& frame)
{
    if (GFXPixelMap* map = FindMap(frame))
        map->fillColour = ReadColour(frame, 2);
    return 0;
}

int AIScriptAPI_PixelMap::SetPenBrush(ScriptFrame& frame)
{
    // The brush is kept by name and the name is not looked up here, so it may belong to a brush
    // that is created later.
    if (GFXPixelMap* map = FindMap(frame))
        map->penBrushName = frame.ReadText(2);
    return 0;
}

int AIScriptAPI_PixelMap::SetFillBrush(ScriptFrame& frame)
{
    if (GFXPixelMap* map = FindMap(frame))
        map->fillBrushName = frame.ReadText(2);
    return 0;
}

// Modes keep the low byte of the truncated number; no value is refused.
int AIScriptAPI_PixelMap::SetPenMode(ScriptFrame& frame)
{
    // The number is truncated first and then cut to 8 bits: 257 is stored as 1 and -1 as 255.
    if (GFXPixelMap* map = FindMap(frame))
        map->penMode = static_cast<u8>(DeviceScriptArguments::ReadSigned(frame, 2));
    return 0;
}

int AIScriptAPI_PixelMap::SetFillMode(ScriptFrame& frame)
{
    if (GFXPixelMap* map = FindMap(frame))
        map->fillMode = static_cast<u8>(DeviceScriptArguments::ReadSigned(frame, 2));
    return 0;
}

int AIScriptAPI_PixelMap::SetBlendMode(ScriptFrame& frame)
{
    if (GFXPixelMap* map = FindMap(frame))
        map->blendMode = static_cast<u8>(DeviceScriptArguments::ReadSigned(frame, 2));
    return 0;
}

int AIScriptAPI_PixelMap::Clear(ScriptFrame& frame)
{
    // The colour comes from the call itself; the stored fill colour is neither used nor changed
    // here.
    if (GFXPixelMap* map = FindMap(frame))
        map->Clear(ReadColour(frame, 2));
    return 0;
}

int AIScriptAPI_PixelMap::DrawPoint(ScriptFrame& frame)
{
    if (GFXPixelMap* map = FindMap(frame))
        map->DrawPoint(frame.ReadIndex(2), frame.ReadIndex(3));
    return 0;
}

int AIScriptAPI_PixelMap::DrawLine(ScriptFrame& frame)
{
    if (GFXPixelMap* map = FindMap(frame))
        map->DrawLine(frame.ReadIndex(2), frame.ReadIndex(3), frame.ReadIndex(4), frame.ReadIndex(5),
                      &ScriptInterrupt::Due);
    return 0;
}

int AIScriptAPI_PixelMap::DrawRectangle(ScriptFrame& frame)
{
    if (GFXPixelMap* map = FindMap(frame))
        map->DrawRectangle(frame.ReadIndex(2), frame.ReadIndex(3), frame.ReadIndex(4), frame.ReadIndex(5),
                           &ScriptInterrupt::Due);
    return 0;
}

int AIScriptAPI_PixelMap::SaveToTexture(ScriptFrame& frame)
{
    GFXPixelMap* map = FindMap(frame);
    frame.PushBoolean(map != nullptr && map->SaveToTexture(frame.ReadText(2)));
    return 1;
}

// Only a map already loaded under exactly that name: nothing is loaded here.
int AIScriptAPI_PixelMap::GetResourceHandle(ScriptFrame& frame)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    const String name = frame.ReadText(1);
    // Asking IsResourceLoaded before GetResource is what keeps this call from loading, so the
    // order of the two must stay.
    if (runtime == nullptr || factory == nullptr || name.IsEmpty() ||
        !factory->IsResourceLoaded(ResourceType::PixelMap, name, String())) {
        frame.PushNil();
        return 1;
    }
    Resource* map = factory->GetResource(ResourceType::PixelMap, name, String(), true);
    ScriptHandles::PushNew(frame, *runtime, AIRuntime::kHandleResource, map);
    // GetResource left a reference with this function. It is given back after the handle has been
    // pushed, or the count would stay one too high.
    if (map != nullptr)
        map->Release();
    return 1;
}

// A temporary map owned by its handle: released when the outermost call ends unless something
// took a reference by then.
int AIScriptAPI_PixelMap::NewInstance(ScriptFrame& frame)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    // From here on each way out must either pass this reference to a handle or release it.
    auto* map = runtime != nullptr && factory != nullptr
                    ? static_cast<GFXPixelMap*>(factory->CreateTemporaryResource(ResourceType::PixelMap))
                    : nullptr;
    if (map == nullptr) {
        frame.PushNil();
        return 1;
    }
    // There is no map argument here, so width, height and format are arguments 1 to 3. A size that
    // ApplySize refuses but that fits the budget still gives the script a map.
    const u32 count = frame.GetArgumentCount();
    // A size past the game's pixel-map budget gives no map at all.
    if (count >= 2 && !ApplySize(*map, frame.ReadIndex(1), frame.ReadIndex(2)) &&
        !map->FitsBudget(frame.ReadIndex(1), frame.ReadIndex(2))) {
        map->Release();
        frame.PushNil();
        return 1;
    }
    // The answer of SetPixelFormat is not used, so a refused format does not stop the map from
    // being returned.
    if (count >= 3)
        map->SetPixelFormat(frame.ReadIndex(3));
    // The last argument makes the handle the owner of the map. That is why no Release follows on
    // success, while a failed handle leaves the reference here to be released.
    const u32 handle = runtime->CreateHandle(AIRuntime::kHandleResource, map, true);
    if (handle == AIRuntime::kInvalidHandle) {
        map->Release();
        frame.PushNil();
        return 1;
    }
    frame.PushHandle(handle);
    return 1;
}

int AIScriptAPI_PixelMap::SetPixelFormat(ScriptFrame& frame)
{
    GFXPixelMap* map = FindMap(frame);
    frame.PushBoolean(map != nullptr && map->SetPixelFormat(frame.ReadIndex(2)));
    return 1;
}

u32 AIScriptAPI_PixelMap::SetPixels(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* /*results*/)
{
    GFXPixelMap* map = FindNativeMap(argumentCount, arguments);
    // The array counts from 0, so arguments[1] is the second argument; the count is tested before
    // it is read.
    if (map == nullptr || argumentCount < 2 || arguments[1].type != K7ZX::AIVariable::kTypeHandle)
        return 0;
    // The payload passes through uintptr_t to get the pointer size of the platform. No length
    // travels with the address, so the caller must supply as many pixels as the map holds.
    const auto* source = reinterpret_cast<const u32*>(static_cast<uintptr_t>(arguments[1].value.bits));
    if (source != nullptr)
        map->CopyPixels(source);
    return 0;
}

u32 AIScriptAPI_PixelMap::GetPixels(u32 argumentCount, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results)
{
    GFXPixelMap* map = FindNativeMap(argumentCount, arguments);
    if (map == nullptr || results == nullptr)
        return 0;
    // The variable is reset before type and payload are written, so it starts from a known state
    // whatever it held.
    results[0].SetNil();
    results[0].type = K7ZX::AIVariable::kTypeHandle;
    // This is the address of the map's own array, not a copy: writes through it change the map,
    // and it is valid just as long as that array is. A map without an array gives a zero payload
    // and still one result.
    results[0].value.bits = static_cast<u64>(reinterpret_cast<uintptr_t>(map->GetPixels()));
    return 1;
}

} // namespace Corvane::EngineCore
