#include "EngineCore/HighLevel/HUD/HUDTemplate.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceRefAdder.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable64.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"

#include <cstring>
#include <string>
#include <unordered_map>

namespace Corvane::EngineCore {

namespace {

// The least bytes a record takes, to check counts against their section before reading.
constexpr u32 kMinElementRecord = 9;  // name, kind, parent name
constexpr u32 kMinActionRecord = 6;   // name, line count
constexpr u32 kMinTimerRecord = 12;   // name, interval, action name
constexpr u32 kMinLine = 4;

constexpr u32 kDefaultItemColor = 0x444444CCu;
constexpr u32 kDefaultSelectedItemColor = 0x444444FFu;
constexpr u32 kDefaultSelectedTextColor = 0xFFFF00FFu;
constexpr u32 kDefaultScrollBarBackground = 0x000000FFu;
constexpr u32 kDefaultScrollBarForeground = 0x666666FFu;
constexpr u32 kDefaultScrollBarArrow = 0x555555FFu;

const char* TypeLabel(u32 type)
{
    switch (type) {
    case ResourceType::Texture: return "texture";
    case ResourceType::Font: return "font";
    case ResourceType::Movie: return "movie";
    case ResourceType::RenderMap: return "rendermap";
    default: return "pixelmap";
    }
}

// Every resource slot of a description, with the type it holds.
template <typename Visit>
void ForEachReference(HUDTemplate::ElementDesc& d, Visit visit)
{
    visit(d.backgroundImage, ResourceType::Texture);
    visit(d.font, ResourceType::Font);
    visit(d.checkedIcon, ResourceType::Texture);
    visit(d.uncheckedIcon, ResourceType::Texture);
    visit(d.sliderThumb, ResourceType::Texture);
    visit(d.movie, ResourceType::Movie);
    visit(d.renderMap, ResourceType::RenderMap);
    visit(d.pixelMap, ResourceType::PixelMap);
    visit(d.itemImage, ResourceType::Texture);
    visit(d.selectedItemImage, ResourceType::Texture);
    for (Resource*& image : d.scrollBarImages)
        visit(image, ResourceType::Texture);
}

bool Fits(File& file, u64 count, u32 recordSize)
{
    return count * recordSize <= file.GetBytesLeftInSection();
}

// The text fields every text-bearing kind stores in the same order: height, letter spacing,
// line spacing (version 8), case, encoding (version 11), direction (version 12), alignments.
bool ReadTextLayout(File& file, u8 version, HUDTemplate::ElementDesc& d)
{
    bool ok = file.ReadFloat(d.textHeight) && file.ReadFloat(d.letterSpacing);
    d.lineSpacing = 0.05f;
    if (version >= 8)
        ok = ok && file.ReadFloat(d.lineSpacing);
    ok = ok && file.ReadUInt8(d.textCase);
    if (version >= 11)
        ok = ok && file.ReadUInt8(d.textEncoding);
    if (version >= 12)
        ok = ok && file.ReadUInt8(d.textDirection);
    return ok;
}

// The free name that a repeated or empty element name becomes by appending "0"s, found without
// trying each longer name in turn (a file of thousands of repeats would take minutes). A name is
// a stem (no trailing '0') and a count of trailing '0's; a taken count points at a later count
// that may be free, and a search shortens the links it follows, so each run of taken names is
// crossed about once however often it is searched.
class FreeElementNames {
public:
    explicit FreeElementNames(const StringHashTable<HUDTemplate::ElementDesc*, MemoryCategory::HUD>& taken)
    {
        // The empty name is never free: its stem is id 0 with no '0'.
        stems.Add(String(), 0);
        nextCount.Add(Key(0, 0), 1);
        for (u32 i = 0; i < taken.GetCount(); ++i)
            Take(taken.GetKeyAt(i));
    }

    // The name itself when free, else it with as few "0"s appended as make it free, now taken.
    // Empty when it cannot be made. The name's '0's are read once: the count found is marked
    // taken as it is, without reading the made name again.
    String TakeFree(const String& name)
    {
        u32 zeros = 0;
        const u32 stem = StemOf(name, zeros);
        if (stem == kInvalidIndex)
            return String();
        const u32 freeCount = FreeCount(stem, zeros);
        const u32 extra = freeCount - zeros;
        // Each repeat of a name makes the next free one a byte longer: without a bound the names
        // of n repeats would take n * n / 2 bytes.
        if (extra > kMostAppendedZeros)
            return String();
        String made(name);
        if (extra != 0) {
            char* digits = static_cast<char*>(CORVANE_ALLOC(extra, MemoryCategory::HUD));
            if (digits == nullptr)
                return String();
            std::memset(digits, '0', extra);
            made.AppendBytes(extra, digits);
            Memory::Free(digits, extra);
            if (made.GetCharacterCount() != name.GetCharacterCount() + extra)
                return String();
        }
        Mark(stem, freeCount);
        return made;
    }

