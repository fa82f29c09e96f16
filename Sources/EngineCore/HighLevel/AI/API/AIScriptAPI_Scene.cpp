/*
 * Carries out script calls on a scene: its objects and tags, events, background, ocean, post
 * effects, ray casts, terrain, physics, reverb and activation zones. A call resolves the scene
 * handle at position 1, reads the rest by position and pushes the same number of results whether
 * or not it succeeds; without a scene, setters change nothing and getters push a default. Shared
 * helpers take pointers to fields or setters, which is why many functions are one line. Ocean
 * calls must go through ReadOceanScene, which waits for the updater's thread. Resources fetched by
 * name arrive with a reference that the fetching function releases after use.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Scene.h"

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPIBuildFullResourceName.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Rendering/SceneOceanUpdater.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneDynamicsManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/HighLevel/Scene/SceneSoundManager.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Ray3.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace {

// Expands to the package's tables, among them sceneRows, which the constructor hands to the base
// class.
CORVANE_SCRIPT_PACKAGE_TABLES(scene, CORVANE_SCRIPT_PACKAGE_SCENE)

// The most that placing one runtime object in a scene is counted for.
constexpr u32 kMostPlacementBytes = 1u << 20;

} // namespace

namespace ScenePackageDetail {

// Fast-access list of the objects that carry an AI controller (controller bit 0x40).
constexpr u32 kAIObjectList = 10;
// Resource type numbers as IsMapType lists them. A script may also pass such a number as the last
// argument of SetBackgroundMap, so they have to agree with what scripts use.
constexpr u32 kResourceTexture = 1;
constexpr u32 kResourcePixelMap = 24;
// Collider casts need a segment longer than this; sensor and terrain casts stretch to it.
constexpr f32 kMinimumCastLength = 0.00001f;
// As long as the scene's own ocean operations wait for the updater.
constexpr u32 kOceanWaitMilliseconds = 10000;
// 1/255, which turns a stored byte back into a channel from 0 to 1.
constexpr f32 kByteToUnit = 0.003921569f;

Game* CurrentGame() { return Kernel::GetInstance()->GetCurrentGame(); }

// The runtime is found through the current game. A missing game and a game without a runtime both
// give null here, after which handles resolve to nothing and PushNew pushes nil.
AIRuntime* CurrentRuntime()
{
    Game* game = CurrentGame();
    return game != nullptr ? game->FindAIRuntime() : nullptr;
}

// ReadScene, ReadObject and the handle branch of SetBackgroundSlotMap pass through here. The
// result is untyped, so the kind given must match the type that the caller casts to; nothing else
// ties the two together.
void* Resolve(const ScriptFrame& frame, u32 position, u32 kind)
{
    AIRuntime* runtime = CurrentRuntime();
    return runtime != nullptr ? ScriptHandles::ResolvePointer(frame, position, *runtime, kind) : nullptr;
}

Scene* ReadScene(const ScriptFrame& frame) { return static_cast<Scene*>(Resolve(frame, 1, AIRuntime::kHandleScene)); }

Object* ReadObject(const ScriptFrame& frame, u32 position)
{
    return static_cast<Object*>(Resolve(frame, position, AIRuntime::kHandleObject));
}

// Pushes one value in both branches, so callers can return a fixed count. Many of them pass a null
// target when an index or a name finds nothing.
void PushNew(ScriptFrame& frame, u32 kind, void* target)
{
    AIRuntime* runtime = CurrentRuntime();
    if (runtime == nullptr)
        frame.PushNil();
    else
        ScriptHandles::PushNew(frame, *runtime, kind, target);
}

void PushText(ScriptFrame& frame, const String& text) { frame.PushString(text.GetBuffer(), text.GetCharacterCount()); }

// Truncated toward zero, NaN giving 0 and the ends of the range saturating.
i32 ReadSigned(const ScriptFrame& frame, u32 position)
{
    const f32 value = frame.ReadNumber(position);
    // NaN fails both comparisons below and would reach the cast, which is undefined for it, so it
    // is caught here.
    if (!(value == value))
        return 0;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    // 2147483648 is exact as an f32, and the next smaller one is 2147483520, so whatever passes
    // this test fits an i32.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    return static_cast<i32>(value);
}

// Wraps where ReadSigned saturates: 256 gives 0, 257 gives 1 and -1 gives 255. The modes for
// filtering and addressing are read this way.
u8 ReadLowByte(const ScriptFrame& frame, u32 position) { return static_cast<u8>(ReadSigned(frame, position)); }

// A colour component or opacity from 0 to 1 as a byte: x × 255 truncated and clamped over
// the whole range of numbers.
u8 ToColorByte(f32 component)
{
    const f32 value = component * 255.0f;
    // Written as a negation so that NaN, for which the comparison is false, also gives 0.
    if (!(value > 0.0f))
        return 0;
    // 0.5 gives 127 and 1 gives 255. The upper limit is applied before the cast, since converting
    // a float beyond 255 to u8 would be undefined.
    return value >= 255.0f ? 255 : static_cast<u8>(value);
}

// Three channels from consecutive positions, with the low byte left at 0 for the caller to fill:
// with 0xFF, or with the byte already stored there. 1, 0.5, 0 packs to 0xFF7F0000.
u32 ReadPackedColor(const ScriptFrame& frame, u32 firstPosition)
{
    return u32(ToColorByte(frame.ReadNumber(firstPosition))) << 24 |
           u32(ToColorByte(frame.ReadNumber(firstPosition + 1))) << 16 |
           u32(ToColorByte(frame.ReadNumber(firstPosition + 2))) << 8;
}

// Undoes ToColorByte except for its truncation: 0.5 is stored as 127 and comes back as about
// 0.498.
f32 ColorChannel(u32 color, u32 shift) { return f32((color >> shift) & 0xFFu) * kByteToUnit; }

// Null stands for a missing scene and gives three zeros. The low byte is not pushed; where it
// holds an opacity or a factor, a getter of its own reads it.
int PushColor(ScriptFrame& frame, const u32* color)
{
    for (u32 shift : {24u, 16u, 8u})
        frame.PushNumber(color != nullptr ? ColorChannel(*color, shift) : 0.0f);
    return 3;
}

// A colour stored whole, alpha 0xFF.
int StoreColor(ScriptFrame& frame, u32 SceneEnvironment::*field)
{
    // The member pointer picks the colour, so one function serves ambient, shadow ambient and fog
    // colour. The colour is read from positions 2 to 4, and the OR fills the low byte that
    // ReadPackedColor left at 0.
    if (Scene* scene = ReadScene(frame))
        scene->GetEnvironment().*field = ReadPackedColor(frame, 2) | 0xFFu;
    return 0;
}

int PushStoredColor(ScriptFrame& frame, u32 SceneEnvironment::*field)
{
    Scene* scene = ReadScene(frame);
    return PushColor(frame, scene != nullptr ? &(scene->GetEnvironment().*field) : nullptr);
}

// Four floats: factor first in the store, last in the results.
int PushFour(ScriptFrame& frame, f32 (SceneEnvironment::*field)[4])
{
    Scene* scene = ReadScene(frame);
    const f32* values = scene != nullptr ? (scene->GetEnvironment().*field) : nullptr;
    // With a store of factor, red, green, blue, the order 1, 2, 3, 0 gives the script red, green,
    // blue, factor. That is the order in which SetFour takes them, so results of a getter can be
    // passed straight back to its setter.
    for (u32 i : {1u, 2u, 3u, 0u})
        frame.PushNumber(values != nullptr ? values[i] : 0.0f);
    return 4;
}

// Goes through the scene's setters and does not write the array itself. Scripts give the factor
// last, at position 5, while it is the first setter in the parameter list, so take care with the
// order when adding a caller.
int SetFour(ScriptFrame& frame, void (Scene::*factor)(f32), void (Scene::*red)(f32), void (Scene::*green)(f32),
            void (Scene::*blue)(f32))
{
    if (Scene* scene = ReadScene(frame)) {
        (scene->*factor)(frame.ReadNumber(5));
        (scene->*red)(frame.ReadNumber(2));
        (scene->*green)(frame.ReadNumber(3));
        (scene->*blue)(frame.ReadNumber(4));
    }
    return 0;
}

const AIModel* RunningModel()
{
    const AIInstance* instance = AIInstance::GetRunningInstance();
    return instance != nullptr ? instance->GetModel() : nullptr;
}

// The resource a script names, completed from the running model's folder; with a reference,
// or null. Without a running model (a plug-in event) the name is used as it is.
Resource* FetchResource(u32 type, const String& name)
{
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    // An empty name must be stopped before it is completed, or the model's folder alone would be
    // looked up as a resource.
    if (factory == nullptr || name.GetCharacterCount() == 0)
        return nullptr;
    return factory->GetResource(type, AIScriptAPIBuildFullResourceName(name, RunningModel()), String(), false);
}

// Accepts null, so that a caller can set a map and release it without testing whether the fetch
// succeeded.
void ReleaseResource(Resource* resource)
{
    if (resource != nullptr)
        resource->Release();
}

// What the background can draw: textures, texture clips, render maps, movies, pixel maps.
bool IsMapType(u32 type) { return type == 1 || type == 16 || type == 17 || type == 22 || type == 24; }

// The map argument of a background slot: nil clears the slot, a resource handle of a map
// type or a map's name sets it, anything else leaves it as it is.
void SetBackgroundSlotMap(Scene& scene, const ScriptFrame& frame, u32 slot, u32 position, u32 nameType)
{
    switch (frame.GetKind(position)) {
    // kNone shares the branch of nil, so both clear the slot.
    case ScriptFrame::kNone:
    case ScriptFrame::kNil: scene.SetBackgroundMap(slot, nullptr); break;
    case ScriptFrame::kHandle: {
        auto* resource = static_cast<Resource*>(Resolve(frame, position, AIRuntime::kHandleResource));
        // A nameType of 0 accepts a handle to a resource of any map type, another number demands
        // exactly that type: with 1, a handle to a pixel map (24) is refused and the slot keeps
        // its map. The pointer comes from the handle without a reference of its own, so there is
        // no release here, unlike the branch for names.
        if (resource != nullptr && IsMapType(resource->GetType()) && (nameType == 0 || resource->GetType() == nameType))
            scene.SetBackgroundMap(slot, resource);
        break;
    }
    case ScriptFrame::kString: {
        const String name = frame.ReadText(position);
        // Empty text clears the slot just as nil does. A name that cannot be loaded, by contrast,
        // leaves the slot as it is.
        if (name.GetCharacterCount() == 0) {
            scene.SetBackgroundMap(slot, nullptr);
            break;
        }
        // A name does not tell which type it belongs to, so nameType has to be a map type itself.
        // The 0 that suits a handle does nothing with a name.
        if (!IsMapType(nameType))
            break;
        if (Resource* map = FetchResource(nameType, name)) {
            // The fetched reference is released right after this, so the slot has to hold one of
            // its own.
            scene.SetBackgroundMap(slot, map);
            map->Release();
        }
        break;
    }
    default: break;
    }
}

void SetSlotColorAlpha(Scene& scene, u32 slot, f32 opacity)
{
    // The slot is read before it is written, so a number out of range has to stop here. That
    // includes negative numbers, which ReadSlot turns into kBackgroundSlotCount.
    if (slot >= Scene::kBackgroundSlotCount)
        return;
    const u32 color = scene.GetBackgroundSlot(slot).color;
    scene.SetBackgroundMapColor(slot, (color & 0xFFFFFF00u) | ToColorByte(opacity));
}

// A negative number becomes kBackgroundSlotCount, one past the last slot, so that it counts as out
// of range and does not end up as slot 0.
u32 ReadSlot(const ScriptFrame& frame, u32 position)
{
    const i32 slot = ReadSigned(frame, position);
    return slot >= 0 ? static_cast<u32>(slot) : Scene::kBackgroundSlotCount;
}

// Ocean settings are read by the ocean updater's thread: every ocean function waits until
// the updater holds no request of the scene before it reads or writes them.
Scene* ReadOceanScene(const ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    // An ocean without a pending request costs one atomic read and no wait. The acquire order
    // makes what another thread wrote before a matching release store visible here once busy reads
    // 0.
    if (scene != nullptr && scene->GetOcean().busy.load(std::memory_order_acquire) != 0)
        if (SceneOceanUpdater* updater = Kernel::GetInstance()->GetOceanUpdater())
            updater->WaitForScene(scene, kOceanWaitMilliseconds);
    return scene;
}

// The settings a script reads or writes one number of: the environment as it stands, the
// ocean once its updater has let go of the scene.
template <class Settings> struct SceneSettings;

// The primary template has no body, so using StoreNumber or PushStored with a third kind of
// settings fails to compile until it gets its own Read and Of.
template <> struct SceneSettings<SceneEnvironment> {
    static Scene* Read(const ScriptFrame& frame) { return ReadScene(frame); }
    static SceneEnvironment& Of(Scene& scene) { return scene.GetEnvironment(); }
};

// The type of the field is enough to choose this version: StoreNumber with
// &SceneOcean::fresnelPower waits for the updater without the caller having to ask for it.
template <> struct SceneSettings<SceneOcean> {
    static Scene* Read(const ScriptFrame& frame) { return ReadOceanScene(frame); }
    static SceneOcean& Of(Scene& scene) { return scene.GetOcean(); }
};

// Setters and getters of one stored value.
template <class Settings> int StoreNumber(ScriptFrame& frame, f32 Settings::*field)
{
    // Settings is deduced from the member pointer. The number is stored as the script gave it, so
    // a setting that needs limits has to use CallSetter or code of its own, as
    // SetOceanDepthAttenuationFactor does.
    if (Scene* scene = SceneSettings<Settings>::Read(frame))
        SceneSettings<Settings>::Of(*scene).*field = frame.ReadNumber(2);
    return 0;
}

// The last parameter is what a script gets without a scene. Callers choose a value that suits the
// setting, such as 1 for a time factor or 9999 for a distance.
template <class Settings> int PushStored(ScriptFrame& frame, f32 Settings::*field, f32 empty)
{
    Scene* scene = SceneSettings<Settings>::Read(frame);
    frame.PushNumber(scene != nullptr ? SceneSettings<Settings>::Of(*scene).*field : empty);
    return 1;
}

// Settings cannot be deduced here, because the setter is a member of Scene whatever it changes.
// Ocean callers must name SceneOcean, or the default would read the scene without waiting for the
// updater.
template <class Settings = SceneEnvironment> int CallSetter(ScriptFrame& frame, void (Scene::*setter)(f32))
{
    if (Scene* scene = SceneSettings<Settings>::Read(frame))
        (scene->*setter)(frame.ReadNumber(2));
    return 0;
}

int PushOceanPair(ScriptFrame& frame, Vector2 SceneOcean::*field)
{
    Scene* scene = ReadOceanScene(frame);
    // The pair is copied before it is pushed; without a scene it is two zeros.
    const Vector2 value = scene != nullptr ? scene->GetOcean().*field : Vector2(0.0f, 0.0f);
    frame.PushNumber(value.x);
    frame.PushNumber(value.y);
    return 2;
}

// The ray of a cast: positions 2 to 8. Direction scaled to unit length (zero stays zero).
struct CastRay {
    Vector3 start;
    Vector3 direction;
    // As the script gave it, not derived from the direction, so it can be zero or negative.
    f32 length;

    explicit CastRay(const ScriptFrame& frame)
        : start(frame.ReadNumber(2), frame.ReadNumber(3), frame.ReadNumber(4)),
          direction(frame.ReadNumber(5), frame.ReadNumber(6), frame.ReadNumber(7)), length(frame.ReadNumber(8))
    {
        // A direction of 0, 0, 5 becomes 0, 0, 1. The test avoids a division by zero, and as a
        // comparison with NaN is false, a direction that contains NaN becomes zero too.
        const f32 norm = direction.GetLength();
        direction = norm > 0.0f ? direction * (1.0f / norm) : Vector3(0.0f, 0.0f, 0.0f);
    }
    // The direction has unit length, so reach is a distance: from 1, 0, 0 along 0, 0, 1 with reach
    // 4 the end is 1, 0, 4.
    Vector3 End(f32 reach) const { return start + direction * reach; }
    // A length of 0 gives a segment 0.00001 long. The users of this segment compare the hit
    // distance with the real length afterwards, so the stretch by itself adds no hits.
    Ray3 StretchedSegment() const { return Ray3{start, End(length > kMinimumCastLength ? length : kMinimumCastLength)}; }
};

// What a collider cast fills in. The surface ID goes both ways: a plain cast receives it as a
// result, while a cast with an ID puts the wanted one in before the call.
struct ColliderHit {
    Object* object = nullptr;
    Vector3 point{0.0f, 0.0f, 0.0f};
    Vector3 normal{0.0f, 0.0f, 0.0f};
    f32 distance = 0.0f;
    u8 surfaceID = 0;
};

// A surface ID outside 0 to 255 names no surface.
bool CastColliders(const ScriptFrame& frame, bool withID, ColliderHit& hit)
{
    Scene* scene = ReadScene(frame);
    SceneDynamicsManager* dynamics = scene != nullptr ? scene->GetDynamicsManager() : nullptr;
    if (dynamics == nullptr)
        return false;
    const CastRay ray(frame);
    // Collider casts use the length as given and not the stretched segment. A hit without an
    // object counts as a miss, because the first result of the cast functions is an object handle.
    if (!withID)
        return dynamics->GetFirstHitCollider(ray.start, ray.End(ray.length), hit.object, hit.point, hit.normal,
                                             hit.distance, hit.surfaceID) &&
               hit.object != nullptr;
    const i32 surfaceID = ReadSigned(frame, 9);
    // The range is tested before the number is narrowed, because 256 as a u8 would be 0 and the
    // cast would look for the wrong surface.
    if (surfaceID < 0 || surfaceID > 255)
        return false;
    hit.surfaceID = static_cast<u8>(surfaceID);
    return dynamics->GetFirstHitColliderWithID(ray.start, ray.End(ray.length), hit.object, hit.point, hit.normal,
                                               hit.distance, hit.surfaceID) &&
           hit.object != nullptr;
}

void PushVector(ScriptFrame& frame, const Vector3& value)
{
    frame.PushNumber(value.x);
    frame.PushNumber(value.y);
    frame.PushNumber(value.z);
}

// Returns one more than zeros because of the nil in front. Callers choose zeros so that a miss has
// as many results as a hit.
int PushMiss(ScriptFrame& frame, u32 zeros)
{
    frame.PushNil();
    for (u32 i = 0; i < zeros; ++i)
        frame.PushNumber(0.0f);
    return static_cast<int>(zeros + 1);
}

// Which ID arguments follow the ray: none for kAny, one at position 9 for kID, a lower and an
// upper bound at 9 and 10 for kRange.
enum class SensorFilter { kAny, kID, kRange };

// The nearest accepted sensor hit within the ray's own length.
bool CastSensors(const ScriptFrame& frame, SensorFilter filter, Object*& object, f32& distance, u8& sensorID)
{
    Scene* scene = ReadScene(frame);
    if (scene == nullptr)
        return false;
    const CastRay ray(frame);
    const Ray3 segment = ray.StretchedSegment();
    // The scene reports the square of the distance; the root is taken below for an accepted hit.
    f32 squared = 0.0f;
    bool hit = false;
    switch (filter) {
    case SensorFilter::kAny: hit = scene->GetFirstHitSensor(segment, object, squared, sensorID); break;
    case SensorFilter::kID: {
        const i32 id = ReadSigned(frame, 9);
        // The range test stands before the cast, so 256 does not look for sensor 0. The ID is
        // noted in sensorID even on a miss, but PushSensorCast does not push it for this filter.
        hit = id >= 0 && id <= 255 && scene->GetFirstHitSensorWithID(segment, static_cast<u8>(id), object, squared);
        sensorID = static_cast<u8>(id);
        break;
    }
    case SensorFilter::kRange: {
        // Bounds compare as unsigned numbers: -1 as the upper bound accepts every ID above the lower.
        const u32 low = static_cast<u32>(ReadSigned(frame, 9));
        const u32 high = static_cast<u32>(ReadSigned(frame, 10));
        // Bounds of 5 and -1 become 5 and 4294967295, and the upper one is limited to 255, so IDs
        // 5 to 255 match. A lower bound of -1 fails low <= 255, and bounds in the wrong order fail
        // low <= high; both give a miss without a cast.
        hit = low <= 255 && low <= high &&
              scene->GetFirstHitSensorWithIDInRange(segment, static_cast<u8>(low), high > 255 ? 255 : static_cast<u8>(high),
                                                    object, squared, sensorID);
        break;
    }
    }
    if (!hit || object == nullptr)
        return false;
    // The comparison with ray.length drops what was reached through the stretch alone: with a
    // length of 0, just a hit at distance 0 remains.
    distance = std::sqrt(squared);
    return distance <= ray.length;
}

// A collider cast's results: the object and distance, the surface ID unless the cast chose
// one, and with the extended form the hit point and normal; a miss gives nil and zeros.
int PushColliderCast(ScriptFrame& frame, bool withID, bool extended)
{
    // Object, distance and surface ID make 3 values, or 2 when the ID was given; point and normal
    // add 6, for 9 or 8 in all. A miss passes one less, as its nil takes the place of the object.
    const u32 values = (withID ? 2u : 3u) + (extended ? 6u : 0u);
    ColliderHit hit;
    if (!CastColliders(frame, withID, hit))
        return PushMiss(frame, values - 1);
    // The order of these pushes is the order in which the script receives the values, and PushMiss
    // relies on the object coming first.
    PushNew(frame, AIRuntime::kHandleObject, hit.object);
    frame.PushNumber(hit.distance);
    if (!withID)
        frame.PushNumber(hit.surfaceID);
    if (extended) {
        PushVector(frame, hit.point);
        PushVector(frame, hit.normal);
    }
    return static_cast<int>(values);
}

// A sensor cast's results: the object, the distance and, unless the cast chose one ID, the sensor ID.
int PushSensorCast(ScriptFrame& frame, SensorFilter filter)
{
    const bool withSensorID = filter != SensorFilter::kID;
    Object* object = nullptr;
    f32 distance = 0.0f;
    u8 sensorID = 0;
    // Nil and two zeros make 3 results, nil and one zero make 2, the same counts as for a hit
    // below.
    if (!CastSensors(frame, filter, object, distance, sensorID))
        return PushMiss(frame, withSensorID ? 2 : 1);
    PushNew(frame, AIRuntime::kHandleObject, object);
    frame.PushNumber(distance);
    if (withSensorID)
        frame.PushNumber(sensorID);
    return withSensorID ? 3 : 2;
}

// A scene without terrain gives the same null as a missing scene, so the terrain functions need a
// single test.
Terrain* ReadTerrain(const ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    return scene != nullptr ? scene->GetTerrain() : nullptr;
}

// The layer index is at position 2, so the setters that use this find their value at position 3.
TerrainVegetationLayer* ReadVegetationLayer(const ScriptFrame& frame)
{
    Terrain* terrain = ReadTerrain(frame);
    return terrain != nullptr ? terrain->GetVegetationLayerAt(frame.ReadIndex(2)) : nullptr;
}

SceneDynamicsManager* ReadDynamics(const ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    return scene != nullptr ? scene->GetDynamicsManager() : nullptr;
}

Vector3 ReadVector(const ScriptFrame& frame, u32 firstPosition)
{
    return Vector3(frame.ReadNumber(firstPosition), frame.ReadNumber(firstPosition + 1), frame.ReadNumber(firstPosition + 2));
}

// Event arguments in the drop form: what cannot be sent is left out with a warning.
void PushEventArgument(MessageManager& messages, const ScriptFrame& frame, const AIRuntime* runtime, u32 position)
{
    switch (frame.GetKind(position)) {
    // Nil travels as an object argument with a null object.
    case ScriptFrame::kNil: messages.PushObject(nullptr); break;
    case ScriptFrame::kBoolean: messages.PushBoolean(frame.ReadBoolean(position)); break;
    case ScriptFrame::kNumber: messages.PushNumber(frame.ReadNumber(position)); break;
    case ScriptFrame::kString: {
        u32 length;
        const char* text = frame.ReadString(position, length);
        messages.PushString(text != nullptr ? text : "");
        break;
    }
    case ScriptFrame::kHandle: {
        void* object = nullptr;
        // A handle that does not resolve to an object is left out and no placeholder is pushed, so
        // the arguments after it move up one place for the receiver.
        if (runtime != nullptr && ScriptHandles::Resolve(frame, position, *runtime, AIRuntime::kHandleObject, object))
            messages.PushObject(static_cast<const Object*>(object));
        else
            LogBudget::GameWarning(LogCategory::Scripting,
                                   "Unsupported handle argument type : only use object handles");
        break;
    }
    default:
        LogBudget::GameWarning(LogCategory::Scripting,
                               "Unsupported argument : please contact support (because it should be)");
    }
}

// The event name, then the arguments from position 4; read again for every message.
void PushEvent(MessageManager& messages, const ScriptFrame& frame, const char* eventName)
{
    // Callers run this directly before each QueueMessage. An event that goes to the scene and two
    // users therefore pushes its name and arguments three times.
    messages.PushString(eventName);
    const AIRuntime* runtime = CurrentRuntime();
    // Positions count from 1, hence the <=. The first three hold the scene, the model name and the
    // event name.
    for (u32 position = 4; position <= frame.GetArgumentCount(); ++position)
        PushEventArgument(messages, frame, runtime, position);
}

// A model name that is neither text nor a number queues with no name.
const char* TextOrEmpty(const String& text) { return text.GetCharacterCount() > 0 ? text.GetBuffer() : ""; }

// What an event sent to a whole scene needs: the scene, the game's message manager, and the
// AI model and event names at positions 2 and 3.
struct SceneEventSend {
    Scene* scene;
    Game* game;
    MessageManager* messages;
    String model;
    String event;

    // Members are initialised in the order of their declaration, so game is set before messages
    // uses it. Moving messages above game in the struct would break that.
    explicit SceneEventSend(const ScriptFrame& frame)
        : scene(ReadScene(frame)), game(CurrentGame()),
          messages(game != nullptr ? game->GetMessageManager() : nullptr)
    {
        // The names are read just when the event can be sent. Otherwise they stay empty, and both
        // callers leave before using them.
        if (IsReady()) {
            model = frame.ReadText(2);
            event = frame.ReadText(3);
        }
    }
    bool IsReady() const { return scene != nullptr && messages != nullptr; }
};

} // namespace ScenePackageDetail

using namespace ScenePackageDetail;

AIScriptAPI_Scene::AIScriptAPI_Scene() : ScriptTablePackage("scene", sceneRows) {}

AIScriptAPI_Scene& AIScriptAPI_Scene::GetInstance()
{
    // Built on the first call; C++ runs the initialisation of a local static once, even if several
    // threads arrive together.
    static AIScriptAPI_Scene package;
    return package;
}

// Users, objects and tags ---------------------------------------------------------------------

int AIScriptAPI_Scene::GetName(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    PushText(frame, scene != nullptr ? scene->GetName() : String());
    return 1;
}

int AIScriptAPI_Scene::GetUserCount(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    frame.PushNumber(scene != nullptr ? f32(scene->GetUserCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Scene::GetUserAt(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    const u32 index = frame.ReadIndex(2);
    Game* game = CurrentGame();
    // The scene gives a user's ID and the game turns it into a player. The index is tested before
    // it is used, and a missing player leads to a null target for PushNew.
    GamePlayer* user = scene != nullptr && game != nullptr && index < scene->GetUserCount()
                           ? game->FindPlayer(scene->GetUserAt(index))
                           : nullptr;
    PushNew(frame, AIRuntime::kHandleUser, user);
    return 1;
}

int AIScriptAPI_Scene::GetObjectCount(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    frame.PushNumber(scene != nullptr ? f32(scene->GetObjectCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Scene::GetObjectAt(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    const u32 index = frame.ReadIndex(2);
    // The index is unsigned, so one comparison with the count covers the range; beyond it the
    // target is null.
    PushNew(frame, AIRuntime::kHandleObject,
            scene != nullptr && index < scene->GetObjectCount() ? scene->GetObjectAt(index) : nullptr);
    return 1;
}

int AIScriptAPI_Scene::GetTaggedObjectCount(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    frame.PushNumber(scene != nullptr ? f32(scene->GetTagCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Scene::GetTaggedObjectAt(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    const u32 index = frame.ReadIndex(2);
    PushNew(frame, AIRuntime::kHandleObject,
            scene != nullptr && index < scene->GetTagCount() ? scene->GetTaggedObjectAt(index) : nullptr);
    return 1;
}

int AIScriptAPI_Scene::GetTaggedObjectTagAt(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    const u32 index = frame.ReadIndex(2);
    // Shares its limit with GetTaggedObjectAt, so a script can walk objects and tags with one
    // counter. Past the end it pushes an empty text, not nil.
    PushText(frame, scene != nullptr && index < scene->GetTagCount() ? scene->GetTagAt(index) : String());
    return 1;
}

int AIScriptAPI_Scene::GetTaggedObject(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    PushNew(frame, AIRuntime::kHandleObject, scene != nullptr ? scene->GetTaggedObject(frame.ReadText(2)) : nullptr);
    return 1;
}

int AIScriptAPI_Scene::GetObjectTag(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    Object* object = ReadObject(frame, 2);
    // The object has to be in this very scene, since the tag is looked up in this scene's table.
    // Otherwise an empty text is pushed, the same as for an object without a tag.
    const String* tag = scene != nullptr && object != nullptr && object->GetScene() == scene ? scene->GetObjectTag(object)
                                                                                           : nullptr;
    PushText(frame, tag != nullptr ? *tag : String());
    return 1;
}

int AIScriptAPI_Scene::SetObjectTag(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    Object* object = ReadObject(frame, 2);
    if (scene == nullptr || object == nullptr || object->GetScene() != scene) {
        frame.PushBoolean(false);
        return 1;
    }
    // An empty tag is a request to remove the one that the object has; other text sets it and
    // pushes the scene's answer.
    const String tag = frame.ReadText(3);
    if (tag.GetCharacterCount() > 0) {
        frame.PushBoolean(scene->SetObjectTag(tag, object->GetID()));
        return 1;
    }
    if (const String* current = scene->GetObjectTag(object)) {
        // Copied first, because the pointer may lead into the table that RemoveObjectTag is about
        // to change. True is pushed afterwards even if there was no tag to remove.
        const String removed = *current;
        scene->RemoveObjectTag(removed);
    }
    frame.PushBoolean(true);
    return 1;
}

int AIScriptAPI_Scene::CreateRuntimeObject(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    Game* game = CurrentGame();
    if (scene == nullptr || game == nullptr) {
        frame.PushNil();
        return 1;
    }
    const String name = frame.ReadText(2);
    Object* object = nullptr;
    // Without a model name the object is created from no model and its visible flag is set here;
    // one made from a model keeps the flags that it was created with.
    if (name.GetCharacterCount() == 0) {
        object = game->CreateRuntimeObject(nullptr, Game::kAnyRuntimeID);
        if (object != nullptr)
            object->SetFlags(Object::kFlagVisible, true);
    } else {
        ObjectModelFactory* factory = Kernel::GetInstance()->GetObjectModelFactory();
        ObjectModel* model =
            factory != nullptr ? factory->GetObjectModel(AIScriptAPIBuildFullResourceName(name, RunningModel()), String())
                               : nullptr;
        // The model's reference is needed just for the creation and is released right after it. A
        // name that finds no model leaves object null, and nil is pushed.
        if (model != nullptr) {
            object = game->CreateRuntimeObject(model, Game::kAnyRuntimeID);
            model->Release();
        }
    }
    if (object != nullptr) {
        // The scene's tables grow with its objects: what placing it took from the engine's heap
        // is the object's share of the game budget too (within what one object may plausibly take).
        const u32 heapBefore = Memory::GetTotalMemoryUsed();
        // The heap is read directly before and after this one call, so memory taken by creating
        // the object is not part of the difference. Nothing else that allocates should be put
        // between the two readings.
        scene->AddObject(object);
        // A growth of 3000 bytes is counted as 3000, one of five million as 1048576, the value of
        // kMostPlacementBytes.
        const u32 taken = Memory::GetTotalMemoryUsed() - heapBefore;
        // Already held by the scene's tables and small: the next creating call finds it counted.
        object->GetBudgetShare().Add(taken < kMostPlacementBytes ? taken : kMostPlacementBytes);
    }
    PushNew(frame, AIRuntime::kHandleObject, object);
    return 1;
}

int AIScriptAPI_Scene::DestroyRuntimeObject(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    Object* object = ReadObject(frame, 2);
    Game* game = CurrentGame();
    // Runtime objects are told by the top bit of their ID, which makes it negative as an i32:
    // 0x80000005 can be destroyed here, 5 cannot. Other objects are left alone without a message.
    if (scene == nullptr || object == nullptr || game == nullptr || static_cast<i32>(object->GetID()) >= 0)
        return 0;
    // The tag and the place in the group are undone while the object still exists, because both
    // steps need it. The name is copied since removing the tag may free the string it is read
    // from.
    if (const String* tag = scene->GetObjectTag(object)) {
        const String removed = *tag;
        scene->RemoveObjectTag(removed);
    }
    if (Object* parent = object->GetParent()) {
        // The extra reference keeps the parent alive while its child and perhaps its group
        // attribute are taken away. It is released after the last use.
        parent->AddRef();
        if (auto* group = static_cast<ObjectGroupAttributes*>(parent->GetAttributes(ObjectType::kGroup))) {
            group->RemoveChild(object);
            // A group that has lost its last child also loses its group attribute. The group
            // pointer must not be used after that.
            if (group->GetChildCount() == 0)
                parent->DestroyAttributes(ObjectType::kGroup, true);
        }
        parent->Release();
    }
    game->DestroyRuntimeObject(static_cast<i32>(object->GetID()), true, true);
    return 0;
}

int AIScriptAPI_Scene::CombineRuntimeObjectsGroup(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    Object* group = ReadObject(frame, 2);
    Game* game = CurrentGame();
    // The target has to exist before the group can be combined into it. With a missing scene,
    // group or game none is created and nil is pushed.
    Object* combined = scene != nullptr && group != nullptr && game != nullptr
                           ? game->CreateRuntimeObject(nullptr, Game::kAnyRuntimeID)
                           : nullptr;
    // On failure the new object is destroyed again and the pointer cleared, which makes the steps
    // below skip the scene and push nil. It joins the scene after success, so a failed attempt
    // leaves nothing in it.
    if (combined != nullptr && !group->CombineGroupChildren(combined, String(), true)) {
        game->DestroyRuntimeObject(static_cast<i32>(combined->GetID()), false, true);
        combined = nullptr;
    }
    if (combined != nullptr)
        scene->AddObject(combined);
    PushNew(frame, AIRuntime::kHandleObject, combined);
    return 1;
}

int AIScriptAPI_Scene::SendEventToAllUsers(ScriptFrame& frame)
{
    SceneEventSend send(frame);
    if (!send.IsReady())
        return 0;
    // The scene itself gets the event first, then the local users that are in it get one message
    // each.
    PushEvent(*send.messages, frame, TextOrEmpty(send.event));
    send.messages->QueueMessage(send.scene, TextOrEmpty(send.model), MessageManager::kSceneEvent);
    for (GamePlayer* user : send.game->GetLocalUsers()) {
        // Passes over empty entries, players that are not local and those who are not in this
        // scene.
        if (user == nullptr || !user->IsLocal() || !send.scene->HasUser(user->GetID()))
            continue;
        PushEvent(*send.messages, frame, TextOrEmpty(send.event));
        send.messages->QueueMessage(user, TextOrEmpty(send.model), MessageManager::kUserEvent);
    }
    return 0;
}

int AIScriptAPI_Scene::SendEventToAllObjects(ScriptFrame& frame)
{
    SceneEventSend send(frame);
    if (!send.IsReady())
        return 0;
    // The asterisk addresses the instances whose model has a handler for the event. With a model
    // name just the name is compared, and whether a handler exists is not tested here.
    const bool anyModel = send.model == String("*");
    // Walks the list of objects with an AI controller and not the whole scene. The entry and its
    // controller are still tested before use.
    for (u32 i = 0; i < send.scene->GetFastAccessCount(kAIObjectList); ++i) {
        Object* object = send.scene->GetFastAccessObjectAt(kAIObjectList, i);
        auto* controller =
            object != nullptr ? static_cast<AIController*>(object->GetController(ObjectControllerType::kIndexAI)) : nullptr;
        if (controller == nullptr)
            continue;
        // An object can run several AI instances and gets one message for each that matches, so
        // the event name and arguments are pushed inside this loop.
        for (u32 k = 0; k < controller->GetInstanceCount(); ++k) {
            AIInstance* instance = controller->GetInstanceAt(k);
            AIModel* instanceModel = instance != nullptr ? instance->GetModel() : nullptr;
            if (instanceModel == nullptr)
                continue;
            const bool selected =
                anyModel ? instanceModel->GetHandlers().Find(send.event) != nullptr : instanceModel->GetName() == send.model;
            if (!selected)
                continue;
            PushEvent(*send.messages, frame, TextOrEmpty(send.event));
            // The message carries the name of the instance's own model, because the script may
            // have given an asterisk.
            send.messages->QueueMessage(object, instanceModel->GetName().GetBuffer(), MessageManager::kObjectEvent);
        }
    }
    return 0;
}

int AIScriptAPI_Scene::SetPaused(ScriptFrame& frame)
{
    if (Scene* scene = ReadScene(frame))
        scene->SetPaused(frame.ReadBoolean(2));
    return 0;
}

int AIScriptAPI_Scene::IsPaused(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    frame.PushBoolean(scene != nullptr && scene->IsPaused());
    return 1;
}

int AIScriptAPI_Scene::Sectorize(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    if (SceneSectorManager* sectors = scene != nullptr ? scene->GetSectorManager() : nullptr)
        sectors->Sectorize();
    return 0;
}

// Background, sky box, ambient light and fog --------------------------------------------------

int AIScriptAPI_Scene::SetBackgroundColor(ScriptFrame& frame)
{
    if (Scene* scene = ReadScene(frame)) {
        // Colour and opacity share this value. The reference lets the low byte, which
        // SetBackgroundOpacity writes, be read and kept: 0x00000080 set to white becomes
        // 0xFFFFFF80.
        u32& color = scene->GetEnvironment().backgroundColor;
        color = ReadPackedColor(frame, 2) | (color & 0xFFu);
    }
    return 0;
}

int AIScriptAPI_Scene::GetBackgroundColor(ScriptFrame& frame) { return PushStoredColor(frame, &SceneEnvironment::backgroundColor); }

int AIScriptAPI_Scene::SetBackgroundOpacity(ScriptFrame& frame)
{
    if (Scene* scene = ReadScene(frame)) {
        u32& color = scene->GetEnvironment().backgroundColor;
        // The counterpart of SetBackgroundColor: the three colour bytes are kept and the low byte
        // is replaced.
        color = (color & 0xFFFFFF00u) | ToColorByte(frame.ReadNumber(2));
    }
    return 0;
}

int AIScriptAPI_Scene::GetBackgroundOpacity(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    // Without a scene the background counts as fully opaque, so this getter falls back to 1 and
    // not to 0.
    frame.PushNumber(scene != nullptr ? ColorChannel(scene->GetEnvironment().backgroundColor, 0) : 1.0f);
    return 1;
}

int AIScriptAPI_Scene::SetBackgroundMap(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    if (scene == nullptr)
        return 0;
    // The type is read when there are exactly four arguments: scene, slot, map and type. Otherwise
    // it is a texture. A script that passes 0 allows a handle of any map type but can then give no
    // name.
    const u32 type = frame.GetArgumentCount() == 4 ? static_cast<u32>(ReadSigned(frame, 4)) : kResourceTexture;
    SetBackgroundSlotMap(*scene, frame, ReadSlot(frame, 2), 3, type);
    return 0;
}

int AIScriptAPI_Scene::SetBackgroundMapOpacity(ScriptFrame& frame)
{
    if (Scene* scene = ReadScene(frame))
        SetSlotColorAlpha(*scene, ReadSlot(frame, 2), frame.ReadNumber(3));
    return 0;
}

int AIScriptAPI_Scene::SetBackgroundMapUVOffset(ScriptFrame& frame)
{
    if (Scene* scene = ReadScene(frame))
        scene->SetBackgroundMapUVOffset(ReadSlot(frame, 2), Vector2(frame.ReadNumber(3), frame.ReadNumber(4)));
    return 0;
}

int AIScriptAPI_Scene::SetBackgroundMapUVScale(ScriptFrame& frame)
{
    if (Scene* scene = ReadScene(frame))
        scene->SetBackgroundMapUVScale(ReadSlot(frame, 2), Vector2(frame.ReadNumber(3), frame.ReadNumber(4)));
    return 0;
}

int AIScriptAPI_Scene::SetBackgroundMapAddressingMode(ScriptFrame& frame)
{
    if (Scene* scene = ReadScene(frame)) {
        const u32 slot = ReadSlot(frame, 2);
        scene->SetBackgroundMapAddressingModeU(slot, ReadLowByte(frame, 3));
        scene->SetBackgroundMapAddressingModeV(slot, ReadLowByte(frame, 4));
    }
    return 0;
}

int AIScriptAPI_Scene::SetBackgroundMapFilteringMode(ScriptFrame& frame)
{
    if (Scene* scene = ReadScene(frame))
        scene->SetBackgroundMapFilteringMode(ReadSlot(frame, 2), ReadLowByte(frame, 3));
    return 0;
}

int AIScriptAPI_Scene::SetBackgroundTexture(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    if (scene == nullptr)
        return 0;
    const String name = frame.ReadText(2);
    if (name.GetCharacterCount() == 0) {
        // The functions for the background texture work on slot 0 of the same slots that
        // SetBackgroundMap changes, so one overwrites what the other has set.
        scene->SetBackgroundMap(0, nullptr);
    } else if (Resource* texture = FetchResource(kResourceTexture, name)) {
        scene->SetBackgroundMap(0, texture);
        texture->Release();
    }
    return 0;
}

int AIScriptAPI_Scene::SetBackgroundTextureUVOffset(ScriptFrame& frame)
{
    if (Scene* scene = ReadScene(frame))
        scene->SetBackgroundMapUVOffset(0, Vector2(frame.ReadNumber(2), frame.ReadNumber(3)));
    return 0;
}

int AIScriptAPI_Scene::SetBackgroundTextureUVScale(ScriptFrame& frame)
{
    if (Scene* scene = ReadScene(frame))
        scene->SetBackgroundMapUVScale(0, Vector2(frame.ReadNumber(2), frame.ReadNumber(3)));
    return 0;
}

int AIScriptAPI_Scene::SetBackgroundTextureAddressingMode(ScriptFrame& frame)
{
    if (Scene* scene = ReadScene(frame)) {
        scene->SetBackgroundMapAddressingModeU(0, ReadLowByte(frame, 2));
        scene->SetBackgroundMapAddressingModeV(0, ReadLowByte(frame, 3));
    }
    return 0;
}

int AIScriptAPI_Scene::SetBackgroundTextureFilteringMode(ScriptFrame& frame)
{
    if (Scene* scene = ReadScene(frame))
        scene->SetBackgroundMapFilteringMode(0, ReadLowByte(frame, 2));
    return 0;
}

int AIScriptAPI_Scene::SetBackgroundPixelMap(ScriptFrame& frame)
{
    // The pixel map has a fixed place in slot 1. With the type fixed as well, a handle to another
    // kind of map is ignored, while nil still clears the slot.
    if (Scene* scene = ReadScene(frame))
        SetBackgroundSlotMap(*scene, frame, 1, 2, kResourcePixelMap);
    return 0;
}

int AIScriptAPI_Scene::SetSkyBoxColor(ScriptFrame& frame)
{
    // Goes through the scene's setter, whereas the ambient and fog colours are written straight
    // into the environment.
    if (Scene* scene = ReadScene(frame))
        scene->SetSkyBoxColor(ReadPackedColor(frame, 2) | 0xFFu);
    return 0;
}

int AIScriptAPI_Scene::GetSkyBoxColor(ScriptFrame& frame) { return PushStoredColor(frame, &SceneEnvironment::skyBoxColor); }

int AIScriptAPI_Scene::SetSkyBoxFaceMap(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    if (scene == nullptr)
        return 0;
    // An empty or unknown name gives null, and that null is passed on to the face below. This
    // differs from SetBackgroundTexture, where an unknown name keeps the present texture.
    auto* texture = static_cast<GFXTexture*>(FetchResource(kResourceTexture, frame.ReadText(3)));
    // Faces 0 to 5 are front, right, back, left, top and bottom. Another number sets nothing, but
    // the texture has been fetched by then, so the release has to stand after the switch.
    switch (ReadSigned(frame, 2)) {
    case 0: scene->SetSkyBoxFrontFaceMap(texture); break;
    case 1: scene->SetSkyBoxRightFaceMap(texture); break;
    case 2: scene->SetSkyBoxBackFaceMap(texture); break;
    case 3: scene->SetSkyBoxLeftFaceMap(texture); break;
    case 4: scene->SetSkyBoxTopFaceMap(texture); break;
    case 5: scene->SetSkyBoxBottomFaceMap(texture); break;
    default: break;
    }
    ReleaseResource(texture);
    return 0;
}

// Setter and getter of a pair must name the same field, as nothing else connects them. The member
// pointer is checked for its type alone, so another u32 colour would compile as well.
int AIScriptAPI_Scene::SetAmbientColor(ScriptFrame& frame) { return StoreColor(frame, &SceneEnvironment::ambientColor); }
int AIScriptAPI_Scene::GetAmbientColor(ScriptFrame& frame) { return PushStoredColor(frame, &SceneEnvironment::ambientColor); }
int AIScriptAPI_Scene::SetShadowAmbientColor(ScriptFrame& frame) { return StoreColor(frame, &SceneEnvironment::shadowAmbientColor); }
int AIScriptAPI_Scene::GetShadowAmbientColor(ScriptFrame& frame) { return PushStoredColor(frame, &SceneEnvironment::shadowAmbientColor); }
int AIScriptAPI_Scene::SetFogColor(ScriptFrame& frame) { return StoreColor(frame, &SceneEnvironment::fogColor); }
int AIScriptAPI_Scene::GetFogColor(ScriptFrame& frame) { return PushStoredColor(frame, &SceneEnvironment::fogColor); }
// A plain number: the setter stores it without limits and the getter returns it unchanged. The fog
// and threshold functions that follow work in the same way.
int AIScriptAPI_Scene::SetFogDensity(ScriptFrame& frame) { return StoreNumber(frame, &SceneEnvironment::fogDensity); }
int AIScriptAPI_Scene::GetFogDensity(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::fogDensity, 0.0f); }
int AIScriptAPI_Scene::SetDistanceFogStart(ScriptFrame& frame) { return StoreNumber(frame, &SceneEnvironment::distanceFogStart); }
int AIScriptAPI_Scene::GetDistanceFogStart(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::distanceFogStart, 0.0f); }
int AIScriptAPI_Scene::SetHeightFogLevel(ScriptFrame& frame) { return StoreNumber(frame, &SceneEnvironment::heightFogLevel); }
int AIScriptAPI_Scene::GetHeightFogLevel(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::heightFogLevel, 0.0f); }
int AIScriptAPI_Scene::SetHeightFogDensityFactor(ScriptFrame& frame) { return StoreNumber(frame, &SceneEnvironment::heightFogDensityFactor); }
int AIScriptAPI_Scene::GetHeightFogDensityFactor(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::heightFogDensityFactor, 0.0f); }

// Rendering thresholds.
int AIScriptAPI_Scene::SetPerPixelLightingMinScreenSize(ScriptFrame& frame) { return StoreNumber(frame, &SceneEnvironment::perPixelLightingMinScreenSize); }
int AIScriptAPI_Scene::GetPerPixelLightingMinScreenSize(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::perPixelLightingMinScreenSize, 0.0f); }
int AIScriptAPI_Scene::SetNormalMappingMinScreenSize(ScriptFrame& frame) { return StoreNumber(frame, &SceneEnvironment::normalMappingMinScreenSize); }
int AIScriptAPI_Scene::GetNormalMappingMinScreenSize(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::normalMappingMinScreenSize, 0.0f); }
int AIScriptAPI_Scene::SetNormalMappingFadeScreenSize(ScriptFrame& frame) { return StoreNumber(frame, &SceneEnvironment::normalMappingFadeScreenSize); }
int AIScriptAPI_Scene::GetNormalMappingFadeScreenSize(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::normalMappingFadeScreenSize, 0.0f); }
int AIScriptAPI_Scene::SetSpecularLightingMinScreenSize(ScriptFrame& frame) { return StoreNumber(frame, &SceneEnvironment::specularLightingMinScreenSize); }
int AIScriptAPI_Scene::GetSpecularLightingMinScreenSize(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::specularLightingMinScreenSize, 0.0f); }
int AIScriptAPI_Scene::SetSpecularLightingFadeScreenSize(ScriptFrame& frame) { return StoreNumber(frame, &SceneEnvironment::specularLightingFadeScreenSize); }
int AIScriptAPI_Scene::GetSpecularLightingFadeScreenSize(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::specularLightingFadeScreenSize, 0.0f); }
int AIScriptAPI_Scene::SetDynamicShadowsFadeDistance(ScriptFrame& frame) { return StoreNumber(frame, &SceneEnvironment::dynamicShadowsFadeDistance); }
// Without a scene this pair of shadow distances and the occlusion size below fall back to 9999,
// unlike the screen sizes above, which fall back to 0.
int AIScriptAPI_Scene::GetDynamicShadowsFadeDistance(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::dynamicShadowsFadeDistance, 9999.0f); }
int AIScriptAPI_Scene::SetDynamicShadowsMaxDistance(ScriptFrame& frame) { return StoreNumber(frame, &SceneEnvironment::dynamicShadowsMaxDistance); }
int AIScriptAPI_Scene::GetDynamicShadowsMaxDistance(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::dynamicShadowsMaxDistance, 9999.0f); }
int AIScriptAPI_Scene::SetPotentiallyOccludedObjectMaxSize(ScriptFrame& frame) { return StoreNumber(frame, &SceneEnvironment::potentiallyOccludedObjectMaxSize); }
int AIScriptAPI_Scene::GetPotentiallyOccludedObjectMaxSize(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::potentiallyOccludedObjectMaxSize, 9999.0f); }

// Ocean ---------------------------------------------------------------------------------------

int AIScriptAPI_Scene::CreateOcean(ScriptFrame& frame)
{
    Scene* scene = ReadOceanScene(frame);
    if (scene == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    const i32 gridSize = ReadSigned(frame, 2);
    // A negative grid size is raised to 0, as it would otherwise wrap to a huge unsigned number:
    // -1 would become 4294967295.
    scene->CreateOcean(gridSize > 0 ? static_cast<u32>(gridSize) : 0u, frame.ReadNumber(3), frame.ReadNumber(4));
    // Success is read from the scene after the call, so the result tells whether there is an ocean
    // now.
    frame.PushBoolean(scene->HasOcean());
    return 1;
}

int AIScriptAPI_Scene::DestroyOcean(ScriptFrame& frame)
{
    if (Scene* scene = ReadOceanScene(frame))
        scene->DestroyOcean(false);
    return 0;
}

// Goes through a setter of the scene while the getter reads the field directly. The template
// argument makes the setter wait for the updater; the getter gets that from the type of its field.
int AIScriptAPI_Scene::SetOceanWavesAmplitude(ScriptFrame& frame) { return CallSetter<SceneOcean>(frame, &Scene::SetOceanWavesAmplitude); }
int AIScriptAPI_Scene::GetOceanWavesAmplitude(ScriptFrame& frame) { return PushStored(frame, &SceneOcean::wavesAmplitude, 0.0f); }

int AIScriptAPI_Scene::SetOceanWavesMeanHeight(ScriptFrame& frame)
{
    // The mean height is the y coordinate of the ocean's position, not a field of its own, which
    // is why the generic helpers for numbers are not used.
    if (Scene* scene = ReadOceanScene(frame))
        scene->GetOcean().position.y = frame.ReadNumber(2);
    return 0;
}

int AIScriptAPI_Scene::GetOceanWavesMeanHeight(ScriptFrame& frame)
{
    Scene* scene = ReadOceanScene(frame);
    frame.PushNumber(scene != nullptr ? scene->GetOcean().position.y : 0.0f);
    return 1;
}

int AIScriptAPI_Scene::SetOceanWavesFrequency(ScriptFrame& frame) { return StoreNumber(frame, &SceneOcean::wavesFrequency); }
int AIScriptAPI_Scene::GetOceanWavesFrequency(ScriptFrame& frame) { return PushStored(frame, &SceneOcean::wavesFrequency, 0.0f); }
int AIScriptAPI_Scene::SetOceanUnderwaterFogDensity(ScriptFrame& frame) { return CallSetter<SceneOcean>(frame, &Scene::SetOceanUnderwaterFogDensity); }
int AIScriptAPI_Scene::GetOceanUnderwaterFogDensity(ScriptFrame& frame) { return PushStored(frame, &SceneOcean::underwaterFogDensity, 0.0f); }

int AIScriptAPI_Scene::SetOceanUnderwaterFogColor(ScriptFrame& frame)
{
    if (Scene* scene = ReadOceanScene(frame))
        scene->SetOceanUnderwaterFogColor(ReadPackedColor(frame, 2) | 0xFFu);
    return 0;
}

int AIScriptAPI_Scene::GetOceanUnderwaterFogColor(ScriptFrame& frame)
{
    Scene* scene = ReadOceanScene(frame);
    return PushColor(frame, scene != nullptr ? &scene->GetOcean().underwaterFogColor : nullptr);
}

int AIScriptAPI_Scene::SetOceanSurfaceColor(ScriptFrame& frame)
{
    Scene* scene = ReadOceanScene(frame);
    // The low byte of the surface colour is the colour factor and is carried over, so the two
    // setters do not disturb each other. Both need the ocean's object and not just a scene.
    if (scene != nullptr && scene->GetOcean().object != nullptr)
        scene->SetOceanSurfaceColor(ReadPackedColor(frame, 2) | (scene->GetOcean().surfaceColor & 0xFFu));
    return 0;
}

int AIScriptAPI_Scene::GetOceanSurfaceColor(ScriptFrame& frame)
{
    Scene* scene = ReadOceanScene(frame);
    return PushColor(frame, scene != nullptr && scene->GetOcean().object != nullptr ? &scene->GetOcean().surfaceColor : nullptr);
}

int AIScriptAPI_Scene::SetOceanSurfaceColorFactor(ScriptFrame& frame)
{
    Scene* scene = ReadOceanScene(frame);
    if (scene == nullptr || scene->GetOcean().object == nullptr)
        return 0;
    const f32 factor = frame.ReadNumber(2);
    // The negated test sends NaN to 0 together with negative numbers. A factor of 0.5 is then
    // stored as 127 and read back as about 0.498.
    const f32 clamped = !(factor > 0.0f) ? 0.0f : (factor > 1.0f ? 1.0f : factor);
    scene->SetOceanSurfaceColor((scene->GetOcean().surfaceColor & 0xFFFFFF00u) | ToColorByte(clamped));
    return 0;
}

int AIScriptAPI_Scene::GetOceanSurfaceColorFactor(ScriptFrame& frame)
{
    Scene* scene = ReadOceanScene(frame);
    frame.PushNumber(scene != nullptr && scene->GetOcean().object != nullptr ? ColorChannel(scene->GetOcean().surfaceColor, 0)
                                                                             : 0.0f);
    return 1;
}

int AIScriptAPI_Scene::SetOceanSurfaceColorMaxDistance(ScriptFrame& frame)
{
    Scene* scene = ReadOceanScene(frame);
    // Takes effect just while the scene has an ocean, whereas settings such as the Fresnel power
    // are stored with or without one.
    if (scene != nullptr && scene->HasOcean())
        scene->GetOcean().surfaceColorMaxDistance = frame.ReadNumber(2);
    return 0;
}

int AIScriptAPI_Scene::GetOceanSurfaceColorMaxDistance(ScriptFrame& frame)
{
    Scene* scene = ReadOceanScene(frame);
    frame.PushNumber(scene != nullptr && scene->HasOcean() ? scene->GetOcean().surfaceColorMaxDistance : 0.0f);
    return 1;
}

int AIScriptAPI_Scene::GetOceanHeight(ScriptFrame& frame)
{
    Scene* scene = ReadOceanScene(frame);
    // Without an ocean the height is 0, which a script cannot tell from a real height of 0.
    frame.PushNumber(scene != nullptr && scene->HasOcean() ? scene->GetOceanHeight(frame.ReadNumber(2), frame.ReadNumber(3))
                                                           : 0.0f);
    return 1;
}

int AIScriptAPI_Scene::GetOceanNormal(ScriptFrame& frame)
{
    Scene* scene = ReadOceanScene(frame);
    // Without an ocean the normal points straight up, so a script gets a vector of unit length in
    // that case too.
    PushVector(frame, scene != nullptr && scene->HasOcean() ? scene->GetOceanNormal(frame.ReadNumber(2), frame.ReadNumber(3))
                                                            : Vector3(0.0f, 1.0f, 0.0f));
    return 3;
}

int AIScriptAPI_Scene::SetOceanFoamMap(ScriptFrame& frame)
{
    Scene* scene = ReadOceanScene(frame);
    if (scene == nullptr)
        return 0;
    auto* texture = static_cast<GFXTexture*>(FetchResource(kResourceTexture, frame.ReadText(2)));
    // Null is passed on when the name is empty or cannot be loaded, so the setter is called with
    // no map in that case. SetColorGradingTexture differs and ignores a name that fails.
    scene->SetOceanFoamMap(texture);
    ReleaseResource(texture);
    return 0;
}

int AIScriptAPI_Scene::SetOceanFoamMapTiling(ScriptFrame& frame) { return StoreNumber(frame, &SceneOcean::foamMapTiling); }
int AIScriptAPI_Scene::GetOceanFoamMapTiling(ScriptFrame& frame) { return PushStored(frame, &SceneOcean::foamMapTiling, 0.0f); }
int AIScriptAPI_Scene::SetOceanNormalMapTiling(ScriptFrame& frame) { return StoreNumber(frame, &SceneOcean::normalMapTiling); }
int AIScriptAPI_Scene::GetOceanNormalMapTiling(ScriptFrame& frame) { return PushStored(frame, &SceneOcean::normalMapTiling, 0.0f); }
int AIScriptAPI_Scene::SetOceanReflectionNoiseScale(ScriptFrame& frame) { return StoreNumber(frame, &SceneOcean::reflectionNoiseScale); }
int AIScriptAPI_Scene::GetOceanReflectionNoiseScale(ScriptFrame& frame) { return PushStored(frame, &SceneOcean::reflectionNoiseScale, 0.0f); }
int AIScriptAPI_Scene::SetOceanRefractionNoiseScale(ScriptFrame& frame) { return StoreNumber(frame, &SceneOcean::refractionNoiseScale); }
int AIScriptAPI_Scene::GetOceanRefractionNoiseScale(ScriptFrame& frame) { return PushStored(frame, &SceneOcean::refractionNoiseScale, 0.0f); }
int AIScriptAPI_Scene::SetOceanFresnelPower(ScriptFrame& frame) { return StoreNumber(frame, &SceneOcean::fresnelPower); }
int AIScriptAPI_Scene::GetOceanFresnelPower(ScriptFrame& frame) { return PushStored(frame, &SceneOcean::fresnelPower, 0.0f); }
int AIScriptAPI_Scene::SetOceanFresnelBias(ScriptFrame& frame) { return StoreNumber(frame, &SceneOcean::fresnelBias); }
int AIScriptAPI_Scene::GetOceanFresnelBias(ScriptFrame& frame) { return PushStored(frame, &SceneOcean::fresnelBias, 0.0f); }
int AIScriptAPI_Scene::SetOceanReflectorBias(ScriptFrame& frame) { return CallSetter<SceneOcean>(frame, &Scene::SetOceanReflectorBias); }
int AIScriptAPI_Scene::GetOceanReflectorBias(ScriptFrame& frame) { return PushStored(frame, &SceneOcean::reflectorBias, 0.0f); }

int AIScriptAPI_Scene::SetOceanDepthAttenuationFactor(ScriptFrame& frame)
{
    if (Scene* scene = ReadOceanScene(frame)) {
        const f32 factor = frame.ReadNumber(2);
        // Limited to 0 to 32 before it is stored: 40 becomes 32, and -1 and NaN become 0. The
        // getter therefore returns the limited value and not what the script passed.
        scene->GetOcean().depthAttenuationFactor = !(factor > 0.0f) ? 0.0f : (factor > 32.0f ? 32.0f : factor);
    }
    return 0;
}

int AIScriptAPI_Scene::GetOceanDepthAttenuationFactor(ScriptFrame& frame) { return PushStored(frame, &SceneOcean::depthAttenuationFactor, 0.0f); }
int AIScriptAPI_Scene::SetOceanReflectedObjectsMaxSurfaceDistance(ScriptFrame& frame) { return StoreNumber(frame, &SceneOcean::reflectedObjectsMaxSurfaceDistance); }
int AIScriptAPI_Scene::GetOceanReflectedObjectsMaxSurfaceDistance(ScriptFrame& frame) { return PushStored(frame, &SceneOcean::reflectedObjectsMaxSurfaceDistance, 9999.0f); }

int AIScriptAPI_Scene::SetOceanFoamMapScrollingSpeed(ScriptFrame& frame)
{
    if (Scene* scene = ReadOceanScene(frame))
        scene->SetOceanFoamMapScrollingSpeed(Vector2(frame.ReadNumber(2), frame.ReadNumber(3)));
    return 0;
}

int AIScriptAPI_Scene::GetOceanFoamMapScrollingSpeed(ScriptFrame& frame) { return PushOceanPair(frame, &SceneOcean::foamMapScrollingSpeed); }

int AIScriptAPI_Scene::SetOceanNormalMapScrollingSpeed(ScriptFrame& frame)
{
    if (Scene* scene = ReadOceanScene(frame))
        scene->SetOceanNormalMapScrollingSpeed(Vector2(frame.ReadNumber(2), frame.ReadNumber(3)));
    return 0;
}

int AIScriptAPI_Scene::GetOceanNormalMapScrollingSpeed(ScriptFrame& frame) { return PushOceanPair(frame, &SceneOcean::normalMapScrollingSpeed); }

int AIScriptAPI_Scene::SetOceanUseFramebufferAsRefractionMap(ScriptFrame& frame)
{
    if (Scene* scene = ReadOceanScene(frame))
        scene->SetOceanUseFramebufferAsRefractionMap(frame.ReadBoolean(2));
    return 0;
}

int AIScriptAPI_Scene::GetOceanUseFramebufferAsRefractionMap(ScriptFrame& frame)
{
    Scene* scene = ReadOceanScene(frame);
    frame.PushBoolean(scene != nullptr && (scene->GetOcean().flags & SceneOcean::kFlagFramebufferRefraction) != 0);
    return 1;
}

// Post effects and colour grading -------------------------------------------------------------

int AIScriptAPI_Scene::SetColorLevels(ScriptFrame& frame)
{
    // The factor's setter comes first in the call although scripts pass the factor as their last
    // argument; SetFour matches each setter with its position.
    return SetFour(frame, &Scene::SetColorLevelsFactor, &Scene::SetColorLevelsRed, &Scene::SetColorLevelsGreen,
                   &Scene::SetColorLevelsBlue);
}

int AIScriptAPI_Scene::GetColorLevels(ScriptFrame& frame) { return PushFour(frame, &SceneEnvironment::colorLevels); }

int AIScriptAPI_Scene::SetColorSaturation(ScriptFrame& frame)
{
    return SetFour(frame, &Scene::SetColorSaturationFactor, &Scene::SetColorSaturationRed, &Scene::SetColorSaturationGreen,
                   &Scene::SetColorSaturationBlue);
}

int AIScriptAPI_Scene::GetColorSaturation(ScriptFrame& frame) { return PushFour(frame, &SceneEnvironment::colorSaturation); }

int AIScriptAPI_Scene::SetMonochromeFilter(ScriptFrame& frame)
{
    return SetFour(frame, &Scene::SetMonochromeFilterFactor, &Scene::SetMonochromeFilterRed, &Scene::SetMonochromeFilterGreen,
                   &Scene::SetMonochromeFilterBlue);
}

int AIScriptAPI_Scene::GetMonochromeFilter(ScriptFrame& frame) { return PushFour(frame, &SceneEnvironment::monochromeFilter); }
// CallSetter without a template argument works on the environment, so the post effects do not wait
// for the ocean's updater.
int AIScriptAPI_Scene::SetColorContrast(ScriptFrame& frame) { return CallSetter(frame, &Scene::SetColorContrast); }
int AIScriptAPI_Scene::GetColorContrast(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::colorContrast, 0.0f); }
int AIScriptAPI_Scene::SetGammaCorrection(ScriptFrame& frame) { return CallSetter(frame, &Scene::SetGammaCorrection); }
int AIScriptAPI_Scene::GetGammaCorrection(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::gammaCorrection, 0.0f); }
int AIScriptAPI_Scene::SetBloomIntensity(ScriptFrame& frame) { return CallSetter(frame, &Scene::SetBloomIntensity); }
int AIScriptAPI_Scene::GetBloomIntensity(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::bloomIntensity, 0.0f); }
int AIScriptAPI_Scene::SetBloomThreshold(ScriptFrame& frame) { return CallSetter(frame, &Scene::SetBloomThreshold); }
int AIScriptAPI_Scene::GetBloomThreshold(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::bloomThreshold, 0.0f); }
int AIScriptAPI_Scene::SetBloomColoring(ScriptFrame& frame) { return CallSetter(frame, &Scene::SetBloomColoring); }
int AIScriptAPI_Scene::GetBloomColoring(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::bloomColoring, 0.0f); }
int AIScriptAPI_Scene::SetBloomMotionBlurFactor(ScriptFrame& frame) { return CallSetter(frame, &Scene::SetBloomMotionBlurFactor); }
int AIScriptAPI_Scene::GetBloomMotionBlurFactor(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::bloomMotionBlurFactor, 0.0f); }
int AIScriptAPI_Scene::SetAmbientOcclusionIntensity(ScriptFrame& frame) { return CallSetter(frame, &Scene::SetAmbientOcclusionIntensity); }
int AIScriptAPI_Scene::GetAmbientOcclusionIntensity(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::ambientOcclusionIntensity, 0.0f); }
int AIScriptAPI_Scene::SetAmbientOcclusionDistance(ScriptFrame& frame) { return CallSetter(frame, &Scene::SetAmbientOcclusionDistance); }
int AIScriptAPI_Scene::GetAmbientOcclusionDistance(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::ambientOcclusionDistance, 0.0f); }

int AIScriptAPI_Scene::SetAmbientOcclusionSampleCount(ScriptFrame& frame)
{
    // The count is read as an index and then converted, as both the setter and the stored field
    // work with f32. CallSetter would pass a fraction through.
    if (Scene* scene = ReadScene(frame))
        scene->SetAmbientOcclusionSampleCount(f32(frame.ReadIndex(2)));
    return 0;
}

int AIScriptAPI_Scene::GetAmbientOcclusionSampleCount(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::ambientOcclusionSampleCount, 0.0f); }
int AIScriptAPI_Scene::SetAmbientOcclusionDepthBias(ScriptFrame& frame) { return CallSetter(frame, &Scene::SetAmbientOcclusionDepthBias); }
int AIScriptAPI_Scene::GetAmbientOcclusionDepthBias(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::ambientOcclusionDepthBias, 0.0f); }

int AIScriptAPI_Scene::SetAmbientOcclusionColor(ScriptFrame& frame)
{
    if (Scene* scene = ReadScene(frame)) {
        scene->SetAmbientOcclusionColorRed(frame.ReadNumber(2));
        scene->SetAmbientOcclusionColorGreen(frame.ReadNumber(3));
        scene->SetAmbientOcclusionColorBlue(frame.ReadNumber(4));
    }
    return 0;
}

int AIScriptAPI_Scene::GetAmbientOcclusionColor(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    // This colour is kept as three floats and not packed into bytes, so it has no rounding to
    // steps of 1/255 and no low byte to preserve.
    for (u32 i = 0; i < 3; ++i)
        frame.PushNumber(scene != nullptr ? scene->GetEnvironment().ambientOcclusionColor[i] : 0.0f);
    return 3;
}

int AIScriptAPI_Scene::SetColorGradingIntensity(ScriptFrame& frame) { return CallSetter(frame, &Scene::SetColorGradingIntensity); }
int AIScriptAPI_Scene::GetColorGradingIntensity(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::colorGradingIntensity, 0.0f); }

int AIScriptAPI_Scene::SetColorGradingFilteringMode(ScriptFrame& frame)
{
    if (Scene* scene = ReadScene(frame))
        scene->SetColorGradingFilteringMode(ReadLowByte(frame, 2));
    return 0;
}

int AIScriptAPI_Scene::GetColorGradingFilteringMode(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    frame.PushNumber(scene != nullptr ? f32(scene->GetEnvironment().colorGradingFilteringMode) : 0.0f);
    return 1;
}

int AIScriptAPI_Scene::SetColorGradingTexture(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    if (scene == nullptr)
        return 0;
    const String name = frame.ReadText(2);
    // An empty name removes the texture, while one that cannot be loaded leaves the present one in
    // place.
    if (name.GetCharacterCount() == 0) {
        scene->SetColorGradingTexture(nullptr);
    } else if (auto* texture = static_cast<GFXTexture*>(FetchResource(kResourceTexture, name))) {
        scene->SetColorGradingTexture(texture);
        texture->Release();
    }
    return 0;
}

int AIScriptAPI_Scene::SetColorGradingFadeTime(ScriptFrame& frame) { return CallSetter(frame, &Scene::SetColorGradingFadeTime); }
int AIScriptAPI_Scene::GetColorGradingFadeTime(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::colorGradingFadeTime, 0.0f); }

// Ray casts -----------------------------------------------------------------------------------

int AIScriptAPI_Scene::GetFirstHitCollider(ScriptFrame& frame) { return PushColliderCast(frame, false, false); }
// The first flag says that the script gives a surface ID, the second that it wants point and
// normal. The four functions return 3, 9, 2 and 8 values in the order they stand here.
int AIScriptAPI_Scene::GetFirstHitColliderEx(ScriptFrame& frame) { return PushColliderCast(frame, false, true); }
int AIScriptAPI_Scene::GetFirstHitColliderWithID(ScriptFrame& frame) { return PushColliderCast(frame, true, false); }
int AIScriptAPI_Scene::GetFirstHitColliderWithIDEx(ScriptFrame& frame) { return PushColliderCast(frame, true, true); }

int AIScriptAPI_Scene::LaunchRay(ScriptFrame& frame)
{
    ColliderHit hit;
    // The first result is a boolean, not an object handle, and the point comes before the
    // distance. A miss pushes zeros and not the contents of hit, which the cast may have partly
    // filled. One, three, three and one value make the 8 results.
    const bool hitSomething = CastColliders(frame, false, hit);
    frame.PushBoolean(hitSomething);
    PushVector(frame, hitSomething ? hit.point : Vector3(0.0f, 0.0f, 0.0f));
    PushVector(frame, hitSomething ? hit.normal : Vector3(0.0f, 0.0f, 0.0f));
    frame.PushNumber(hitSomething ? hit.distance : 0.0f);
    return 8;
}

int AIScriptAPI_Scene::GetFirstHitSensor(ScriptFrame& frame) { return PushSensorCast(frame, SensorFilter::kAny); }
int AIScriptAPI_Scene::GetFirstHitSensorWithID(ScriptFrame& frame) { return PushSensorCast(frame, SensorFilter::kID); }
int AIScriptAPI_Scene::GetFirstHitSensorWithIDInRange(ScriptFrame& frame)
{
    return PushSensorCast(frame, SensorFilter::kRange);
}

int AIScriptAPI_Scene::GetFirstHitTerrainChunk(ScriptFrame& frame)
{
    SceneDynamicsManager* dynamics = ReadDynamics(frame);
    const CastRay ray(frame);
    const Ray3 segment = ray.StretchedSegment();
    u32 chunk = 0;
    Vector3 point, normal;
    f32 distance = 0.0f;
    u8 surfaceID = 0;
    // The distance is compared after the cast has succeeded, as it says nothing before that. The
    // comparison drops hits that lie beyond the script's own length and were reached through the
    // stretched segment.
    if (dynamics == nullptr || !dynamics->GetFirstHitTerrainChunk(segment.start, segment.end, chunk, point, normal, distance,
                                                                  surfaceID) ||
        distance > ray.length)
        return PushMiss(frame, 2);
    frame.PushNumber(f32(chunk));
    frame.PushNumber(distance);
    frame.PushNumber(0.0f);
    return 3;
}

// Terrain -------------------------------------------------------------------------------------

int AIScriptAPI_Scene::GetTerrainHeight(ScriptFrame& frame)
{
    Terrain* terrain = ReadTerrain(frame);
    f32 height = 0.0f;
    // A failed lookup gives nil and not 0, because 0 is a possible height.
    if (terrain != nullptr && terrain->GetHeight(frame.ReadNumber(2), frame.ReadNumber(3), height))
        frame.PushNumber(height);
    else
        frame.PushNil();
    return 1;
}

int AIScriptAPI_Scene::GetTerrainNormal(ScriptFrame& frame)
{
    Terrain* terrain = ReadTerrain(frame);
    Vector3 normal(0.0f, 1.0f, 0.0f);
    // Set again on failure, because GetNormal may have changed its output before it returned
    // false. Without terrain the result is also straight up.
    if (terrain == nullptr || !terrain->GetNormal(frame.ReadNumber(2), frame.ReadNumber(3), normal))
        normal = Vector3(0.0f, 1.0f, 0.0f);
    PushVector(frame, normal);
    return 3;
}

int AIScriptAPI_Scene::GetTerrainStatus(ScriptFrame& frame)
{
    Terrain* terrain = ReadTerrain(frame);
    // -1 marks a scene without terrain; with one, the terrain's own status is passed on.
    frame.PushNumber(terrain != nullptr ? terrain->GetStatus() : -1.0f);
    return 1;
}

int AIScriptAPI_Scene::SetTerrainTextureFilteringMode(ScriptFrame& frame)
{
    if (Terrain* terrain = ReadTerrain(frame))
        terrain->SetTextureFilteringMode(ReadLowByte(frame, 2));
    return 0;
}

int AIScriptAPI_Scene::SetTerrainLODSwitchThreshold(ScriptFrame& frame)
{
    if (Terrain* terrain = ReadTerrain(frame))
        terrain->SetLODSwitchThreshold(frame.ReadNumber(2));
    return 0;
}

int AIScriptAPI_Scene::SetTerrainVegetationLayerMaxVisibleInstances(ScriptFrame& frame)
{
    if (TerrainVegetationLayer* layer = ReadVegetationLayer(frame))
        layer->maxVisibleInstances = frame.ReadIndex(3);
    return 0;
}

int AIScriptAPI_Scene::SetTerrainVegetationLayerVisible(ScriptFrame& frame)
{
    // The stored flag means hidden, so true from the script clears it and false sets it. The casts
    // back to u8 are there because the bit operations are carried out as int.
    if (TerrainVegetationLayer* layer = ReadVegetationLayer(frame))
        layer->flags = frame.ReadBoolean(3) ? u8(layer->flags & ~TerrainVegetationLayer::kFlagHidden)
                                            : u8(layer->flags | TerrainVegetationLayer::kFlagHidden);
    return 0;
}

int AIScriptAPI_Scene::SetTerrainVegetationLayerTextureFilteringMode(ScriptFrame& frame)
{
    // Hands the layer index to the terrain and does not look the layer up first, as the two
    // functions above do.
    if (Terrain* terrain = ReadTerrain(frame))
        terrain->SetVegetationLayerTextureFilteringMode(frame.ReadIndex(2), ReadLowByte(frame, 3));
    return 0;
}

int AIScriptAPI_Scene::GetTerrainVegetationLayerCount(ScriptFrame& frame)
{
    Terrain* terrain = ReadTerrain(frame);
    frame.PushNumber(terrain != nullptr ? f32(terrain->GetVegetationLayerCount()) : 0.0f);
    return 1;
}

// Physics, frame time factors and reverb ------------------------------------------------------

int AIScriptAPI_Scene::SetDynamicsTimeStep(ScriptFrame& frame)
{
    if (SceneDynamicsManager* dynamics = ReadDynamics(frame))
        dynamics->SetTimeStep(frame.ReadNumber(2));
    return 0;
}

int AIScriptAPI_Scene::GetDynamicsTimeStep(ScriptFrame& frame)
{
    SceneDynamicsManager* dynamics = ReadDynamics(frame);
    // Without a dynamics manager the step is given as 1/120.
    frame.PushNumber(dynamics != nullptr ? dynamics->GetTimeStep() : 0.008333334f);
    return 1;
}

int AIScriptAPI_Scene::SetDynamicsIterationsPerStep(ScriptFrame& frame)
{
    if (SceneDynamicsManager* dynamics = ReadDynamics(frame))
        dynamics->SetIterationsPerStep(frame.ReadIndex(2));
    return 0;
}

int AIScriptAPI_Scene::GetDynamicsIterationsPerStep(ScriptFrame& frame)
{
    SceneDynamicsManager* dynamics = ReadDynamics(frame);
    // The fallback is chosen before the conversion, so both sides of the choice are whole numbers.
    frame.PushNumber(f32(dynamics != nullptr ? dynamics->GetIterationsPerStep() : SceneDynamicsManager::kDefaultIterations));
    return 1;
}

int AIScriptAPI_Scene::SetDynamicsGravity(ScriptFrame& frame)
{
    // The vector is read from positions 2 to 4, in the order in which GetDynamicsGravity pushes
    // it.
    if (SceneDynamicsManager* dynamics = ReadDynamics(frame))
        dynamics->SetGravity(ReadVector(frame, 2));
    return 0;
}

int AIScriptAPI_Scene::GetDynamicsGravity(ScriptFrame& frame)
{
    SceneDynamicsManager* dynamics = ReadDynamics(frame);
    PushVector(frame, dynamics != nullptr ? dynamics->GetGravity() : Vector3(0.0f, 0.0f, 0.0f));
    return 3;
}

int AIScriptAPI_Scene::SetDynamicsFrameTimeFactor(ScriptFrame& frame) { return StoreNumber(frame, &SceneEnvironment::dynamicsTimeFactor); }
// The time factors fall back to 1 without a scene, the value that leaves a product unchanged.
int AIScriptAPI_Scene::GetDynamicsFrameTimeFactor(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::dynamicsTimeFactor, 1.0f); }
int AIScriptAPI_Scene::SetAnimationsFrameTimeFactor(ScriptFrame& frame) { return StoreNumber(frame, &SceneEnvironment::animationsTimeFactor); }
int AIScriptAPI_Scene::GetAnimationsFrameTimeFactor(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::animationsTimeFactor, 1.0f); }
int AIScriptAPI_Scene::SetParticlesFrameTimeFactor(ScriptFrame& frame) { return StoreNumber(frame, &SceneEnvironment::particlesTimeFactor); }
int AIScriptAPI_Scene::GetParticlesFrameTimeFactor(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::particlesTimeFactor, 1.0f); }
int AIScriptAPI_Scene::SetTrailsFrameTimeFactor(ScriptFrame& frame) { return StoreNumber(frame, &SceneEnvironment::trailsTimeFactor); }
int AIScriptAPI_Scene::GetTrailsFrameTimeFactor(ScriptFrame& frame) { return PushStored(frame, &SceneEnvironment::trailsTimeFactor, 1.0f); }

int AIScriptAPI_Scene::SetSoundReverbPreset(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    SceneSoundManager* sound = scene != nullptr ? scene->GetSoundManager() : nullptr;
    // False covers a missing scene, a missing sound manager and a preset that the manager refuses.
    frame.PushBoolean(sound != nullptr && sound->SetReverbPreset(frame.ReadIndex(2)));
    return 1;
}

int AIScriptAPI_Scene::SetSoundReverbLevel(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    if (SceneSoundManager* sound = scene != nullptr ? scene->GetSoundManager() : nullptr)
        sound->SetReverbLevel(frame.ReadNumber(2));
    return 0;
}

// Activation zones ----------------------------------------------------------------------------

int AIScriptAPI_Scene::CreateActivationZone(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    // Two vectors follow the name, at positions 3 to 5 and 6 to 8. SetActivationZoneExtents uses
    // the same layout, with the minimum first.
    frame.PushBoolean(scene != nullptr &&
                      scene->CreateActivationZone(frame.ReadText(2), ReadVector(frame, 3), ReadVector(frame, 6)));
    return 1;
}

int AIScriptAPI_Scene::SetActivationZoneExtents(ScriptFrame& frame)
{
    if (Scene* scene = ReadScene(frame)) {
        // The name is read once and used for both calls. The minimum is set before the maximum, so
        // between the two the zone has its new lower and its old upper corner.
        const String name = frame.ReadText(2);
        scene->SetActivationZoneMin(name, ReadVector(frame, 3));
        scene->SetActivationZoneMax(name, ReadVector(frame, 6));
    }
    return 0;
}

int AIScriptAPI_Scene::EnableActivationZone(ScriptFrame& frame)
{
    if (Scene* scene = ReadScene(frame))
        scene->EnableActivationZone(frame.ReadText(2), frame.ReadBoolean(3));
    return 0;
}

int AIScriptAPI_Scene::IsActivationZoneEnabled(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    // False means that the zone is not enabled or that there is no scene.
    frame.PushBoolean(scene != nullptr && scene->IsActivationZoneEnabled(frame.ReadText(2)));
    return 1;
}

int AIScriptAPI_Scene::DestroyActivationZone(ScriptFrame& frame)
{
    if (Scene* scene = ReadScene(frame))
        scene->DestroyActivationZone(frame.ReadText(2));
    return 0;
}

int AIScriptAPI_Scene::DestroyAllActivationZones(ScriptFrame& frame)
{
    if (Scene* scene = ReadScene(frame))
        scene->DestroyAllActivationZones();
    return 0;
}

int AIScriptAPI_Scene::GetActivationZoneCount(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    frame.PushNumber(scene != nullptr ? f32(scene->GetActivationZoneCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_Scene::GetActivationZoneNameAt(ScriptFrame& frame)
{
    Scene* scene = ReadScene(frame);
    const u32 index = frame.ReadIndex(2);
    // The index is tested before the name is fetched. Past the end this pushes nil, whereas
    // GetTaggedObjectTagAt pushes an empty text.
    if (scene != nullptr && index < scene->GetActivationZoneCount())
        PushText(frame, scene->GetActivationZoneNameAt(index));
    else
        frame.PushNil();
    return 1;
}

} // namespace Corvane::EngineCore
