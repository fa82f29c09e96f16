#pragma once

#include "EngineCore/HighLevel/Object/ObjectController.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <unordered_map>

namespace Corvane::EngineCore {

class AIInstance;
class AIModel;
class GamePlayer;

// The AI instances of one object or one user, at most one per model, in the order the models
// were added. It owns the instances, drives their frame update and activation events and
// reads and writes its record inside the object record. Each instance is held of the game budget
// from before it is made until it goes, and found by its model through an index.
class AIController : public ObjectController {
public:
    static constexpr u8 kRecordVersion = 3;
    // The record counts instances in one byte.
    static constexpr u32 kMaximumStoredInstances = 255;

    explicit AIController(Object* ownerObject = nullptr, GamePlayer* ownerUser = nullptr);
    ~AIController() override;

    // The creator of the object's AI slot.
    static ObjectController* Create(Object& owner);
    void Destroy() override;

    GamePlayer* GetOwnerUser() const { return ownerUser; }
    u32 GetInstanceCount() const { return instances.GetCount(); }
    AIInstance* GetInstanceAt(u32 index) const { return index < instances.GetCount() ? instances[index] : nullptr; }
    // The instance running that model, or null: looked up, not searched for.
    AIInstance* FindInstance(const AIModel* model) const;

    // Null for a null model, a model already present, or when the instance cannot be made or kept
    // (the game budget's refusal among them: GameBudget's line says so).
    AIInstance* AddAIModel(AIModel* model);
    // The same for a model the caller knows has no instance here: no search of the instances.
    AIInstance* AppendAIModel(AIModel* model);
    // What an instance of a model holds beside its variables (which count as script values): its
    // record, the allocator's header, its slot in the list and its entry in the model index.
    static u64 GetInstanceBytes();
    void RemoveAIInstance(u32 index);
    bool Update();
    bool Reinitialize();
    void ActivateAll();
    void DeactivateAll();
    void ForgetObject(const Object* object);
    bool CopyFromController(const AIController* other);

    // Object controller hooks.
    bool Load(File& file, u8 version) override;
    bool Save(File& file) override;
    bool IsEmptyAfterLoad() const override { return instances.IsEmpty(); }
    bool CopyFrom(const ObjectController& source) override;
    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter) override;
    void Update(const Object* camera, f32 dt) override;
    void Reset() override;
    void OnSceneChanged() override;
    void OnObjectActivated() override { ActivateAll(); }
    void OnObjectDeactivated() override { DeactivateAll(); }

private:
    void DestroyInstances();
    void LoadEntry(File& file, u8 version);

    GamePlayer* ownerUser;
    Array<AIInstance*, MemoryCategory::AI> instances;
    // Each instance by its model: a controller may run thousands of models, each added or
    // found by a script call.
    std::unordered_map<const AIModel*, AIInstance*> byModel;
    // GetInstanceBytes for each instance in the list ("AI model").
    GameBudgetShare instancesShare;
};

} // namespace Corvane::EngineCore
