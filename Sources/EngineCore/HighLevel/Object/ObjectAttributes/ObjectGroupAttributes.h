#pragma once

#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"

#include <unordered_map>

namespace Corvane::EngineCore {

// Makes an object a group: an ordered list of children, each parented to the group object and
// kept alive by its parenting reference. Records hold the children's whole object records.
class ObjectGroupAttributes : public ObjectAttributes {
public:
    // Group records nest; deeper nesting than this is refused as malformed.
    static constexpr u32 kMaxLoadDepth = 256;

    ~ObjectGroupAttributes() override;

    bool Load(File& file, u8 version) override;
    bool Save(File& file) override;
    bool CopyFrom(const Object& source) override;
    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter, bool skipModel) override;
    bool SearchReferencedModels(u32 type, Array<ObjectModel*>& models) override;
    void OnTransformUpdated() override {}
    bool ComputeBoundingBox(Box& box) override;
    u32 GetChildCount() const override { return children.GetCount(); }
    Object* GetChildAt(u32 index) const override { return index < children.GetCount() ? children[index] : nullptr; }

    // Index -1 (or the count) appends. False for an ancestor of the group object (no cycle)
    // and for an index past the end.
    bool AddChild(Object* child, bool keepGlobalTransform, i32 index);
    bool RemoveChild(const Object* child);
    bool RemoveChildAt(u32 index, bool keepGlobalTransform);
    void RemoveAllChildren(bool keepGlobalTransform);

    // Each child a group loads or copies is charged to the game budget as an object; past it the
    // group stops taking children. A caller compares this count (main thread) before and after
    // its work to learn whether a group in it was cut short, and then refuses the whole.
    static u64 GetRefusedChildCount();
    // Ranks rewritten so far to make room for insertions (main thread; for tests).
    static u64 GetRankRewriteCount();

    // What a script's parenting makes a group hold (`object.setParent`), taken from the game
    // budget before the group or the link is made: a group attribute its record, with the first
    // blocks of its two lists and the rank map's first buckets, each with the allocator's header
    // (GetGroupBytes); a link the child's entries in the two lists and its node and bucket in
    // the rank map, each list's with as much again of room (GetChildBytes).
    static u64 GetGroupBytes();
    static u64 GetChildBytes();
    // Keeps bytes taken for the group's record (GetGroupBytes) until the group goes.
    void HoldGroupBytes(GameBudgetShare& taken) { groupShare.TakeFrom(taken, GetGroupBytes()); }
    // Keeps bytes taken for a link (GetChildBytes): given back as children leave.
    void HoldChildBytes(GameBudgetShare& taken) { childShare.TakeFrom(taken, GetChildBytes()); }

private:
    bool IsSavedChild(const Object* child) const;
    // False when the game budget refused the child: the group takes no more.
    bool LoadChild(File& file);
    void Unparent(Object* child, bool keepGlobalTransform);
    // Puts the child at index of the list, with a rank between its neighbours' (false when the
    // list could not grow: it is as it was).
    bool Place(Object* child, u32 index);
    // The place of the child's first entry, kInvalidIndex for none.
    u32 FindChild(const Object* child) const;
    void TakeOut(u32 index);
    // Spreads the ranks along the whole list evenly again, when no range around an insertion
    // that found no room is sparse enough (SpreadAround), or the last rank is near the top.
    void Rerank();
    // Spreads the ranks of a sparse enough range around index evenly, leaving room for a new
    // entry at index, whose rank it gives; false when no range is sparse enough.
    bool SpreadAround(u32 index, u64& rank);
    // Gives back the links' bytes of children that left: never more than the children held,
    // since loaded and copied ones were counted with their objects and took nothing here.
    void GiveBackLeftChildren();

    Array<Object*> children;
    // Each entry's rank, rising along the list, and the ranks of each child's entries (a child
    // another group took without this one's knowledge keeps an entry here until it is removed,
    // so a child may have several), so that a child's place is found by a binary search rather
    // than by reading the list from its front.
    Array<u64> ranks;
    std::unordered_multimap<const Object*, u64> rankOf;
    // What a script's parenting took for this group and for its links.
    GameBudgetShare groupShare;
    GameBudgetShare childShare;
};

} // namespace Corvane::EngineCore
