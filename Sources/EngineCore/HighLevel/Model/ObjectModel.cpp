// Model files (".mdo"), version 6 as written:
//   String tag ("QvX", "QvI" or "QvP"), u32 0, u8 version, u8 0, u16 0,
//   referenced-resource section (u32 count, then u8 type and String name each),
//   u32 stored value, template section (one object record; empty for none).
// Older versions carry other fields between the header and the template section.
#include "EngineCore/HighLevel/Model/ObjectModel.h"

#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"

#include <string>
#include <unordered_set>

namespace Corvane::EngineCore {

namespace {

constexpr u32 kSaveCapacity = 1048576;
constexpr u32 kMaxTagLength = 16;
// One type byte plus four that a name is taken to need at least, even an empty one.
// ReadReferencedResourceList divides by it to cap the entry count.
constexpr u32 kMinimumEntrySize = 5;
constexpr const char* kImportPrefix = "@@ImPOrT@@";
// Must equal the character count of kImportPrefix, since SaveReferencedResources cuts exactly this
// many characters off a name.
constexpr u32 kImportPrefixLength = 10;

// Inverse of HeaderKindOf for 1 to 3. Any other value, 0 included, is written as "QvX" and so
// reads back as 3.
const char* TagOf(u8 headerKind)
{
    switch (headerKind) {
    case 1: return "QvP";
    case 2: return "QvI";
    default: return "QvX";
    }
}

// Zero stands for an unknown tag, which makes ReadHeader refuse the file.
u8 HeaderKindOf(const String& tag)
{
    if (tag.GetCharacterCount() != 3)
        return 0;
    if (tag == "QvX")
        return 3;
    if (tag == "QvI")
        return 2;
    if (tag == "QvP")
        return 1;
    return 0;
}

// The section's end, measured right after it was opened.
u64 SectionEnd(const File& file)
{
    // Widened before the addition, so a large cursor plus a large section size cannot wrap around
    // in 32 bits.
    return u64(file.GetCursor()) + file.GetCurrentSectionSize();
}

u32 RoomLeft(const File& file, u64 end)
{
    // A cursor past the end gives 0, where the unsigned subtraction would wrap: end 100 and cursor
    // 108 leave no room rather than about four billion bytes.
    return end > file.GetCursor() ? u32(end - file.GetCursor()) : 0;
}

} // namespace

ObjectModel::ObjectModel() = default;

ObjectModel::~ObjectModel() = default;

void ObjectModel::SetName(const String& newName)
{
    // A listed model must be renamed by its factory, which takes it out of the name index under
    // the old name before the name changes.
    if (factory == nullptr) {
        name = newName;
        return;
    }
    factory->Rename(this, newName);
}

void ObjectModel::Release()
{
    // A count already at zero returns at once, so it neither wraps nor destroys the model twice. A
    // new model starts at 1, held by its creator.
    if (referenceCount == 0 || --referenceCount > 0)
        return;
    // Done while the name and slot are still intact, because the factory uses both to find the
    // model's entries.
    if (factory != nullptr)
        factory->RemoveObjectModel(this);
    if (templateObject != nullptr) {
        Object* prototype = templateObject;
        // Cleared while still the template, so no reference is given back for it.
        prototype->SetModel(nullptr);
        templateObject = nullptr;
        prototype->Release();
    }
    ObjectModel* self = this;
    Memory::Free(self, true);
}

// Makes a template only when there is none. An existing one is kept and the kinds are then
// ignored, so true means a template is present, not that one was made.
bool ObjectModel::CreateTemplate(u32 kinds)
{
    if (templateObject == nullptr) {
        // This local hides the member of the same name, which is the factory that lists the model.
        ObjectFactory* factory = ObjectFactory::GetInstance();
        Object* created = factory != nullptr ? factory->CreateObject(kinds, 0) : nullptr;
        if (created != nullptr) {
            templateObject = created;
            created->SetModel(this);
            created->SetID(0);
        }
    }
    return templateObject != nullptr;
}

String ObjectModel::BuildLoadPath(const String& modelName)
{
    String path(Kernel::GetInstance()->GetDataFolder());
    String folderPart;
    String filePart;
    // A folder in the name goes before "Models/", not after it. A plain "Crate" becomes
    // "Models/Crate.mdo" under the data folder.
    if (modelName.SplitPath(folderPart, filePart, false)) {
        path.Append(folderPart);
    } else {
        filePart = modelName;
    }
    path.Append("Models/");
    path.Append(filePart);
    path.Append(".");
    path.Append(kExtension);
    return path;
}

String ObjectModel::BuildSavePath(const String& modelName)
{
    String path(Kernel::GetInstance()->GetDataFolder());
    path.Append("Models/");
    path.Append(modelName);
    path.Append(".");
    path.Append(kExtension);
    return path;
}

// Reads the fields in the order Save writes them and leaves the cursor just behind the u16. The
// reserved values are read only to move past them.
bool ObjectModel::ReadHeader(File& file, u8& kind, u8& version)
{
    String tag;
    file.ReadStringLimited(tag, kMaxTagLength);
    kind = HeaderKindOf(tag);
    if (kind == 0) {
        Log::Warning(LogCategory::LoadSave, "Trying to load a model file with a bad magic number");
        return false;
    }
    u32 reserved32 = 0;
    u8 reserved8 = 0;
    u16 reserved16 = 0;
    file.ReadUInt32(reserved32);
    const bool whole = file.ReadUInt8(version) && file.ReadUInt8(reserved8) && file.ReadUInt16(reserved16);
    if (!whole || version == 0) {
        Log::Warning(LogCategory::LoadSave, "Trying to load a model with an unknown file version number");
        return false;
    }
    return true;
}

bool ObjectModel::Load(File& file, bool /*reloading*/)
{
    Kernel* kernel = Kernel::GetInstance();
    // Failures below travel in a flag instead of returning early, so this push is matched by the
    // pop on a failed load too.
    kernel->PushResourceFolder(name.GetPathDirectory(false, true));
    u8 kind = 0;
    u8 version = 0;
    bool loaded = ReadHeader(file, kind, version);
    if (loaded) {
        headerKind = kind;
        loaded = LoadAfterHeader(file, version);
    }
    if (loaded) {
        RepairLoops();
        // Versions 1 and 2 are written back in the current format. The outcome of that save does
        // not affect the result of the load.
        if (version <= 2)
            Save(String());
        state = 1;
    }
    kernel->PopResourceFolder();
    return loaded;
}

// Each older version adds fields to skip. Version 5 has a plain u32 where version 6 has the
// resource section; version 4 also has a vector and a float after the stored value; version 3 and
// below have a string before those two.
bool ObjectModel::LoadAfterHeader(File& file, u8 version)
{
    u32 ignored = 0;
    if (version >= 6) {
        // Opening and closing the section steps over the resource list unread; the template's own
        // record is what gets loaded.
        file.BeginReadSection();
        file.EndReadSection();
    } else {
        file.ReadUInt32(ignored);
    }
    if (!file.ReadUInt32(storedValue))
        return false;
    if (version <= 3) {
        String ignoredName;
        file.ReadString(ignoredName);
    }
    if (version <= 4) {
        Vector3 ignoredVector;
        f32 ignoredFloat = 0.0f;
        file.ReadVector3(ignoredVector);
        file.ReadFloat(ignoredFloat);
    }
    return LoadTemplateSection(file);
}

bool ObjectModel::LoadTemplateSection(File& file)
{
    const bool opened = file.BeginReadSection();
    bool loaded = opened;
    // An empty section counts as loaded and leaves the template as it was.
    if (opened && file.GetCurrentSectionSize() != 0 && CreateTemplate(0)) {
        loaded = templateObject->Load(file);
        // The saved record names no model, so the ID and the link to this model are set again
        // after reading.
        templateObject->SetID(0);
        templateObject->SetModel(this);
    }
    file.EndReadSection();
    return loaded;
}

void ObjectModel::RepairLoops()
{
    if (templateObject != nullptr)
        RepairLoopsBelow(templateObject);
}

// Walks the group children depth first and detaches each one whose model is this model, since
// making an instance would otherwise need the model inside itself. The child stays in the group.
// The template itself is not tested, as its link to this model is intended.
void ObjectModel::RepairLoopsBelow(Object* object)
{
    const u32 count = object->GetGroupChildCount();
    for (u32 i = 0; i < count; ++i) {
        Object* child = object->GetGroupChildAt(i);
        if (child == nullptr)
            continue;
        if (child->GetModel() == this) {
            child->SetModel(nullptr);
            Log::WarningF(LogCategory::LoadSave, "Model '%s' had an integrity problem (looping references): fixed.",
                          name.GetBuffer());
        }
        RepairLoopsBelow(child);
    }
}

bool ObjectModel::Save(const String& path)
{
    String target(path);
    if (target.IsEmpty()) {
        // The name becomes a path: it must stay inside the data folder.
        if (!Resource::IsNameInsideDataFolder(name)) {
            Log::WarningF(LogCategory::LoadSave, "Model name '%s' leaves the data folder", name.GetBuffer());
            return false;
        }
        target = BuildSavePath(name);
    }
    File file;
    if (!file.OpenForSave(target.GetBuffer(), true, kSaveCapacity))
        return false;
    file.WriteString(String(TagOf(headerKind)));
    file.WriteUInt32(0);
    file.WriteUInt8(kFileVersion);
    file.WriteUInt8(0);
    file.WriteUInt16(0);
    // Runs before either section is written, so the resource list and the template record both
    // come from the repaired tree.
    RepairLoops();
    bool saved = SaveReferencedResources(file);
    if (saved) {
        file.WriteUInt32(storedValue);
        saved = SaveTemplateSection(file);
    }
    // Close comes first in the condition, so the file is closed even when a section failed.
    return file.Close() && saved;
}

bool ObjectModel::SaveReferencedResources(File& file)
{
    Array<ResourceRef> references;
    if (templateObject != nullptr)
        templateObject->SearchReferencedResources(ResourceType::kAny, references, false, false);
    if (!file.BeginWriteSection())
        return false;
    file.WriteUInt32(references.GetCount());
    const String prefix(kImportPrefix);
    for (const ResourceRef& reference : references) {
        file.WriteUInt8(reference.type);
        // The marker is dropped from the written name: "@@ImPOrT@@Rock" is stored as "Rock".
        if (reference.name.StartsWith(prefix)) {
            String stripped(reference.name);
            stripped.RemoveAt(0, kImportPrefixLength);
            file.WriteString(stripped);
        } else {
            file.WriteString(reference.name);
        }
    }
    file.EndWriteSection();
    return true;
}

bool ObjectModel::SaveTemplateSection(File& file)
{
    file.BeginWriteSection();
    if (templateObject == nullptr) {
        Log::WarningF(LogCategory::LoadSave, "Trying to save model '%s' without default object", name.GetBuffer());
        file.EndWriteSection();
        return false;
    }
    Object* prototype = templateObject;
    prototype->SetID(0);
    // Holds the prototype while its model link is taken off and put back around the save.
    prototype->AddRef();
    // The record of a template names no model.
    prototype->SetModel(nullptr);
    prototype->Save(file);
    prototype->SetModel(this);
    prototype->Release();
    file.EndWriteSection();
    return true;
}

// Loads into this same object. A template already present is reused, so pointers to it stay valid.
bool ObjectModel::Reload()
{
    File file;
    if (!Resource::IsNameInsideDataFolder(name) || !file.OpenForLoad(BuildLoadPath(name).GetBuffer(), true))
        return false;
    const bool loaded = Load(file, true);
    file.Close();
    return loaded;
}

bool ObjectModel::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter)
{
    return templateObject != nullptr && templateObject->SearchReferencedResources(type, resources, filter, false);
}