    // The most "0"s a repeated name is given to make it free; a file repeating a name more
    // often is refused. Many unnamed elements (the empty name repeated) stay well inside it,
    // and the names it allows take at most 8 MiB.
    static constexpr u32 kMostAppendedZeros = 4096;

    void Take(const String& name)
    {
        u32 zeros = 0;
        const u32 stem = StemOf(name, zeros);
        if (stem != kInvalidIndex)
            Mark(stem, zeros);
    }

private:
    static u64 Key(u32 stem, u32 zeros) { return (u64(stem) << 32) | zeros; }

    void Mark(u32 stem, u32 zeros)
    {
        if (zeros != 0xFFFFFFFFu)
            nextCount.Add(Key(stem, zeros), zeros + 1);
    }

    // The id of the name's stem (added when new), and its count of trailing '0's.
    u32 StemOf(const String& name, u32& zeros)
    {
        const u32 length = name.GetCharacterCount();
        const char* bytes = name.GetBuffer();
        u32 stemLength = length;
        while (stemLength > 0 && bytes[stemLength - 1] == '0')
            --stemLength;
        zeros = length - stemLength;
        String stem;
        stem.AppendBytes(stemLength, bytes);
        if (stem.GetCharacterCount() != stemLength)
            return kInvalidIndex;
        u32 index;
        if (stems.SearchIndex(stem, index))
            return stems.GetValueAt(index);
        const u32 id = stems.GetCount();
        return stems.Add(stem, id) ? id : kInvalidIndex;
    }

    // The first count of '0's, from the given one on, that no name of the stem has.
    u32 FreeCount(u32 stem, u32 zeros)
    {
        followed.RemoveAll(false, true);
        u32 count = zeros;
        for (u32 index; nextCount.SearchIndex(Key(stem, count), index);) {
            followed.Add(index);
            count = nextCount.GetValueAt(index);
        }
        for (u32 index : followed)
            nextCount.GetValueAt(index) = count;
        return count;
    }

