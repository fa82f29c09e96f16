// Decodes the input into calls of the native API functions that have a body: a row, then its
// arguments (nil, numbers, texts, booleans, handles of every kind, to destroyed targets,
// nested containers, a scene with a navigation graph, objects with attributes, controllers and
// effects, shapes with meshes, materials and skeletons, a texture, a pixel map, a mesh and an
// object drawing it, HUD components, an action and a timer, and out of the table), each call in
// its own outermost call on one fixture game.

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIScriptAPI.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/NativeAPIRow.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Navigation/NAVController.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/K7ZX/AIVariable.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "EngineCore/LowLevel/System/System.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;
using Record = Corvane::EngineCore::K7ZX::AIVariable;

namespace {

constexpr u32 kMaxArguments = 8;
constexpr u32 kMaxCallsPerInput = 64;

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data(data), size(size) {}
    bool Empty() const { return offset >= size; }
    u8 Byte() { return offset < size ? data[offset++] : 0; }
    u32 Word()
    {
        u32 value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<u32>(Byte()) << (8 * i);
        return value;
    }
    std::string Text()
    {
        const u32 length = Byte();
        std::string text;
        while (text.size() < length && !Empty())
            text += static_cast<char>(Byte());
        return text;
    }

private:
    const uint8_t* data;
    size_t size;
    size_t offset = 0;
};

struct Fixture {
    Fixture()
    {
        Kernel::GetInstance()->Init(1);
        Log::Enable(0);
        game = CORVANE_NEW(Game, MemoryCategory::None);
        Kernel::GetInstance()->SetCurrentGame(game);
        runtime = game->GetAIRuntime();
        runtime->SetScriptAPI(&api);
        user = game->CreatePlayer(0);
        // Native-only functions read and write raw plug-in memory at the addresses they are
        // given: no input can be checked there, so they are left out.
        for (u32 i = 0; i < NativeAPITable::kRowCount; ++i)
            if (NativeAPITable::GetRows()[i].function != nullptr && (NativeAPITable::GetRows()[i].flags & kNativeOnly) == 0)
                rows.push_back(&NativeAPITable::GetRows()[i]);
        // URLs the inputs open go nowhere.
        System::SetURLOpener("true");
        MakeWorld();
        MakeCameraObjects();
        MakeEffects();
        MakeShapes();
        // Two objects in no scene, kept for the whole run, for the object functions to act on.
        for (Object*& object : looseObjects)
            object = CORVANE_NEW(Object, MemoryCategory::None);
    }

    // A scene with a graph of nine nodes in two areas, a light, an object with sensors, a group
    // with a child, and an object on the graph with a navigation controller.
    void MakeWorld()
    {
        scene = CORVANE_NEW(Scene, MemoryCategory::None);
        SceneNavigationManager& graph = *scene->GetNavigationManager();
        graph.SetCellSize(2.0f);
        graph.SetMinimumClusterSize(1);
        for (f32 x : {0.0f, 2.0f, 4.0f})
            for (f32 z : {0.0f, 2.0f, 40.0f})
                graph.AddNode(Vector3(x, 0, z), 0);
        graph.RebuildMesh();
        const u32 kinds[kWorldObjects] = {ObjectType::kLight, ObjectType::kSensor, ObjectType::kGroup, 0};
        for (u32 i = 0; i < kWorldObjects; ++i) {
            worldObjects[i] = Kernel::GetInstance()->GetObjectFactory()->CreateObject(kinds[i], 0);
            scene->AddObject(worldObjects[i], true);
            worldObjects[i]->Release();
        }
        Object* child = Kernel::GetInstance()->GetObjectFactory()->CreateObject(0, 0);
        static_cast<ObjectGroupAttributes*>(worldObjects[2]->GetAttributes(ObjectType::kGroup))->AddChild(child, false, -1);
        child->Release();
        worldObjects[3]->CreateNAVController();
        static_cast<NAVController*>(worldObjects[3]->GetController(ObjectControllerType::kIndexNavigation))->SetCurrentNode(0);
    }