bool ObjectModel::SearchReferencedModels(u32 type, Array<ObjectModel*>& models)
{
    return templateObject != nullptr && templateObject->SearchReferencedModels(type, models);
}

bool ObjectModel::ReadReferencedResourceList(File& file, Array<ResourceRef>& resources)
{
    const u32 saved = file.GetCursor();
    file.SetPosition(0);
    u8 kind = 0;
    u8 version = 0;
    bool added = false;
    // Only version 6 and above have the list; for older files nothing is added.
    if (ReadHeader(file, kind, version) && version > 5) {
        const bool opened = file.BeginReadSection();
        const u64 end = SectionEnd(file);
        u32 count = 0;
        if (opened && file.ReadUInt32(count)) {
            // A count the section cannot hold is a lie: read only what is there.
            const u32 room = RoomLeft(file, end);
            // With 52 bytes of room, a count of 1000 becomes 10. The product is taken in 64 bits
            // so a huge count cannot wrap and pass, and the cap comes before Grow so it cannot ask
            // for a huge array.
            if (u64(count) * kMinimumEntrySize > room)
                count = room / kMinimumEntrySize;
            resources.Grow(count);
            std::unordered_set<std::string> kept;
            // Seeded with what the caller's array already holds, so repeated calls on one array
            // add no entry twice.
            for (const ResourceRef& entry : resources)
                kept.insert(entry.Key());
            for (u32 i = 0; i < count && file.GetCursor() < end; ++i) {
                ResourceRef entry;
                // A failed read ends the list but keeps the entries added before it.
                if (!file.ReadUInt8(entry.type) || !file.ReadString(entry.name))
                    break;
                if (kept.insert(entry.Key()).second) {
                    resources.Add(entry);
                    added = true;
                }
            }
        }
        file.EndReadSection();
    }
    // Reached on every path, a bad header included, so the caller's cursor is put back where it
    // was.
    file.SetPosition(saved);
    return added;
}

} // namespace Corvane::EngineCore