    StringHashTable<u32, MemoryCategory::HUD> stems;
    IntegerHashTable64<u32, MemoryCategory::HUD> nextCount;
    Array<u32, MemoryCategory::HUD> followed;
};

bool WriteTextLayout(File& file, const HUDTemplate::ElementDesc& d)
{
    return file.WriteFloat(d.textHeight) && file.WriteFloat(d.letterSpacing) && file.WriteFloat(d.lineSpacing) &&
           file.WriteUInt8(d.textCase) && file.WriteUInt8(d.textEncoding) && file.WriteUInt8(d.textDirection);
}

} // namespace

Resource* HUDTemplate::Create()
{
    HUDTemplate* made = CORVANE_NEW(HUDTemplate, MemoryCategory::HUD);
    if (made == nullptr)
        Log::Error(LogCategory::None, "Not enough memory to allocate hud template");
    return made;
}

HUDTemplate::HUDTemplate() : Resource(ResourceType::HUDTemplate)
{
    flags |= kFlagCanBeSaved;
}

HUDTemplate::~HUDTemplate() { RemoveAll(); }

void HUDTemplate::Release() { ReleaseReference(this); }

// Descriptions ---------------------------------------------------------------------------

HUDTemplate::ElementDesc* HUDTemplate::AddElementDesc(const String& name, u8 kind)
{
    u32 index;
    if (name.IsEmpty() || elements.SearchIndex(name, index))
        return nullptr;
    ElementDesc* desc = CORVANE_NEW(ElementDesc, MemoryCategory::HUD);
    if (desc == nullptr)
        return nullptr;
    desc->kind = kind;
    if (!elements.Add(name, desc)) {
        Memory::Free(desc, true);
        return nullptr;
    }
    return desc;
}

HUDTemplate::ActionDesc* HUDTemplate::AddActionDesc(const String& name)
{
    u32 index;
    if (name.IsEmpty() || actions.SearchIndex(name, index))
        return nullptr;
    ActionDesc* desc = CORVANE_NEW(ActionDesc, MemoryCategory::HUD);
    if (desc == nullptr)
        return nullptr;
    if (!actions.Add(name, desc)) {
        Memory::Free(desc, true);
        return nullptr;
    }
    return desc;
}

HUDTemplate::TimerDesc* HUDTemplate::AddTimerDesc(const String& name)
{
    u32 index;
    if (name.IsEmpty() || timers.SearchIndex(name, index))
        return nullptr;
    TimerDesc* desc = CORVANE_NEW(TimerDesc, MemoryCategory::HUD);
    if (desc == nullptr)
        return nullptr;
    if (!timers.Add(name, desc)) {
        Memory::Free(desc, true);
        return nullptr;
    }
    return desc;
}

HUDTemplate::ElementDesc* HUDTemplate::FindElement(const String& name) const
{
    u32 index;
    return elements.SearchIndex(name, index) ? elements.GetValueAt(index) : nullptr;
}

void HUDTemplate::ReleaseReferences(ElementDesc& desc)
{
    ForEachReference(desc, [](Resource*& slot, u32) {
        if (slot != nullptr)
            slot->Release();
        slot = nullptr;
    });
}

void HUDTemplate::RemoveElementDesc(const String& name)
{
    // Which descriptions lie below the name (or are it): each one's parent chain is followed
    // up, once, remembering the answer for every description met. Elements that are each
    // other's parents end the climb when it comes back to one already on it.
    enum : u8 { kUnknown, kClimbing, kBelow, kApart };
    const u32 count = elements.GetCount();
    Array<u8, MemoryCategory::HUD> state;
    Array<u32, MemoryCategory::HUD> climb;
    if (count > 0 && state.AddEmpty(count, true) == kInvalidIndex)
        return;
    for (u32 start = 0; start < count; ++start) {
        climb.RemoveAll(false, true);
        u8 answer = kApart;
        for (u32 at = start;;) {
            if (state[at] == kBelow || state[at] == kApart) {
                answer = state[at];
                break;
            }
            if (state[at] == kClimbing)
                break;
            if (elements.GetKeyAt(at) == name) {
                answer = kBelow;
                break;
            }
            state[at] = kClimbing;
            climb.Add(at);
            const String& parent = elements.GetValueAt(at)->parent;
            if (parent == name) {
                answer = kBelow;
                break;
            }
            u32 parentIndex;
            if (parent.IsEmpty() || !elements.SearchIndex(parent, parentIndex))
                break;
            at = parentIndex;
        }
        for (u32 at : climb)
            state[at] = answer;
        if (state[start] == kUnknown)
            state[start] = answer;
    }
    for (u32 i = count; i-- > 0;) {
        if (state[i] != kBelow)
            continue;
        ElementDesc* desc = elements.GetValueAt(i);
        elements.RemoveAt(i);
        ReleaseReferences(*desc);
        Memory::Free(desc, true);
    }
}

void HUDTemplate::RemoveActionDesc(const String& name)
{
    u32 index;
    if (!actions.SearchIndex(name, index))
        return;
    ActionDesc* desc = actions.GetValueAt(index);
    actions.RemoveAt(index);
    Memory::Free(desc, true);
}

void HUDTemplate::RemoveTimerDesc(const String& name)
{
    u32 index;
    if (!timers.SearchIndex(name, index))
        return;
    TimerDesc* desc = timers.GetValueAt(index);
    timers.RemoveAt(index);
    Memory::Free(desc, true);
}

void HUDTemplate::RemoveAllElementDescs()
{
    // Removing by name alone could loop for ever on a parent cycle: free them in place.
    while (elements.GetCount() > 0) {
        u32 last = elements.GetCount() - 1;
        ElementDesc* desc = elements.GetValueAt(last);
        elements.RemoveAt(last);
        ReleaseReferences(*desc);
        Memory::Free(desc, true);
    }
    elements.RemoveAll(true);
}

void HUDTemplate::RemoveAll()
{
    RemoveAllElementDescs();
    while (actions.GetCount() > 0)
        RemoveActionDesc(String(actions.GetKeyAt(0)));
    actions.RemoveAll(true);
    while (timers.GetCount() > 0)
        RemoveTimerDesc(String(timers.GetKeyAt(0)));
    timers.RemoveAll(true);
    initialAction.Empty();
    loadShare.Give();
}

bool HUDTemplate::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter)
{
    bool added = false;
    Array<Resource*> found;
    ResourceRefAdder adder(resources);
    for (u32 i = 0; i < elements.GetCount(); ++i)
        ForEachReference(*elements.GetValueAt(i), [&](Resource*& slot, u32 slotType) {
            if (slot == nullptr || (type != ResourceType::kAny && type != slotType))
                return;
            if (filter && (slot->GetFlags() & kFlagModified) == 0)
                return;
            if (adder.Add(ResourceRef(static_cast<u8>(slotType), slot->GetName())))
                added = true;
            found.Add(slot);
        });
    for (Resource* resource : found)
        added = resource->SearchReferencedResources(type, resources, filter) || added;
    return added;
}

// Loading --------------------------------------------------------------------------------

bool HUDTemplate::Load()
{
    LockModified(true);
    RemoveAll();
    File file;
    u8 version = 0;
    bool loaded = OpenForLoad(file, version, kNewestVersion);
    if (loaded) {
        if (version > kNewestVersion)
            version = kNewestVersion;
        const u64 refusals = GameBudget::GetRefusalCount();
        loaded = ReadSections(file, version);
        file.Close();
        // A read refused (by the game budget, for what it names) or cut short by a quit has had
        // its one line, and the file is not malformed.
        const int quoted = LogBudget::LongQuoteLength(name.GetBuffer());
        if (!loaded && !failureReported && GameBudget::GetRefusalCount() == refusals &&
            LogBudget::Game().Admit(u64(quoted) + 64))
            Log::WarningF(LogCategory::LoadSave, "Malformed hud template file '%.*s%s'", quoted, name.GetBuffer(),
                          LogBudget::LongQuoteCut(name.GetBuffer()));
    }
    // A malformed file leaves nothing half-read behind.
    if (!loaded)
        RemoveAll();
    LockModified(false);
    SetModified(false, false);
    return loaded;
}