    // The sensors start each input afresh, so that adds do not pile them up.
    void ResetWorld()
    {
        ResetShapes();
        Object* holder = worldObjects[1];
        if (holder->HasKinds(ObjectType::kSensor))
            holder->DestroyAttributes(ObjectType::kSensor, true);
        holder->CreateAttributes(ObjectType::kSensor, true);
        auto* sensors = static_cast<ObjectSensorAttributes*>(holder->GetAttributes(ObjectType::kSensor));
        u32 index = 0;
        if (sensors != nullptr && sensors->AddSensor(index) && sensors->AddSensor(index))
            sensors->SetSensorShapeTypeAt(index, ObjectSensorAttributes::kShapeBox);
    }

    // A camera, a projector and an object whose animation controller plays a bank of one clip.
    void MakeCameraObjects()
    {
        ObjectFactory* objects = Kernel::GetInstance()->GetObjectFactory();
        camera = objects->CreateObject(ObjectType::kCamera, 0);
        projector = objects->CreateObject(ObjectType::kProjector, 0);
        animated = objects->CreateObject(0, 0);
        ResourceFactory* resources = Kernel::GetInstance()->GetResourceFactory();
        auto* bank = static_cast<AnimBank*>(resources->CreateTemporaryResource(ResourceType::AnimBank));
        auto* clip = static_cast<AnimClip*>(resources->CreateTemporaryResource(ResourceType::AnimClip));
        if (animated != nullptr && bank != nullptr && clip != nullptr && animated->CreateAnimController()) {
            bank->SetClip(0, clip);
            static_cast<AnimController*>(animated->GetController(ObjectControllerType::kIndexAnimation))->SetAnimBank(bank);
        }
        if (clip != nullptr)
            clip->Release();
        if (bank != nullptr)
            bank->Release();
    }

    // Two objects in a scene of their own for the physics and effects packages: one with effects
    // (two emitters, a trail), one plain. Calls may give them bodies and joints, fields and
    // settings; those stay across inputs. Every object comes from the kernel's factory: calls may
    // parent any of them under another, and one factory tears them all down together.
    void MakeEffects()
    {
        effectsScene = CORVANE_NEW(Scene, MemoryCategory::None);
        ObjectFactory* objects = Kernel::GetInstance()->GetObjectFactory();
        effects = objects->CreateObject(ObjectType::kSfx, 0);
        plain = objects->CreateObject(0, 0);
        effects->SetScene(effectsScene);
        plain->SetScene(effectsScene);
        auto* sfx = static_cast<ObjectSfxAttributes*>(effects->GetAttributes(ObjectType::kSfx));
        for (int i = 0; i < 2; ++i) {
            auto* system = static_cast<GFXParticleSystem*>(GFXParticleSystem::Create());
            sfx->CreateParticleSystemInstance(system);
            system->Release();
        }
        auto* trail = static_cast<GFXPolygonTrail*>(GFXPolygonTrail::Create());
        sfx->CreatePolygonTrailInstance(trail);
        trail->Release();
    }

