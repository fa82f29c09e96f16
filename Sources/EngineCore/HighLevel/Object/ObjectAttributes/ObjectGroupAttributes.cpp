#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectRecordReader.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <algorithm>

namespace Corvane::EngineCore {

namespace {

// Size of the smallest child entry: its section's size word.
constexpr u32 kMinChildEntrySize = 4;
// The step between the ranks of successive children appended or spread along the whole list:
// room for 32 insertions at one place before room is made around it (SpreadAround).
constexpr u64 kRankGap = u64(1) << 32;
// How deep the group being loaded lies in nested group records (main thread only).
u32 loadDepth = 0;
// Children the game budget refused so far (main thread only).
u64 refusedChildren = 0;
// Ranks rewritten so far by making room (main thread only; tests read it).
u64 rankRewrites = 0;
constexpr const char* kChildWhat = "Group child object";
// The most one child is counted for, as a runtime object.
constexpr u64 kMostChildBytes = 1u << 20;

// A child counts against the game budget as an object does, however many a group brings: its
// record is taken before make() makes it, then what the making took from the engine's heap less
// what was charged meanwhile (its own children, the resources it loaded), at least its record.
// Null, counted as refused, when the budget has no room.
template <typename Make>
Object* MakeChargedChild(Make make)
{
    GameBudgetShare record;
    if (!record.Take(sizeof(Object), kChildWhat)) {
        ++refusedChildren;
        return nullptr;
    }
    const GameBudgetFootprint making;
    Object* child = make();
    if (child == nullptr)
        return nullptr;
    const u64 footprint = making.Bytes(sizeof(Object), kMostChildBytes);
    child->GetBudgetShare() = std::move(record);
    if (!child->GetBudgetShare().Resize(footprint, kChildWhat)) {
        child->Release();
        ++refusedChildren;
        return nullptr;
    }
    return child;
}

ObjectFactory* GetObjectFactory()
{
    return ObjectFactory::GetInstance();
}

void MoveToScene(Object* child, Scene* scene)
{
    Scene* current = child->GetScene();
    if (current == scene)
        return;
    if (current != nullptr)
        current->RemoveObject(child, true);
    if (scene != nullptr)
        scene->AddObject(child);
}

} // namespace

ObjectGroupAttributes::~ObjectGroupAttributes()
{
    RemoveAllChildren(true);
}

// Hierarchy ------------------------------------------------------------------------------------

bool ObjectGroupAttributes::AddChild(Object* child, bool keepGlobalTransform, i32 index)
{
    Object* group = GetOwner();
    if (child == nullptr || child == group)
        return false;
    if (child->GetParent() == group)
        return true;
    // Transforms link as their objects do: the one walk up the transform chain also finds a
    // group that hangs below the child.
    if (!child->GetTransform().AcceptsParent(&group->GetTransform()))
        return false;
    if (index != -1 && (index < 0 || static_cast<u32>(index) > children.GetCount()))
        return false;
    child->AddRef();
    MoveToScene(child, group->GetScene());
    if (child->GetParent() != nullptr)
        child->SetParent(nullptr, keepGlobalTransform);
    child->SetParent(group, keepGlobalTransform);
    Place(child, index == -1 ? children.GetCount() : static_cast<u32>(index));
    group->InvalidateBoundingVolumesInternal(true, false);
    child->Release();
    return true;
}

// A child that another group has taken since is only dropped from this list.
void ObjectGroupAttributes::Unparent(Object* child, bool keepGlobalTransform)
{
    if (child != nullptr && child->GetParent() == GetOwner())
        child->SetParent(nullptr, keepGlobalTransform);
}

bool ObjectGroupAttributes::RemoveChildAt(u32 index, bool keepGlobalTransform)
{
    if (index >= children.GetCount())
        return false;
    Object* child = children[index];
    TakeOut(index);
    Unparent(child, keepGlobalTransform);
    GetOwner()->InvalidateBoundingVolumesInternal(true, false);
    return true;
}

bool ObjectGroupAttributes::RemoveChild(const Object* child)
{
    const u32 index = FindChild(child);
    return index != kInvalidIndex && RemoveChildAt(index, true);
}

bool ObjectGroupAttributes::Place(Object* child, u32 index)
{
    const u32 count = children.GetCount();
    if (index > 0 && index == count && ranks[count - 1] > ~u64(0) - kRankGap)
        Rerank();
    const auto room = [this, index, count]() {
        const u64 below = index > 0 ? ranks[index - 1] : 0;
        return index == count ? kRankGap : (ranks[index] - below) / 2;
    };
    u64 rank = 0;
    if (room() != 0) {
        rank = (index > 0 ? ranks[index - 1] : 0) + room();
    } else if (!SpreadAround(index, rank)) {
        Rerank();
        rank = (index > 0 ? ranks[index - 1] : 0) + room();
    }
    if (!children.InsertAt(index, child))
        return false;
    if (!ranks.InsertAt(index, rank)) {
        children.RemoveAt(index);
        return false;
    }
    rankOf.emplace(child, rank);
    return true;
}

u32 ObjectGroupAttributes::FindChild(const Object* child) const
{
    const auto entries = rankOf.equal_range(child);
    if (entries.first == entries.second)
        return kInvalidIndex;
    u64 first = entries.first->second;
    for (auto entry = entries.first; entry != entries.second; ++entry)
        first = std::min(first, entry->second);
    const u64* begin = ranks.GetCount() > 0 ? &ranks[0] : nullptr;
    const u64* at = std::lower_bound(begin, begin + ranks.GetCount(), first);
    return static_cast<u32>(at - begin);
}

u64 ObjectGroupAttributes::GetGroupBytes()
{
    // An array's first block holds 4 elements; the rank map's first buckets are 13 pointers.
    constexpr u64 kBlockHeader = 16;
    constexpr u64 kFirstListBlock = 4 * sizeof(u64) + kBlockHeader;
    constexpr u64 kFirstBuckets = 13 * sizeof(void*) + kBlockHeader;
    return sizeof(ObjectGroupAttributes) + kBlockHeader + 2 * kFirstListBlock + kFirstBuckets;
}

u64 ObjectGroupAttributes::GetChildBytes()
{
    // A map node: its link, key and rank, with the allocator's header; a bucket, with room.
    constexpr u64 kRankNode = sizeof(void*) + sizeof(const Object*) + sizeof(u64) + 16;
    return 2 * (sizeof(Object*) + sizeof(u64)) + kRankNode + 2 * sizeof(void*);
}

void ObjectGroupAttributes::GiveBackLeftChildren()
{
    childShare.ShrinkTo(u64(children.GetCount()) * GetChildBytes());
}

void ObjectGroupAttributes::TakeOut(u32 index)
{
    const auto entries = rankOf.equal_range(children[index]);
    for (auto entry = entries.first; entry != entries.second; ++entry) {
        if (entry->second == ranks[index]) {
            rankOf.erase(entry);
            break;
        }
    }
    children.RemoveAt(index);
    ranks.RemoveAt(index);
    GiveBackLeftChildren();
}

void ObjectGroupAttributes::Rerank()
{
    rankOf.clear();
    for (u32 i = 0; i < children.GetCount(); ++i) {
        ranks[i] = (u64(i) + 1) * kRankGap;
        rankOf.emplace(children[i], ranks[i]);
    }
    rankRewrites += children.GetCount();
}

// Spreading every rank again whenever one place runs out of room made repeated insertions at
// one index quadratic (the whole list every 32 of them). Instead the smallest aligned range of
// ranks around the place that is sparse enough is spread evenly, with the new entry in it: a
// range of 2^j ranks is taken while it holds at most 2^j / 1.5^j entries, so a range spread
// once is not spread again before many insertions fill it, and the ranks rewritten stay a
// logarithmic number per insertion however the insertions fall.
bool ObjectGroupAttributes::SpreadAround(u32 index, u64& rank)
{
    const u64 anchor = index > 0 ? ranks[index - 1] : 0;
    const u64* begin = ranks.GetCount() > 0 ? &ranks[0] : nullptr;
    const u64* end = begin + ranks.GetCount();
    double most = 1.0; // 2^level / 1.5^level
    for (u32 level = 1; level < 64; ++level) {
        most *= 2.0 / 1.5;
        const u64 size = u64(1) << level;
        const u64 low = anchor & ~(size - 1);
        const u64 high = low + (size - 1); // the range's last rank
        const u32 first = static_cast<u32>(std::lower_bound(begin, end, low) - begin);
        const u32 last = static_cast<u32>(std::upper_bound(begin, end, high) - begin);
        const u64 entries = u64(last - first) + 1; // with the new one
        if (double(entries) > most || size / (entries + 1) < 2)
            continue;
        const u64 step = size / (entries + 1);
        for (u32 i = first; i < last; ++i) {
            // Entries from index on move one place up for the new one.
            const u64 moved = low + (u64(i - first) + (i >= index ? 2 : 1)) * step;
            if (moved == ranks[i])
                continue;
            const auto listed = rankOf.equal_range(children[i]);
            for (auto entry = listed.first; entry != listed.second; ++entry) {
                if (entry->second == ranks[i]) {
                    entry->second = moved;
                    break;
                }
            }
            ranks[i] = moved;
            ++rankRewrites;
        }
        rank = low + (u64(index - first) + 1) * step;
        return true;
    }
    return false;
}

u64 ObjectGroupAttributes::GetRankRewriteCount()
{
    return rankRewrites;
}

void ObjectGroupAttributes::RemoveAllChildren(bool keepGlobalTransform)
{
    Array<Object*> leaving(children);
    children.RemoveAll(true, true);
    ranks.RemoveAll(true, true);
    rankOf.clear();
    GiveBackLeftChildren();
    for (Object* child : leaving)
        Unparent(child, keepGlobalTransform);
    if (GetOwner() != nullptr)
        GetOwner()->InvalidateBoundingVolumesInternal(true, false);
}

// Record ---------------------------------------------------------------------------------------

bool ObjectGroupAttributes::IsSavedChild(const Object* child) const
{
    return child != nullptr && !child->HasFlags(Object::kFlagUsedByUser) &&
           (child->GetID() & Object::kRuntimeIDBit) == 0 && child->GetParent() == GetOwner();
}

u64 ObjectGroupAttributes::GetRefusedChildCount()
{
    return refusedChildren;
}

bool ObjectGroupAttributes::LoadChild(File& file)
{
    if (!ObjectRecordReader::OpenSection(file))
        return true;
    if (file.GetCurrentSectionSize() == 0) {
        file.EndReadSection();
        return true;
    }
    ObjectFactory* factory = GetObjectFactory();
    if (factory == nullptr) {
        file.EndReadSection();
        return true;
    }
    const u64 refusedBefore = refusedChildren;
    Object* child = MakeChargedChild([&]() -> Object* {
        Object* made = factory->CreateObject(0, 0);
        if (made != nullptr)
            made->Load(file);
        return made;
    });
    file.EndReadSection();
    if (child != nullptr) {
        AddChild(child, false, -1);
        child->Release();
    }
    return refusedChildren == refusedBefore;
}

bool ObjectGroupAttributes::Load(File& file, u8 /*version*/)
{
    if (!ObjectRecordReader::OpenSection(file))
        return false;
    const u32 sectionEnd = ObjectRecordReader::GetSectionEnd(file);
    u32 count = 0;
    if (loadDepth >= kMaxLoadDepth) {
        Log::Warning(LogCategory::LoadSave, "Group records nest too deeply: children skipped");
    } else if (ObjectRecordReader::ReadCount(file, sectionEnd, kMinChildEntrySize, count)) {
        ++loadDepth;
        // Past the game budget the children left are not loaded: whoever loads the group
        // learns it from GetRefusedChildCount.
        for (u32 i = 0; i < count && file.GetCursor() < sectionEnd; ++i)
            if (!LoadChild(file))
                break;
        --loadDepth;
    }
    file.EndReadSection();
    return true;
}

bool ObjectGroupAttributes::Save(File& file)
{
    if (!file.BeginWriteSection())
        return false;
    u32 count = 0;
    for (const Object* child : children)
        if (IsSavedChild(child))
            ++count;
    file.WriteUInt32(count);
    for (Object* child : children) {
        if (!IsSavedChild(child))
            continue;
        file.BeginWriteSection();
        child->Save(file);
        file.EndWriteSection();
    }
    return file.EndWriteSection();
}

// Copies, searches, bounds -----------------------------------------------------------------------

bool ObjectGroupAttributes::CopyFrom(const Object& source)
{
    RemoveAllChildren(true);
    const ObjectAttributes* other = source.GetAttributes(ObjectType::kGroup);
    ObjectFactory* factory = GetObjectFactory();
    if (other == nullptr || factory == nullptr)
        return true;
    const u64 refusedBefore = refusedChildren;
    for (u32 i = 0; i < other->GetChildCount() && refusedChildren == refusedBefore; ++i) {
        Object* copy = MakeChargedChild([&]() { return factory->CreateObjectCopy(other->GetChildAt(i), 0); });
        if (copy == nullptr)
            continue;
        // A copy the group could not take is not kept alive by anything else.
        AddChild(copy, false, -1);
        copy->Release();
    }
    return true;
}

bool ObjectGroupAttributes::SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter,
                                                      bool skipModel)
{
    bool found = false;
    for (Object* child : children)
        found |= child->SearchReferencedResources(type, resources, filter, skipModel);
    return found;
}

bool ObjectGroupAttributes::SearchReferencedModels(u32 type, Array<ObjectModel*>& models)
{
    bool found = false;
    for (Object* child : children)
        found |= child->SearchReferencedModels(type, models);
    return found;
}

bool ObjectGroupAttributes::ComputeBoundingBox(Box& box)
{
    if (children.IsEmpty())
        return false;
    box = children[0]->GetBoundingBox();
    for (u32 i = 1; i < children.GetCount(); ++i) {
        const Box& other = children[i]->GetBoundingBox();
        box.min = {std::min(box.min.x, other.min.x), std::min(box.min.y, other.min.y), std::min(box.min.z, other.min.z)};
        box.max = {std::max(box.max.x, other.max.x), std::max(box.max.y, other.max.y), std::max(box.max.z, other.max.z)};
    }
    return true;
}

} // namespace Corvane::EngineCore