// Each distinct name of a kind is looked up once a load, however many slots name it: what the
// factory gave (null for a name it had not) is kept with the lookup's reference until the load
// ends. Missing names are one fault of the template: the first is logged with what the factory
// says of it, the others looked up quietly and counted, and past
// ResourceLimits::kMaxMissingListedNames of them the rest are not looked up (each costs a search
// of every pack and of the disk). A template naming more than
// ResourceLimits::kMaxTemplateResources resources that load is refused.
class HUDTemplate::ReferenceLookups {
public:
    ReferenceLookups() = default;
    ReferenceLookups(const ReferenceLookups&) = delete;
    ReferenceLookups& operator=(const ReferenceLookups&) = delete;
    ~ReferenceLookups()
    {
        for (const auto& entry : looked)
            if (entry.second != nullptr)
                entry.second->Release();
    }

    std::unordered_map<std::string, Resource*> looked;
    u32 held = 0;          // distinct names the factory had
    u32 missingLooked = 0; // distinct names looked up that it had not
    u32 missing = 0;       // slots naming what could not be had, looked up or not
    u32 unlooked = 0;      // of those, the slots not looked up past the missing limit
    bool refused = false;  // past the resource limit, with its line
};

// What a template keeps is taken from the game budget before it is read: its texts, at most the
// file's bytes, and the records of its elements and action lines, at most one for each least
// record's bytes of their section, trimmed to the records made. Past the budget it does not load.
bool HUDTemplate::ReadSections(File& file, u8 version)
{
    ReferenceLookups looked;
    lookups = &looked;
    const bool read = ReadSectionsLooked(file, version);
    lookups = nullptr;
    // One line per load that missed resources beyond the first, through the game's log budget.
    const int quoted = LogBudget::LongQuoteLength(name.GetBuffer());
    if (looked.missing > 1 && LogBudget::Game().Admit(u64(quoted) + 128)) {
        if (looked.unlooked != 0)
            Log::WarningF(LogCategory::LoadSave,
                          "HUD template '%.*s%s': %u more resources could not be loaded (%u not looked up past %u missing)",
                          quoted, name.GetBuffer(), LogBudget::LongQuoteCut(name.GetBuffer()), looked.missing - 1,
                          looked.unlooked, ResourceLimits::kMaxMissingListedNames);
        else
            Log::WarningF(LogCategory::LoadSave, "HUD template '%.*s%s': %u more resources could not be loaded", quoted,
                          name.GetBuffer(), LogBudget::LongQuoteCut(name.GetBuffer()), looked.missing - 1);
    }
    // A refusal or a quit has had its line: the file is not malformed, and the factory adds none.
    failureReported = !read && (looked.refused || quitting);
    if (failureReported)
        Resource::NoteFailureReported();
    quitting = false;
    return read;
}

bool HUDTemplate::ReadSectionsLooked(File& file, u8 version)
{
    const u64 texts = file.GetLength();
    bool ok = loadShare.Take(texts, "HUD template") && file.BeginReadSection() && file.ReadString(initialAction);
    file.EndReadSection();
    ok = ok && file.BeginReadSection() &&
         loadShare.Take(u64(file.GetCurrentSectionSize() / kMinElementRecord) * sizeof(ElementDesc), "HUD template") &&
         ReadElements(file, version);
    file.EndReadSection();
    loadShare.ShrinkTo(texts + u64(elements.GetCount()) * sizeof(ElementDesc));
    ok = ok && file.BeginReadSection() &&
         loadShare.Take(u64(file.GetCurrentSectionSize() / kMinLine) * sizeof(String), "HUD template") &&
         ReadActions(file, version);
    file.EndReadSection();
    u64 lines = 0;
    for (u32 i = 0; i < actions.GetCount(); ++i)
        lines += actions.GetValueAt(i)->lines.GetCount();
    loadShare.ShrinkTo(texts + u64(elements.GetCount()) * sizeof(ElementDesc) + lines * sizeof(String));
    ok = ok && file.BeginReadSection() && ReadTimers(file);
    file.EndReadSection();
    return ok;
}

