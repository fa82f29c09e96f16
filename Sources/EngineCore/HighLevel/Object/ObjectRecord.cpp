// The object record: the binary form of one Object inside scene, model and group records.
//
//   header: u32 kinds, u8 version (52 written), u8 0, u16 0
//   body:   u32 ID, u32 flags, [v<=16 String], [v>=21 f32 activation], [v>=22 f32 clip in],
//           [v>=26 f32 clip out, f32 fade time], [v>=10 u32 transform flags], Vector3
//           translation, Quaternion rotation, Vector3 scale, [v>=35 Vector3 shear], String model,
//           empty section, controller sections (AI, animation, navigation, dynamics, sound, each
//           when its flag is set), attribute sections in kind bit order, [v>=44 kept resources
//           section: u32 count, then u8 type and String name each]
#include "EngineCore/HighLevel/Object/Object.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectResourceLookup.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"

namespace Corvane::EngineCore {

namespace {

constexpr const char* kImportPrefix = "@@ImPOrT@@";
constexpr u32 kImportPrefixLength = 10;

// The smallest kept-resource entry: a type byte and an empty String.
constexpr u32 kMinimumKeptEntrySize = 5;

constexpr const char* kControllerNames[ObjectControllerType::kCount] = {"AIController", "AnimController",
                                                                       "NAVController", "DYNController",
                                                                       "SoundController"};

u32 MapOldKinds(u32 code)
{
    switch (code) {
    case 1: return ObjectType::kCamera;
    case 2: return ObjectType::kShape;
    case 3: return ObjectType::kGroup;
    case 4: return ObjectType::kDummy;
    case 5: return ObjectType::kLight;
    case 6: return ObjectType::kSfx;
    case 7: return ObjectType::kSensor;
    default: return code;
    }
}

String WithoutImportPrefix(const String& name)
{
    if (!name.StartsWith(String(kImportPrefix)))
        return name;
    String stripped(name);
    stripped.RemoveAt(0, kImportPrefixLength);
    return stripped;
}

constexpr u32 kRecordHeaderSize = 8;
constexpr u32 kProjectorIndex = 9;
constexpr u8 kLastVersionWithoutProjectorData = 37;

// Skips one size-prefixed section (whatever it holds); false when it was cut.
bool SkipSection(File& file)
{
    const bool whole = file.BeginReadSection();
    file.EndReadSection();
    return whole;
}

} // namespace

Object::RecordHeader Object::ReadRecordHeader(File& file)
{
    RecordHeader header;
    u32 kindsRead = 0;
    u8 reserved8 = 0;
    u16 reserved16 = 0;
    file.ReadUInt32(kindsRead);
    file.ReadUInt8(header.version);
    file.ReadUInt8(reserved8);
    file.ReadUInt16(reserved16);
    header.kinds = header.version <= 7 ? MapOldKinds(kindsRead) : kindsRead;
    return header;
}

bool Object::Load(File& file)
{
    const u32 start = file.GetCursor();
    const RecordHeader header = ReadRecordHeader(file);
    // A cut header loads nothing: the object stays as it was.
    if (file.GetCursor() - start < kRecordHeaderSize) {
        Log::Warning(LogCategory::LoadSave, "Object record is truncated");
        return false;
    }
    DestroyAttributes(ObjectType::kAll, false);
    CreateAttributes(header.kinds, false);
    if (LoadRecordBody(file, header.version, header.kinds))
        return true;
    Log::Warning(LogCategory::LoadSave, "Object record is truncated");
    return false;
}

bool Object::LoadRecordBody(File& file, u8 version)
{
    return LoadRecordBody(file, version, kinds);
}

// True when every part of the record was there; a cut or lying record still loads what it
// holds, with defaults for the rest.
bool Object::LoadRecordBody(File& file, u8 version, u32 recordKinds)
{
    bool intact = true;
    for (u32 index = 0; index < ObjectControllerType::kCount; ++index)
        DestroyController(index);
    RemoveAllKeptResources();

    u32 flagsRead = 0;
    intact = file.ReadUInt32(id) && intact;
    intact = file.ReadUInt32(flagsRead) && intact;
    flags = (flagsRead & ~kFlagHasParent) | (flags & kFlagHasParent);
    if (version <= 16) {
        String oldName;
        intact = file.ReadString(oldName) && intact;
    }
    if (version >= 21) {
        intact = file.ReadFloat(activationInDistance) && intact;
        activationOutDistance = activationInDistance;
    }
    if (version >= 22)
        intact = file.ReadFloat(clippingInDistance) && intact;
    if (version >= 22 && version <= 25)
        clippingOutDistance = clippingInDistance + 5.0f;
    if (version >= 26) {
        intact = file.ReadFloat(clippingOutDistance) && intact;
        intact = file.ReadFloat(fadeTime) && intact;
        if (clippingInDistance > clippingOutDistance)
            clippingOutDistance = clippingInDistance + 5.0f;
    }

    u32 transformFlags = transform.GetFlags();
    if (version >= 10)
        intact = file.ReadUInt32(transformFlags) && intact;
    transformFlags &= ~(Transform::kHasParent | Transform::kStale);
    if (version <= 19) {
        const auto follow = [&transformFlags](u32 derived, u32 source) {
            transformFlags = (transformFlags & source) != 0 ? transformFlags | derived : transformFlags & ~derived;
        };
        follow(Transform::kTranslationAffectedByParentRotation, Transform::kInheritsParentRotation);
        follow(Transform::kTranslationAffectedByParentScale, Transform::kInheritsParentScale);
    }
    Vector3 translation;
    Quaternion rotation;
    Vector3 scale;
    Vector3 shear;
    intact = file.ReadVector3(translation) && intact;
    intact = file.ReadQuaternion(rotation) && intact;
    intact = file.ReadVector3(scale) && intact;
    if (version >= 35)
        intact = file.ReadVector3(shear) && intact;
    transform.SetLocalParts(transformFlags, translation, rotation, scale, shear);

    intact = LoadModelName(file) && intact;
    intact = SkipSection(file) && intact;
    intact = LoadControllers(file, version) && intact;

    transform.Invalidate();
    intact = LoadAttributes(file, version, recordKinds) && intact;
    return LoadKeptResources(file, version) && intact;
}

bool Object::LoadAttributes(File& file, u8 version, u32 recordKinds)
{
    bool intact = true;
    for (u32 index = 0; index < ObjectType::kCount; ++index) {
        if (attributes[index] != nullptr) {
            intact = attributes[index]->Load(file, version) && intact;
            continue;
        }
        // A kind the record holds but this build cannot make: its section is skipped whole, so
        // the kinds after it still find theirs. Old records hold no projector section.
        const bool hasSection = index != kProjectorIndex || version > kLastVersionWithoutProjectorData;
        if ((recordKinds & ObjectType::BitOf(index)) != 0 && hasSection)
            intact = SkipSection(file) && intact;
    }
    return intact;
}

bool Object::LoadModelName(File& file)
{
    String stored;
    const bool intact = file.ReadString(stored);
    if (stored.IsEmpty()) {
        SetModel(nullptr);
        return intact;
    }
    Kernel* kernel = Kernel::GetInstance();
    String fullName(kernel->GetResourceFolder());
    fullName.Append(stored);
    ObjectModelFactory* factory = ObjectModelFactory::GetInstance();
    if (factory == nullptr)
        return intact;
    // A listed model is found without a look-up; past the limit of missing names of a load the
    // rest are not looked up, and get no empty record of their own either.
    ObjectModel* found = factory->FindObjectModel(fullName, String());
    if (found != nullptr) {
        found->AddRef();
    } else if (factory->MayLookUpMissingName()) {
        found = factory->GetObjectModel(fullName, String());
        if (found == nullptr) {
            factory->CountMissingName();
            if (kernel->GetClientType() != 0) {
                found = factory->CreateObjectModel(0);
                if (found != nullptr)
                    found->SetName(fullName);
            }
        }
    }
    SetModel(found);
    if (found != nullptr)
        found->Release();
    return intact;
}

bool Object::LoadControllers(File& file, u8 version)
{
    bool intact = true;
    for (u32 index = 0; index < ObjectControllerType::kCount; ++index)
        if ((flags & ObjectControllerType::BitOf(index)) != 0)
            intact = LoadController(file, version, index) && intact;
    return intact;
}

bool Object::LoadController(File& file, u8 version, u32 index)
{
    if (!CreateController(index)) {
        Log::WarningF(LogCategory::LoadSave, "Unable to create %s when loading object '%s'", kControllerNames[index],
                      "");
        // Every controller record is one section: skipping it keeps the rest of the record in place.
        return SkipSection(file);
    }
    const bool loaded = controllers[index]->Load(file, version);
    if (loaded && controllers[index]->IsEmptyAfterLoad())
        DestroyController(index);
    return loaded;
}

bool Object::LoadKeptResources(File& file, u8 version)
{
    if (version <= 43)
        return true;
    bool intact = file.BeginReadSection();
    const bool opened = intact;
    const u64 sectionEnd = u64(file.GetCursor()) + file.GetCurrentSectionSize();
    u32 count = 0;
    if (opened && file.ReadUInt32(count)) {
        // Each entry takes at least five bytes: a count beyond what the section can hold is a lie.
        const u64 room = sectionEnd > file.GetCursor() ? sectionEnd - file.GetCursor() : 0;
        if (u64(count) * kMinimumKeptEntrySize > room) {
            Log::WarningF(LogCategory::LoadSave, "Object record lists %u kept resources in %u bytes", count,
                          u32(room));
            count = 0;
            intact = false;
        }
        keptResources.Grow(count);
    }
    const String& folder = Kernel::GetInstance()->GetResourceFolder();
    ResourceFactory* factory = Resource::GetFactory();
    // Gathered first and added in one pass (repeats dropped in n log n).
    Array<Resource*, MemoryCategory::Objects> found;
    if (count != 0)
        found.Grow(count);
    // Each name that cannot be had is searched for in every pack and on disk: past
    // ResourceLimits::kMaxMissingListedNames of them the rest are counted in one line, not looked up.
    u32 missing = 0;
    u32 unlooked = 0;
    for (u32 i = 0; i < count; ++i) {
        u8 type = 0;
        String name;
        if (file.GetCursor() >= sectionEnd || !file.ReadUInt8(type) || !file.ReadString(name)) {
            intact = false;
            break;
        }
        if (factory == nullptr || !ResourceType::IsKnown(type) || name.IsEmpty())
            continue;
        if (missing >= ResourceLimits::kMaxMissingListedNames) {
            ++unlooked;
            continue;
        }
        String fullName(folder);
        fullName.Append(name);
        Resource* resource = factory->GetResource(type, fullName, String(), false);
        if (resource == nullptr) {
            ++missing;
            continue;
        }
        if (found.Add(resource) == kInvalidIndex)
            resource->Release();
    }
    if (unlooked != 0)
        Log::WarningF(LogCategory::LoadSave, "Object record: %u kept resources not looked up past %u that could not be had",
                      unlooked, ResourceLimits::kMaxMissingListedNames);
    TakeKeptResources(found.GetItems(), found.GetCount());
    file.EndReadSection();
    return intact;
}

bool Object::Save(File& file)
{
    RepairAttributes();
    file.WriteUInt32(kinds);
    file.WriteUInt8(kRecordVersion);
    file.WriteUInt8(0);
    file.WriteUInt16(0);

    file.WriteUInt32(id);
    // The controller bits say which controller sections follow.
    u32 savedFlags = flags & ~ObjectControllerType::kAll;
    for (u32 index = 0; index < ObjectControllerType::kCount; ++index)
        if (controllers[index] != nullptr)
            savedFlags |= ObjectControllerType::BitOf(index);
    file.WriteUInt32(savedFlags);
    file.WriteFloat(activationInDistance);
    file.WriteFloat(clippingInDistance);
    file.WriteFloat(clippingOutDistance);
    file.WriteFloat(fadeTime);
    file.WriteUInt32(transform.GetFlags());
    file.WriteVector3(transform.GetTranslation());
    file.WriteQuaternion(transform.GetRotation());
    file.WriteVector3(transform.GetScale());
    file.WriteVector3(transform.GetShear());
    file.WriteString(model != nullptr ? ObjectResourceLookup::StoredName(model->GetName()) : String());

    file.BeginWriteSection();
    file.EndWriteSection();
    for (u32 index = 0; index < ObjectControllerType::kCount; ++index)
        if (controllers[index] != nullptr)
            controllers[index]->Save(file);
    for (ObjectAttributes* attribute : attributes)
        if (attribute != nullptr)
            attribute->Save(file);
    SaveKeptResources(file);
    return true;
}

void Object::SaveKeptResources(File& file)
{
    file.BeginWriteSection();
    file.WriteUInt32(keptResources.GetCount());
    for (Resource* resource : keptResources) {
        file.WriteUInt8(resource != nullptr ? u8(resource->GetType()) : 0);
        file.WriteString(resource != nullptr ? ObjectResourceLookup::StoredName(WithoutImportPrefix(resource->GetName()))
                                             : String());
    }
    file.EndWriteSection();
}

} // namespace Corvane::EngineCore