    // Shapes for the shape package: one whose mesh has two subsets (the first with a material), two
    // skinned ones sharing a skeleton of three joints, and a texture given as a resource handle.
    // Curves any call added (to these or any other object) go at the start of each input.
    void MakeShapes()
    {
        ObjectFactory* objects = Kernel::GetInstance()->GetObjectFactory();
        ResourceFactory* resources = Kernel::GetInstance()->GetResourceFactory();
        auto* mesh = static_cast<GFXMesh*>(resources->CreateTemporaryResource(ResourceType::Mesh));
        auto* material = static_cast<GFXMaterial*>(resources->CreateTemporaryResource(ResourceType::Material));
        auto* skeleton = static_cast<GFXSkeleton*>(resources->CreateTemporaryResource(ResourceType::Skeleton));
        auto* body = static_cast<GFXMesh*>(resources->CreateTemporaryResource(ResourceType::Mesh));
        shapeTexture = resources->CreateTemporaryResource(ResourceType::Texture);
        shapes[0] = objects->CreateObject(ObjectType::kShape, 0);
        shapes[1] = objects->CreateObject(ObjectType::kShape, 0);
        shapes[2] = objects->CreateObject(ObjectType::kShape, 0);
        if (mesh != nullptr && material != nullptr && shapes[0] != nullptr) {
            mesh->AddSubset();
            mesh->AddSubset();
            auto* shape = static_cast<ObjectShapeAttributes*>(shapes[0]->GetAttributes(ObjectType::kShape));
            if (shape->CreateMeshInstance(mesh))
                shape->GetMeshInstance()->SetSubsetMaterial(0, material);
        }
        if (skeleton != nullptr && body != nullptr) {
            const Vector3 one(1.0f, 1.0f, 1.0f);
            skeleton->AddJoint(String("Root"), Vector3(), Quaternion(), one);
            skeleton->AddJoint(String("Arm"), Vector3(1.0f, 0.0f, 0.0f), Quaternion(), one, GFXSkeleton::ComputeJointKey(String("Root")));
            skeleton->AddJoint(String("Hand"), Vector3(1.0f, 0.0f, 0.0f), Quaternion(), one, GFXSkeleton::ComputeJointKey(String("Arm")));
            body->AddSubset();
            body->SetSkeleton(skeleton);
            for (Object* skinned : {shapes[1], shapes[2]})
                if (skinned != nullptr)
                    static_cast<ObjectShapeAttributes*>(skinned->GetAttributes(ObjectType::kShape))->CreateMeshInstance(body);
        }
        for (Resource* resource : {static_cast<Resource*>(mesh), static_cast<Resource*>(material),
                                   static_cast<Resource*>(skeleton), static_cast<Resource*>(body)})
            if (resource != nullptr)
                resource->Release();
    }
    void ResetShapes()
    {
        for (Object* object : {shapes[0], shapes[1], shapes[2], camera, projector, animated, effects, plain,
                               looseObjects[0], looseObjects[1], worldObjects[0], worldObjects[1], worldObjects[2],
                               worldObjects[3]})
            if (auto* shape = object != nullptr ? static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape)) : nullptr)
                while (shape->GetCurveCount() > 0)
                    shape->RemoveCurveAt(shape->GetCurveCount() - 1);
    }

    // The user's HUD, made afresh for each input (calls destroy its objects or pile up new ones):
    // a container holding a label, a button, an action whose command names the label, and a
    // timer that calls the action.
    void ResetHUD()
    {
        HUDTree* hud = user->GetHUDTree();
        hud->DestroyAll();
        auto* box = hud->CreateComponent(HUDComponentType::Container, "fz.box");
        auto* label = hud->CreateComponent(HUDComponentType::Label, "fz.label");
        box->AddChild(label);
        HUDAction* action = hud->CreateAction("fz.action");
        action->BeginCommand(7);
        action->PushPointer(label);
        action->PushNumber(20.0f);
        action->PushNumber(30.0f);
        action->EndCommand();
        HUDTimer* timer = hud->CreateTimer("fz.timer");
        timer->action = action;
        hudObjects[0] = {AIRuntime::kHandleHUDComponent, box};
        hudObjects[1] = {AIRuntime::kHandleHUDComponent, label};
        hudObjects[2] = {AIRuntime::kHandleHUDComponent, hud->CreateComponent(HUDComponentType::Button, "fz.button")};
        hudObjects[3] = {AIRuntime::kHandleHUDAction, action};
        hudObjects[4] = {AIRuntime::kHandleHUDTimer, timer};
        // One component of each other kind, for the component-type functions.
        const u8 kinds[] = {HUDComponentType::List,     HUDComponentType::Edit,     HUDComponentType::Movie,
                            HUDComponentType::Progress, HUDComponentType::Slider,   HUDComponentType::PixelMap,
                            HUDComponentType::Check};
        for (u32 i = 0; i < 7; ++i)
            hudObjects[5 + i] = {AIRuntime::kHandleHUDComponent, hud->CreateComponent(kinds[i], nullptr)};
    }

    // Handles made inside the call: a user, a table, a destroyed user, a null object, a
    // hashtable, a table and a hashtable nested in the first table, the scenes and objects above
    // and an owned pixel map. The containers start each call afresh, so that stores of a
    // container into itself do not pile up across calls.
    void MakeHandles()
    {
        table.RemoveAll(false, true);
        hashtable.RemoveAll(false);
        table.AddEmpty(2, true);
        table[0].SetType(AIVariable::kTypeTable);
        table[0].GetTableValue()->AddEmpty(1, true);
        table[1].SetType(AIVariable::kTypeHashtable);
        table[1].GetHashtableValue()->AddEmpty(String("k"));
        hashtable.AddEmpty(String("a"));
        handles[0] = runtime->CreateHandle(AIRuntime::kHandleUser, user, false);
        handles[1] = runtime->CreateHandle(AIRuntime::kHandleTable, &table, false);
        GamePlayer* doomed = game->CreatePlayer(9);
        handles[2] = runtime->CreateHandle(AIRuntime::kHandleUser, doomed, false);
        game->DestroyPlayer(9);
        handles[3] = runtime->CreateHandle(AIRuntime::kHandleObject, nullptr, false);
        handles[4] = runtime->CreateHandle(AIRuntime::kHandleHashtable, &hashtable, false);
        handles[5] = runtime->CreateHandle(AIRuntime::kHandleTable, table[0].GetTableValue(), false);
        handles[6] = runtime->CreateHandle(AIRuntime::kHandleHashtable, table[1].GetHashtableValue(), false);
        u32 next = 7;
        handles[next++] = runtime->CreateHandle(AIRuntime::kHandleScene, scene, false);
        for (Object* object : worldObjects)
            handles[next++] = runtime->CreateHandle(AIRuntime::kHandleObject, object, false);
        for (Object* object : {camera, projector, animated, effects, plain, looseObjects[0], looseObjects[1]})
            handles[next++] = runtime->CreateHandle(AIRuntime::kHandleObject, object, false);
        for (Object* object : shapes)
            handles[next++] = runtime->CreateHandle(AIRuntime::kHandleObject, object, false);
        handles[next++] = runtime->CreateHandle(AIRuntime::kHandleResource, shapeTexture, false);
        // A pixel map owned by its handle, released when the call ends.
        handles[next++] = runtime->CreateHandle(AIRuntime::kHandleResource, GFXPixelMap::Create(), true);
        // Meshes: a fresh mesh of one subset (4 vertices, 6 indices) owned by its handle, drawn by
        // an object with a shape kept for the whole run.
        auto* mesh = static_cast<GFXMesh*>(Kernel::GetInstance()->GetResourceFactory()->CreateTemporaryResource(ResourceType::Mesh));
        if (GFXMeshSubset* subset = mesh != nullptr ? mesh->AddSubset() : nullptr) {
            GFXVertexBuffer* vertices = GFXVertexBuffer::Create(1, GFXBuffer::kUsageStatic, 0, 4);
            GFXIndexBuffer* indices = GFXIndexBuffer::Create(2, GFXBuffer::kUsageStatic, 0, 6);
            subset->SetVertexBuffer(vertices);
            subset->SetIndexBuffer(indices);
            if (vertices != nullptr)
                vertices->Release();
            if (indices != nullptr)
                indices->Release();
        }
        if (shaped == nullptr)
            shaped = Kernel::GetInstance()->GetObjectFactory()->CreateObject(ObjectType::kShape, 0);
        auto* shape = static_cast<ObjectShapeAttributes*>(shaped->GetAttributes(ObjectType::kShape));
        if (shape != nullptr && shape->GetMeshInstance() != nullptr)
            shape->GetMeshInstance()->SetMesh(mesh);
        else if (shape != nullptr)
            shape->CreateMeshInstance(mesh);
        handles[next++] = runtime->CreateHandle(AIRuntime::kHandleResource, mesh, true);
        handles[next++] = runtime->CreateHandle(AIRuntime::kHandleObject, shaped, false);
        // A call may have destroyed one of them: such a handle names nothing.
        const HUDTree* hud = user->GetHUDTree();
        for (const HUDObject& object : hudObjects) {
            const bool alive = hud->IsComponent(object.pointer) || hud->IsAction(object.pointer) || hud->IsTimer(object.pointer);
            handles[next++] = runtime->CreateHandle(object.kind, alive ? object.pointer : nullptr, false);
        }
    }

    // Users a call made are destroyed, so that inputs do not pile them up.
    void DropExtraUsers()
    {
        std::vector<u32> extra;
        for (u32 i = 0; i < game->GetUsers().GetCount(); ++i)
            if (game->GetUsers().GetKeyAt(i) != 0)
                extra.push_back(game->GetUsers().GetKeyAt(i));
        for (u32 id : extra)
            game->DestroyPlayer(id);
    }

    AIScriptAPI api;
    Game* game = nullptr;
    AIRuntime* runtime = nullptr;
    GamePlayer* user = nullptr;
    AIVariable::Table table;
    AIVariable::Hashtable hashtable;
    static constexpr u32 kWorldObjects = 4;
    struct HUDObject {
        u32 kind;
        void* pointer;
    };
    static constexpr u32 kHUDObjects = 5 + 7;
    HUDObject hudObjects[kHUDObjects] = {};
    static constexpr u32 kHandleCount = 7 + 1 + kWorldObjects + 7 + 3 + 1 + 1 + 2 + kHUDObjects;
    Scene* scene = nullptr;
    Object* worldObjects[kWorldObjects] = {};
    Object* camera = nullptr;
    Object* projector = nullptr;
    Object* animated = nullptr;
    Scene* effectsScene = nullptr;
    Object* effects = nullptr;
    Object* plain = nullptr;
    Object* looseObjects[2] = {};
    Object* shaped = nullptr;
    Object* shapes[3] = {};
    Resource* shapeTexture = nullptr;
    u32 handles[kHandleCount] = {};
    std::vector<const NativeAPIRow*> rows;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fixture fixture;
    if (fixture.rows.empty() || size > 0x10000)
        return 0;
    Reader reader(data, size);
    fixture.ResetWorld();
    fixture.ResetHUD();
    for (u32 call = 0; call < kMaxCallsPerInput && !reader.Empty(); ++call) {
        // Two bytes choose the row: more rows have bodies than one byte reaches.
        const u32 pick = reader.Byte() | static_cast<u32>(reader.Byte()) << 8;
        const NativeAPIRow& row = *fixture.rows[pick % fixture.rows.size()];
        const u32 count = reader.Byte() % (kMaxArguments + 1);
        if (!fixture.runtime->BeginOutermostCall())
            return 0;
        fixture.MakeHandles();
        Record arguments[kMaxArguments];
        std::string texts[kMaxArguments];
        for (u32 i = 0; i < count; ++i) {
            switch (reader.Byte() % 6) {
            case 0: arguments[i].SetNil(); break;
            case 1: {
                const u32 bits = reader.Word();
                float number;
                std::memcpy(&number, &bits, sizeof(number));
                arguments[i].SetNumber(number);
                break;
            }
            case 2:
                texts[i] = reader.Text();
                arguments[i].SetString(reader.Byte() % 8 == 0 ? nullptr : texts[i].c_str());
                break;
            case 3: arguments[i].SetBoolean(reader.Byte() & 1); break;
            case 4: arguments[i].SetHandleIndex(fixture.handles[reader.Byte() % Fixture::kHandleCount]); break;
            default: arguments[i].SetHandleIndex(reader.Word()); break;
            }
        }
        Record results[NativeAPITable::kMaxVariableResults];
        const u32 written = row.function(count, arguments, results);
        if (row.results >= 0 && written != static_cast<u32>(row.results))
            __builtin_trap();
        fixture.runtime->EndOutermostCall();
        fixture.DropExtraUsers();
        // Events queued to objects and servers are never delivered here: each call starts empty.
        fixture.game->GetMessageManager()->Reset();
    }
    return 0;
}