bool HUDTemplate::ReadReference(File& file, u32 type, Resource*& slot)
{
    String stored;
    if (!file.ReadString(stored))
        return false;
    if (slot != nullptr)
        slot->Release();
    slot = nullptr;
    if (stored.IsEmpty())
        return true;
    if (lookups == nullptr)
        return false;
    ReferenceLookups& looked = *lookups;
    std::string key = std::to_string(type);
    key.push_back(':');
    key.append(stored.GetBuffer(), stored.GetCharacterCount());
    const auto known = looked.looked.find(key);
    if (known != looked.looked.end()) {
        slot = known->second;
        if (slot != nullptr)
            slot->AddRef();
        else
            ++looked.missing;
        return true;
    }
    if (looked.missingLooked >= ResourceLimits::kMaxMissingListedNames) {
        ++looked.missing;
        ++looked.unlooked;
        return true;
    }
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
    Resource* found = nullptr;
    if (factory != nullptr) {
        String path(kernel->GetResourceFolder());
        path.Append(stored);
        const bool quiet = looked.missing != 0;
        if (quiet) {
            Log::PushMessageMute();
            Log::PushWarningMute();
        }
        found = factory->GetResource(type, path, String(), false);
        if (quiet) {
            Log::PopMessageMute();
            Log::PopWarningMute();
        }
    }
    if (found != nullptr && looked.held >= ResourceLimits::kMaxTemplateResources) {
        found->Release();
        looked.refused = true;
        const int quoted = LogBudget::LongQuoteLength(name.GetBuffer());
        if (LogBudget::Game().Admit(u64(quoted) + 128))
            Log::WarningF(LogCategory::LoadSave, "HUD template '%.*s%s' refused: it names more than the %u resources a template may hold",
                          quoted, name.GetBuffer(), LogBudget::LongQuoteCut(name.GetBuffer()),
                          ResourceLimits::kMaxTemplateResources);
        return false;
    }
    looked.looked.emplace(std::move(key), found);
    if (found != nullptr) {
        ++looked.held;
        found->AddRef();
        slot = found;
        return true;
    }
    ++looked.missingLooked;
    if (looked.missing++ == 0)
        Log::WarningF(LogCategory::LoadSave, "Could not load %s : '%s'", TypeLabel(type), stored.GetBuffer());
    return true;
}

bool HUDTemplate::ReadElements(File& file, u8 version)
{
    u32 count = 0;
    if (!file.ReadUInt32(count) || !Fits(file, count, kMinElementRecord))
        return false;
    FreeElementNames freeNames(elements);
    for (u32 i = 0; i < count; ++i) {
        // Each element may load resources: a quit asked for meanwhile ends the load here.
        if (ScriptInterrupt::WorkDue()) {
            const int quoted = LogBudget::LongQuoteLength(name.GetBuffer());
            if (LogBudget::Game().Admit(u64(quoted) + 64))
                Log::WarningF(LogCategory::LoadSave, "HUD template '%.*s%s' not loaded: the player is quitting", quoted,
                              name.GetBuffer(), LogBudget::LongQuoteCut(name.GetBuffer()));
            quitting = true;
            return false;
        }
        String elementName;
        u8 kind = 0;
        if (!file.ReadString(elementName) || !file.ReadUInt8(kind))
            return false;
        // A repeated (or empty) name takes "0"s until it is free.
        const String freeName = freeNames.TakeFree(elementName);
        if (freeName.IsEmpty()) {
            Log::WarningF(LogCategory::LoadSave, "HUD template '%s' repeats the element name '%s' too often",
                          name.GetBuffer(), elementName.GetBuffer());
            return false;
        }
        ElementDesc* desc = AddElementDesc(freeName, kind);
        if (desc == nullptr)
            return false; // out of memory
        if (!ReadElement(file, version, *desc))
            return false;
    }
    return true;
}

