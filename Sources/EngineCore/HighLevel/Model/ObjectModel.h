#pragma once

#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class File;
class Object;
class ObjectModelFactory;

// A named, reference-counted prototype of an object: it owns one template object from which
// the ObjectFactory makes instances. Models are stored in ".mdo" files and shared through the
// ObjectModelFactory. The template's model pointer is the model itself and holds no reference.
class ObjectModel {
public:
    // The model file version written; versions 1 up are read (above 6 as 6).
    static constexpr u8 kFileVersion = 6;
    static constexpr const char* kExtension = "mdo";

    ObjectModel();
    ~ObjectModel();
    ObjectModel(const ObjectModel&) = delete;
    ObjectModel& operator=(const ObjectModel&) = delete;

    void AddRef() { ++referenceCount; }
    // At zero the model leaves the factory and is destroyed with its template.
    void Release();
    u32 GetRefCount() const { return referenceCount; }

    bool CreateTemplate(u32 kinds);
    bool Load(File& file, bool reloading);
    // An empty path saves to the default save path.
    bool Save(const String& path);
    bool Reload();
    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter);
    bool SearchReferencedModels(u32 type, Array<ObjectModel*>& models);
    // Reads only the header and the referenced-resource list of a model file; true when it
    // added anything.
    static bool ReadReferencedResourceList(File& file, Array<ResourceRef>& resources);

    u8 GetState() const { return state; }
    void SetState(u8 value) { state = value; }
    // 3 "QvX", 2 "QvI", 1 "QvP".
    u8 GetHeaderKind() const { return headerKind; }
    void SetHeaderKind(u8 kind) { headerKind = kind; }
    u32 GetStoredValue() const { return storedValue; }
    void SetStoredValue(u32 value) { storedValue = value; }
    const String& GetName() const { return name; }
    // A listed model is found under its new name from now on.
    void SetName(const String& newName);
    Object* GetTemplate() const { return templateObject; }

    // The path the factory loads a model name from, and the default save path.
    static String BuildLoadPath(const String& name);
    static String BuildSavePath(const String& name);

private:
    static bool ReadHeader(File& file, u8& headerKind, u8& version);
    bool LoadAfterHeader(File& file, u8 version);
    bool LoadTemplateSection(File& file);
    void RepairLoops();
    void RepairLoopsBelow(Object* object);
    bool SaveReferencedResources(File& file);
    bool SaveTemplateSection(File& file);

    friend class ObjectModelFactory;

    u8 state = 0;
    u8 headerKind = 3;
    u32 referenceCount = 1;
    u32 storedValue = 0;
    String name;
    Object* templateObject = nullptr;
    // The factory that lists the model and where (null and kInvalidIndex when none does), and
    // when it was made: of models that share a name, the earliest made is the one found.
    ObjectModelFactory* factory = nullptr;
    u32 factorySlot = kInvalidIndex;
    u64 creationOrder = 0;
};

} // namespace Corvane::EngineCore
