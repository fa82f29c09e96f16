#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace Corvane::EngineCore {

class ObjectModel;

// Shares object models by name; the kernel owns one. Every listed model is alive: a model
// removes itself when its count reaches zero.
class ObjectModelFactory {
public:
    ObjectModelFactory();
    ~ObjectModelFactory();
    ObjectModelFactory(const ObjectModelFactory&) = delete;
    ObjectModelFactory& operator=(const ObjectModelFactory&) = delete;
    // The kernel's factory, or without one the factory constructed last (tools and tests).
    static ObjectModelFactory* GetInstance();

    // With a new reference, or null.
    ObjectModel* GetObjectModel(const String& name, const String& dataProfile);
    // Without a new reference, or null.
    ObjectModel* FindObjectModel(const String& name, const String& dataProfile);
    ObjectModel* LoadObjectModel(const String& name, const String& dataProfile);
    ObjectModel* CreateObjectModel(u32 kinds);
    void RemoveObjectModel(ObjectModel* model);
    void Dump();

    // A model's template may name another model, loaded inside its own load: a chain of models
    // costs the stack a few frames a link, so a model is refused while this many are loading.
    // A cycle never gets deep: a model is listed before its template loads.
    static constexpr u32 kMaxLoadDepth = 256;

    // While a pass lives (a model's or a scene's load), each model name that cannot be had is
    // searched for in every pack and on disk: past ResourceLimits::kMaxMissingListedNames of them
    // the rest are not looked up, counted in one line when the outermost pass ends.
    class NamePass {
    public:
        explicit NamePass(ObjectModelFactory* factory);
        ~NamePass();
        NamePass(const NamePass&) = delete;
        NamePass& operator=(const NamePass&) = delete;

    private:
        ObjectModelFactory* factory;
    };
    // False (the name counted as not looked up) past the limit of a pass.
    bool MayLookUpMissingName();
    void CountMissingName();

    const String& GetFolder() const { return folder; }
    u32 GetModelCount() const { return models.GetCount(); }
    ObjectModel* GetModelAt(u32 index) const { return models[index]; }

private:
    friend class ObjectModel;
    // Gives a listed model its new name, and the index with it.
    void Rename(ObjectModel* model, const String& name);
    static std::string KeyOf(const String& name) { return std::string(name.GetBuffer(), name.GetCharacterCount()); }
    void Index(ObjectModel* model);
    void Unindex(ObjectModel* model);

    // In no particular order: a removal moves the last model into the freed slot.
    Array<ObjectModel*, MemoryCategory::Objects> models;
    // The listed models by name, each name's in the order they were made: a scene naming as
    // many models as it has objects would otherwise compare every name with every model.
    std::unordered_map<std::string, std::vector<ObjectModel*>> byName;
    u64 modelsMade = 0;
    String folder;
    u32 loadDepth = 0;
    u32 namePassDepth = 0;
    u32 missingNames = 0;
    u32 unlookedNames = 0;
};

} // namespace Corvane::EngineCore