bool HUDTemplate::ReadElement(File& file, u8 version, ElementDesc& desc)
{
    ElementDesc* d = &desc;
    const u8 kind = d->kind;
    f32 reserved = 0.0f;
    bool ok = file.ReadString(d->parent) && file.ReadUInt32(d->flags);
    if (version >= 5)
        ok = ok && file.ReadUInt8(d->origin);
    ok = ok && file.ReadVector2(d->position) && file.ReadVector2(d->size) && file.ReadFloat(d->rotation) &&
         file.ReadFloat(reserved) && file.ReadUInt8(d->opacity) && file.ReadUInt8(d->fillMode);
    if (version >= 7)
        ok = ok && file.ReadUInt8(d->blendMode);
    ok = ok && file.ReadUInt8(d->shapeType) && file.ReadUInt8(d->zOrder);
    d->cornerRadius = 0.05f;
    if (version >= 4)
        ok = ok && file.ReadFloat(d->cornerRadius);
    ok = ok && file.ReadColor(d->backgroundColor) && file.ReadColor(d->foregroundColor) &&
         file.ReadColor(d->borderColor) && ReadReference(file, ResourceType::Texture, d->backgroundImage);
    d->backgroundUVScale = Vector2(1.0f, 1.0f);
    d->addressingModeU = d->addressingModeV = 1;
    if (version >= 11)
        ok = ok && file.ReadVector2(d->backgroundUVOffset) && file.ReadVector2(d->backgroundUVScale) &&
             file.ReadUInt8(d->addressingModeU) && file.ReadUInt8(d->addressingModeV);
    if (version >= 2)
        ok = ok && file.ReadString(d->onGainFocus) && file.ReadString(d->onLooseFocus) &&
             file.ReadString(d->onMouseEnter) && file.ReadString(d->onMouseLeave);
    if (!ok)
        return false;

    switch (kind) {
    case HUDComponentType::Button:
        ok = file.ReadString(d->text) && ReadTextLayout(file, version, *d) && file.ReadUInt8(d->horizontalAlignment) &&
             file.ReadUInt8(d->verticalAlignment);
        if (version >= 1)
            ok = ok && ReadReference(file, ResourceType::Font, d->font);
        if (version >= 3)
            ok = ok && file.ReadString(d->onClick);
        if (version >= 1)
            ok = ok && file.ReadString(d->onClicked);
        return ok;
    case HUDComponentType::List:
        ok = file.ReadUInt8(d->listFlags) && ReadTextLayout(file, version, *d) && file.ReadFloat(d->textLeftMargin) &&
             file.ReadFloat(d->textRightMargin) && ReadReference(file, ResourceType::Font, d->font) &&
             file.ReadString(d->onSelectionChanged) && file.ReadFloat(d->itemHeight);
        d->oddItemColor = d->evenItemColor = kDefaultItemColor;
        d->selectedItemColor = kDefaultSelectedItemColor;
        d->selectedItemTextColor = kDefaultSelectedTextColor;
        d->scrollBarBackgroundColor = kDefaultScrollBarBackground;
        d->scrollBarForegroundColor = kDefaultScrollBarForeground;
        d->scrollBarArrowColor = kDefaultScrollBarArrow;
        if (version >= 6) {
            ok = ok && ReadReference(file, ResourceType::Texture, d->itemImage) &&
                 ReadReference(file, ResourceType::Texture, d->selectedItemImage) && file.ReadColor(d->oddItemColor) &&
                 file.ReadColor(d->evenItemColor) && file.ReadColor(d->selectedItemColor) &&
                 file.ReadColor(d->selectedItemTextColor) && file.ReadColor(d->scrollBarBackgroundColor) &&
                 file.ReadColor(d->scrollBarForegroundColor) && file.ReadColor(d->scrollBarArrowColor);
            for (Resource*& image : d->scrollBarImages)
                ok = ok && ReadReference(file, ResourceType::Texture, image);
        }
        d->scrollBarWidth = d->scrollBarArrowHeight = 0.05f;
        if (version >= 10)
            ok = ok && file.ReadFloat(d->scrollBarWidth) && file.ReadFloat(d->scrollBarArrowHeight);
        return ok;
    case HUDComponentType::Label:
        ok = file.ReadString(d->text) && ReadTextLayout(file, version, *d) && file.ReadUInt8(d->horizontalAlignment) &&
             file.ReadUInt8(d->verticalAlignment);
        if (version >= 1)
            ok = ok && ReadReference(file, ResourceType::Font, d->font);
        return ok;
    case HUDComponentType::Edit:
        ok = version < 12 || file.ReadUInt8(d->secure);
        ok = ok && file.ReadString(d->text) && ReadTextLayout(file, version, *d) &&
             file.ReadUInt8(d->horizontalAlignment) && file.ReadUInt8(d->verticalAlignment);
        if (version >= 1)
            ok = ok && ReadReference(file, ResourceType::Font, d->font) && file.ReadString(d->onChanged);
        return ok;
    case HUDComponentType::Movie: return ReadReference(file, ResourceType::Movie, d->movie);
    case HUDComponentType::Progress: return file.ReadUInt8(d->progressValue) && file.ReadUInt8(d->direction);
    case HUDComponentType::Slider:
        return file.ReadUInt8(d->direction) && file.ReadInt16(d->sliderMinimum) && file.ReadInt16(d->sliderMaximum) &&
               file.ReadInt16(d->sliderValue) && file.ReadString(d->onChanged) &&
               ReadReference(file, ResourceType::Texture, d->sliderThumb);
    case HUDComponentType::RenderMap: return ReadReference(file, ResourceType::RenderMap, d->renderMap);
    case HUDComponentType::PixelMap: return ReadReference(file, ResourceType::PixelMap, d->pixelMap);
    case HUDComponentType::Check:
        ok = version < 12 || file.ReadUInt8(d->checked);
        return ok && file.ReadString(d->text) && ReadTextLayout(file, version, *d) &&
               file.ReadUInt8(d->horizontalAlignment) && file.ReadUInt8(d->verticalAlignment) &&
               ReadReference(file, ResourceType::Font, d->font) && file.ReadString(d->onChecked) &&
               file.ReadString(d->onUnchecked) && ReadReference(file, ResourceType::Texture, d->checkedIcon) &&
               ReadReference(file, ResourceType::Texture, d->uncheckedIcon);
    default: return true;
    }
}

// Names must be unique and not empty: the first of a name wins, later ones are dropped.
bool HUDTemplate::ReadActions(File& file, u8 version)
{
    u16 count = 0;
    if (!file.ReadUInt16(count) || !Fits(file, count, kMinActionRecord))
        return false;
    for (u32 i = 0; i < count; ++i) {
        String actionName;
        u16 lineCount = 0;
        if (!file.ReadString(actionName) || !file.ReadUInt16(lineCount) || !Fits(file, lineCount, kMinLine))
            return false;
        ActionDesc* desc = AddActionDesc(actionName);
        if (desc == nullptr)
            Log::WarningF(LogCategory::LoadSave, "HUD template '%s': action '%s' dropped (empty or repeated name)",
                          name.GetBuffer(), actionName.GetBuffer() != nullptr ? actionName.GetBuffer() : "");
        for (u32 l = 0; l < lineCount; ++l) {
            String line;
            if (!file.ReadString(line))
                return false;
            if (desc != nullptr && !line.IsEmpty())
                desc->lines.Add(line);
        }
        String note;
        if (version >= 9 && !file.ReadString(note))
            return false;
        if (desc != nullptr)
            desc->note = note;
    }
    return true;
}

bool HUDTemplate::ReadTimers(File& file)
{
    u16 count = 0;
    if (!file.ReadUInt16(count) || !Fits(file, count, kMinTimerRecord))
        return false;
    for (u32 i = 0; i < count; ++i) {
        String timerName;
        u32 interval = 0;
        String action;
        if (!file.ReadString(timerName) || !file.ReadUInt32(interval) || !file.ReadString(action))
            return false;
        TimerDesc* desc = AddTimerDesc(timerName);
        if (desc == nullptr) {
            Log::WarningF(LogCategory::LoadSave, "HUD template '%s': timer '%s' dropped (empty or repeated name)",
                          name.GetBuffer(), timerName.GetBuffer() != nullptr ? timerName.GetBuffer() : "");
            continue;
        }
        desc->interval = interval;
        desc->action = action;
    }
    return true;
}

bool HUDTemplate::Reload()
{
    RemoveAll();
    return Load() && OnReloaded();
}

// Saving ---------------------------------------------------------------------------------

// Names are written relative to the template's own folder, as they are read.
bool HUDTemplate::WriteReference(File& file, const Resource* resource) const
{
    if (resource == nullptr)
        return file.WriteString(String());
    const String& stored = resource->GetName();
    const String folder = name.GetPathDirectory(false, true);
    if (!folder.IsEmpty() && stored.StartsWith(folder) && stored.GetLength() > folder.GetLength()) {
        String relative;
        relative.Append(stored.GetBuffer() + folder.GetCharacterCount());
        return file.WriteString(relative);
    }
    return file.WriteString(stored);
}

bool HUDTemplate::WriteElement(File& file, const String& elementName, ElementDesc& d) const
{
    if (!d.parent.IsEmpty() && FindElement(d.parent) == nullptr)
        d.parent.Empty();
    bool ok = file.WriteString(elementName) && file.WriteUInt8(d.kind) && file.WriteString(d.parent) &&
              file.WriteUInt32(d.flags) && file.WriteUInt8(d.origin) && file.WriteVector2(d.position) &&
              file.WriteVector2(d.size) && file.WriteFloat(d.rotation) && file.WriteFloat(0.0f) &&
              file.WriteUInt8(d.opacity) && file.WriteUInt8(d.fillMode) && file.WriteUInt8(d.blendMode) &&
              file.WriteUInt8(d.shapeType) && file.WriteUInt8(d.zOrder) && file.WriteFloat(d.cornerRadius) &&
              file.WriteColor(d.backgroundColor) && file.WriteColor(d.foregroundColor) && file.WriteColor(d.borderColor) &&
              WriteReference(file, d.backgroundImage) && file.WriteVector2(d.backgroundUVOffset) &&
              file.WriteVector2(d.backgroundUVScale) && file.WriteUInt8(d.addressingModeU) &&
              file.WriteUInt8(d.addressingModeV) && file.WriteString(d.onGainFocus) && file.WriteString(d.onLooseFocus) &&
              file.WriteString(d.onMouseEnter) && file.WriteString(d.onMouseLeave);
    if (!ok)
        return false;
    switch (d.kind) {
    case HUDComponentType::Button:
        return file.WriteString(d.text) && WriteTextLayout(file, d) && file.WriteUInt8(d.horizontalAlignment) &&
               file.WriteUInt8(d.verticalAlignment) && WriteReference(file, d.font) && file.WriteString(d.onClick) &&
               file.WriteString(d.onClicked);
    case HUDComponentType::List:
        ok = file.WriteUInt8(d.listFlags) && WriteTextLayout(file, d) && file.WriteFloat(d.textLeftMargin) &&
             file.WriteFloat(d.textRightMargin) && WriteReference(file, d.font) && file.WriteString(d.onSelectionChanged) &&
             file.WriteFloat(d.itemHeight) && WriteReference(file, d.itemImage) &&
             WriteReference(file, d.selectedItemImage) && file.WriteColor(d.oddItemColor) &&
             file.WriteColor(d.evenItemColor) && file.WriteColor(d.selectedItemColor) &&
             file.WriteColor(d.selectedItemTextColor) && file.WriteColor(d.scrollBarBackgroundColor) &&
             file.WriteColor(d.scrollBarForegroundColor) && file.WriteColor(d.scrollBarArrowColor);
        for (const Resource* image : d.scrollBarImages)
            ok = ok && WriteReference(file, image);
        return ok && file.WriteFloat(d.scrollBarWidth) && file.WriteFloat(d.scrollBarArrowHeight);
    case HUDComponentType::Label:
        return file.WriteString(d.text) && WriteTextLayout(file, d) && file.WriteUInt8(d.horizontalAlignment) &&
               file.WriteUInt8(d.verticalAlignment) && WriteReference(file, d.font);
    case HUDComponentType::Edit:
        return file.WriteUInt8(d.secure) && file.WriteString(d.text) && WriteTextLayout(file, d) &&
               file.WriteUInt8(d.horizontalAlignment) && file.WriteUInt8(d.verticalAlignment) &&
               WriteReference(file, d.font) && file.WriteString(d.onChanged);
    case HUDComponentType::Movie: return WriteReference(file, d.movie);
    case HUDComponentType::Progress: return file.WriteUInt8(d.progressValue) && file.WriteUInt8(d.direction);
    case HUDComponentType::Slider:
        return file.WriteUInt8(d.direction) && file.WriteInt16(d.sliderMinimum) && file.WriteInt16(d.sliderMaximum) &&
               file.WriteInt16(d.sliderValue) && file.WriteString(d.onChanged) && WriteReference(file, d.sliderThumb);
    case HUDComponentType::RenderMap: return WriteReference(file, d.renderMap);
    case HUDComponentType::PixelMap: return WriteReference(file, d.pixelMap);
    case HUDComponentType::Check:
        return file.WriteUInt8(d.checked) && file.WriteString(d.text) && WriteTextLayout(file, d) &&
               file.WriteUInt8(d.horizontalAlignment) && file.WriteUInt8(d.verticalAlignment) &&
               WriteReference(file, d.font) && file.WriteString(d.onChecked) && file.WriteString(d.onUnchecked) &&
               WriteReference(file, d.checkedIcon) && WriteReference(file, d.uncheckedIcon);
    default: return true;
    }
}

bool HUDTemplate::Save(const String& path)
{
    const bool toExplicitPath = !path.IsEmpty();
    OnSaveStart(toExplicitPath);
    // The action and timer counts are 16-bit on file.
    if (actions.GetCount() > 0xFFFF || timers.GetCount() > 0xFFFF) {
        Log::WarningF(LogCategory::LoadSave, "HUD template '%s' has too many actions or timers to be saved",
                      name.GetBuffer());
        OnSaveEnd(toExplicitPath, false);
        return false;
    }
    File file;
    if (!OpenForSave(file, kNewestVersion, path)) {
        OnSaveEnd(toExplicitPath, false);
        return false;
    }
    bool ok = file.BeginWriteSection() && file.WriteString(initialAction) && file.EndWriteSection();
    ok = ok && file.BeginWriteSection() && file.WriteUInt32(elements.GetCount());
    for (u32 i = 0; i < elements.GetCount() && ok; ++i)
        ok = WriteElement(file, elements.GetKeyAt(i), *elements.GetValueAt(i));
    ok = ok && file.EndWriteSection();
    ok = ok && file.BeginWriteSection() && file.WriteUInt16(static_cast<u16>(actions.GetCount()));
    for (u32 i = 0; i < actions.GetCount() && ok; ++i) {
        const ActionDesc& desc = *actions.GetValueAt(i);
        ok = file.WriteString(actions.GetKeyAt(i)) && desc.lines.GetCount() <= 0xFFFF &&
             file.WriteUInt16(static_cast<u16>(desc.lines.GetCount()));
        for (u32 l = 0; l < desc.lines.GetCount() && ok; ++l)
            ok = file.WriteString(desc.lines[l]);
        ok = ok && file.WriteString(desc.note);
    }
    ok = ok && file.EndWriteSection();
    ok = ok && file.BeginWriteSection() && file.WriteUInt16(static_cast<u16>(timers.GetCount()));
    for (u32 i = 0; i < timers.GetCount() && ok; ++i) {
        const TimerDesc& desc = *timers.GetValueAt(i);
        ok = file.WriteString(timers.GetKeyAt(i)) && file.WriteUInt32(desc.interval) && file.WriteString(desc.action);
    }
    ok = ok && file.EndWriteSection();
    ok = file.Close() && ok;
    return OnSaveEnd(toExplicitPath, ok) && ok;
}

} // namespace Corvane::EngineCore
