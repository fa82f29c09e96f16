#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/LowLevel/Core/StringManager.h"

#include "EngineCore/HighLevel/XML/XMLAttr.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace Corvane::EngineCore {

namespace {
// What one name of the index holds: the map's node (the name's view, the attribute, the link and
// the cached hash, with the allocator's header) and its bucket.
constexpr u64 kAttributeNameEntryBytes = 64;
constexpr const char* kAttributeNamesWhat = "XML attribute index";

std::string_view NameView(const String& name)
{
    return std::string_view(name.GetBuffer() != nullptr ? name.GetBuffer() : "", name.GetCharacterCount());
}
} // namespace

// Each name's first attribute. The keys view the attributes' own name texts: an attribute is
// forgotten here before its name changes or it goes.
struct XMLNode::AttributeNames {
    std::unordered_map<std::string_view, XMLAttr*> first;
    // Some name belongs to more than one attribute: when the first of them goes or is renamed,
    // which one is first now is not known here, and the index is dropped.
    bool repeated = false;
    GameBudgetShare share;
};

XMLNode::~XMLNode()
{
    Clear();
}

XMLNode* XMLNode::Create(const char* name, const char* value)
{
    XMLNode* node = CORVANE_NEW(XMLNode, MemoryCategory::XML);
    if (node != nullptr) {
        node->name.Assign(name);
        node->value.Assign(value);
        node->Recount();
    }
    return node;
}

void XMLNode::Destroy(XMLNode* node)
{
    Memory::Free(node, true);
}

void XMLNode::Clear()
{
    DestroyAttributes();
    DestroyChildren();
    Recount();
}

void XMLNode::DestroyAttributes()
{
    DropAttributeNames();
    for (XMLAttr* attribute : attributes)
        XMLAttr::Destroy(attribute);
    attributes.RemoveAll(true, false);
    indexedAttributes = 0;
    attributeIndexBase = 0;
}

// Walks the subtree without recursion, so that no depth of tree can exhaust the stack: each
// node is detached from its parent's array on the way down, and its parent pointer leads back.
void XMLNode::DestroyChildren()
{
    XMLNode* node = this;
    for (;;) {
        u32 count = node->children.GetCount();
        if (count > 0) {
            XMLNode* last = node->children[count - 1];
            node->children.RemoveAt(count - 1);
            last->parent = node;
            node = last;
            continue;
        }
        if (node == this)
            break;
        XMLNode* up = node->parent;
        Destroy(node);
        node = up;
    }
    children.RemoveAll(true, false);
    indexedChildren = 0;
}

bool XMLNode::HasContent(const char* text, u32 size)
{
    for (u32 i = 0; i < size; ++i) {
        char c = text[i];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            return true;
    }
    return false;
}

bool XMLNode::NameEquals(const String& name, const char* other)
{
    return NameEquals(name, other, other != nullptr ? u32(std::strlen(other)) : 0);
}

bool XMLNode::NameEquals(const String& name, const char* other, u32 otherSize)
{
    if (name.IsEmpty())
        return other == nullptr || otherSize == 0;
    if (other == nullptr)
        return false;
    u32 size = name.GetCharacterCount();
    return otherSize == size && std::memcmp(name.GetBuffer(), other, size) == 0;
}

namespace {

// A name's length, measured once for a search that compares it with many names.
u32 NameSize(const char* name)
{
    return name != nullptr ? u32(std::strlen(name)) : 0;
}

} // namespace

XMLNode* XMLNode::GetChildAt(u32 index) const
{
    return index < children.GetCount() ? children[index] : nullptr;
}

XMLAttr* XMLNode::GetAttributeAt(u32 index) const
{
    return index < attributes.GetCount() ? attributes[index] : nullptr;
}

XMLNode* XMLNode::FindChild(const char* childName) const
{
    const u32 size = NameSize(childName);
    for (XMLNode* child : children)
        if (NameEquals(child->name, childName, size))
            return child;
    return nullptr;
}

XMLNode* XMLNode::GetFirstChild(const char* childName) const
{
    if (childName != nullptr && childName[0] != '\0')
        return FindChild(childName);
    return GetChildAt(0);
}

XMLNode* XMLNode::GetNextSibling(const char* siblingName) const
{
    if (parent == nullptr)
        return nullptr;
    u32 index = parent->IndexOfChild(this);
    u32 start = index == kInvalidIndex ? 1 : index + 1;
    bool anyName = siblingName == nullptr || siblingName[0] == '\0';
    const u32 size = NameSize(siblingName);
    for (u32 i = start; i < parent->children.GetCount(); ++i) {
        XMLNode* sibling = parent->children[i];
        if (anyName || NameEquals(sibling->name, siblingName, size))
            return sibling;
    }
    return nullptr;
}

XMLAttr* XMLNode::GetAttribute(const char* attributeName) const
{
    const u32 size = NameSize(attributeName);
    if (attributes.GetCount() >= kIndexedAttributesFrom && (attributeNames != nullptr || BuildAttributeNames())) {
        const auto found = attributeNames->first.find(std::string_view(size != 0 ? attributeName : "", size));
        return found != attributeNames->first.end() ? found->second : nullptr;
    }
    // Without the index (few attributes, or the budget had no room for it) the list is read.
    for (XMLAttr* attribute : attributes)
        if (NameEquals(attribute->name, attributeName, size))
            return attribute;
    return nullptr;
}

const char* XMLNode::GetAttributeValue(const char* attributeName) const
{
    if (attributeName == nullptr)
        return value.GetBuffer();
    XMLAttr* attribute = GetAttribute(attributeName);
    return attribute != nullptr ? attribute->value.GetBuffer() : nullptr;
}

XMLAttr* XMLNode::AppendAttribute(XMLAttr* attribute)
{
    if (attribute == nullptr || !attributes.MakeRoomForOne() || attributes.Add(attribute) == kInvalidIndex)
        return nullptr;
    attribute->owner = this;
    attribute->indexInOwner = attributes.GetCount() - 1 + attributeIndexBase;
    NoteAttributeName(attribute);
    return attribute;
}

// As IndexOfChild: the kept place answers at once, a list numbered again from the first moved
// place otherwise; the owner tells at once an attribute of another node.
u32 XMLNode::IndexOfAttribute(const XMLAttr* attribute) const
{
    if (attribute == nullptr || attribute->owner != this)
        return kInvalidIndex;
    const u32 count = attributes.GetCount();
    auto place = [&] { return attribute->indexInOwner - attributeIndexBase; };
    auto kept = [&] { return place() < count && attributes[place()] == attribute; };
    if (kept())
        return place();
    if (indexedAttributes < count) {
        ReindexAttributes(indexedAttributes);
        if (kept())
            return place();
    }
    for (u32 i = 0; i < count; ++i)
        if (attributes[i] == attribute) {
            ReindexAttributes(0);
            return i;
        }
    return kInvalidIndex;
}

void XMLNode::ReindexAttributes(u32 from) const
{
    const u32 count = attributes.GetCount();
    for (u32 i = from; i < count; ++i)
        attributes[i]->indexInOwner = i + attributeIndexBase;
    indexedAttributes = count;
}

bool XMLNode::BuildAttributeNames() const
{
    auto* names = CORVANE_NEW(AttributeNames, MemoryCategory::XML);
    if (names == nullptr)
        return false;
    // Refused past the game budget (its line says so): the lookups then read the list.
    if (!names->share.Take(u64(attributes.GetCount()) * kAttributeNameEntryBytes + sizeof(AttributeNames),
                           kAttributeNamesWhat)) {
        Memory::Free(names, true);
        return false;
    }
    names->first.reserve(attributes.GetCount());
    for (XMLAttr* attribute : attributes)
        if (!names->first.try_emplace(NameView(attribute->name), attribute).second)
            names->repeated = true;
    names->share.ShrinkTo(u64(names->first.size()) * kAttributeNameEntryBytes + sizeof(AttributeNames));
    attributeNames = names;
    return true;
}

void XMLNode::DropAttributeNames() const
{
    if (attributeNames != nullptr)
        Memory::Free(attributeNames, true);
    attributeNames = nullptr;
}

void XMLNode::ForgetAttributeName(XMLAttr* attribute)
{
    if (attributeNames == nullptr)
        return;
    const auto found = attributeNames->first.find(NameView(attribute->name));
    if (found == attributeNames->first.end() || found->second != attribute)
        return;
    if (attributeNames->repeated) {
        DropAttributeNames();
        return;
    }
    attributeNames->first.erase(found);
    attributeNames->share.ShrinkTo(attributeNames->share.GetBytes() - kAttributeNameEntryBytes);
}

void XMLNode::NoteAttributeName(XMLAttr* attribute)
{
    if (attributeNames == nullptr)
        return;
    auto& first = attributeNames->first;
    const auto found = first.find(NameView(attribute->name));
    if (found == first.end()) {
        if (!attributeNames->share.Take(kAttributeNameEntryBytes, kAttributeNamesWhat)) {
            DropAttributeNames();
            return;
        }
        first.emplace(NameView(attribute->name), attribute);
        return;
    }
    attributeNames->repeated = true;
    if (found->second == attribute || IndexOfAttribute(found->second) < IndexOfAttribute(attribute))
        return;
    // The key views the name of the attribute it named: it goes with it.
    first.erase(found);
    first.emplace(NameView(attribute->name), attribute);
}

XMLAttr* XMLNode::AddAttribute(const char* attributeName, const char* attributeValue)
{
    XMLAttr* attribute = XMLAttr::Create(attributeName, attributeValue);
    if (attribute != nullptr && AppendAttribute(attribute) == nullptr) {
        XMLAttr::Destroy(attribute);
        return nullptr;
    }
    return attribute;
}

bool XMLNode::RemoveAttribute(XMLAttr* attribute)
{
    const u32 index = IndexOfAttribute(attribute);
    return index != kInvalidIndex && RemoveAttributeAt(index);
}

bool XMLNode::RemoveAttributeAt(u32 index)
{
    if (index >= attributes.GetCount())
        return false;
    XMLAttr* attribute = attributes[index];
    ForgetAttributeName(attribute);
    attributes.RemoveAt(index);
    AttributeRemovedAt(index);
    XMLAttr::Destroy(attribute);
    return true;
}

// A node is in exactly one parent's children while its parent pointer names that parent: the
// place it keeps of itself answers at once. A place that changes hands is numbered again from
// where the last change was, once for all later changes; a search remains only for a list some
// caller filled or rearranged by hand, which is then numbered whole.
u32 XMLNode::IndexOfChild(const XMLNode* child) const
{
    if (child == nullptr || child->parent != this)
        return kInvalidIndex;
    const u32 count = children.GetCount();
    auto place = [&] { return child->indexInParent - indexBase; };
    auto kept = [&] { return place() < count && children[place()] == child; };
    if (kept())
        return place();
    if (indexedChildren < count) {
        ReindexChildren(indexedChildren);
        if (kept())
            return place();
    }
    for (u32 i = 0; i < count; ++i)
        if (children[i] == child) {
            ReindexChildren(0);
            return i;
        }
    return kInvalidIndex;
}

void XMLNode::ReindexChildren(u32 from) const
{
    const u32 count = children.GetCount();
    for (u32 i = from; i < count; ++i)
        children[i]->indexInParent = i + indexBase;
    indexedChildren = count;
}

bool XMLNode::IsSelfOrAncestor(const XMLNode* node) const
{
    for (const XMLNode* walk = this; walk != nullptr; walk = walk->parent)
        if (walk == node)
            return true;
    return false;
}

// Attaches child before (offset 0) or after (offset 1) existing, or at the end when existing is
// not a child. A child of another node is detached from it first; adopting this node or one of
// its ancestors would make a cycle and is refused.
XMLNode* XMLNode::Adopt(XMLNode* child, const XMLNode* existing, u32 offset)
{
    if (child == nullptr || !value.IsEmpty())
        return nullptr;
    // Only a node with children can be a proper ancestor: fresh nodes skip the walk up.
    if (child == this || (!child->children.IsEmpty() && IsSelfOrAncestor(child)))
        return nullptr;
    if (!children.MakeRoomForOne())
        return nullptr;
    if (XMLNode* oldParent = child->parent) {
        u32 oldIndex = oldParent->IndexOfChild(child);
        if (oldIndex != kInvalidIndex) {
            oldParent->children.RemoveAt(oldIndex);
            oldParent->ChildRemovedAt(oldIndex);
        }
        child->parent = nullptr;
    }
    u32 index = IndexOfChild(existing);
    index = index == kInvalidIndex ? children.GetCount() : index + offset;
    if (!children.InsertAt(index, child))
        return nullptr;
    child->parent = this;
    // The new child's place is known; only the children after it moved.
    child->indexInParent = index + indexBase;
    ChildrenMovedFrom(index + 1);
    if (indexedChildren == index)
        indexedChildren = index + 1;
    return child;
}

XMLNode* XMLNode::AppendChild(XMLNode* child)
{
    return Adopt(child, nullptr, 0);
}

XMLNode* XMLNode::AppendChild(const char* childName, const char* childValue)
{
    if (!value.IsEmpty())
        return nullptr;
    XMLNode* child = Create(childName, childValue);
    if (child != nullptr && Adopt(child, nullptr, 0) == nullptr) {
        Destroy(child);
        return nullptr;
    }
    return child;
}

XMLNode* XMLNode::InsertChildBefore(XMLNode* existing, XMLNode* child)
{
    return Adopt(child, existing, 0);
}

XMLNode* XMLNode::InsertChildAfter(XMLNode* existing, XMLNode* child)
{
    return Adopt(child, existing, 1);
}

XMLNode* XMLNode::AdoptCopy(const XMLNode* source, const XMLNode* existing, u32 offset)
{
    if (source == nullptr || !value.IsEmpty())
        return nullptr;
    XMLNode* copy = Create(nullptr, nullptr);
    if (copy == nullptr)
        return nullptr;
    copy->DeepCopy(*source);
    if (Adopt(copy, existing, offset) == nullptr) {
        Destroy(copy);
        return nullptr;
    }
    return copy;
}

XMLNode* XMLNode::AppendChildElementCopy(const XMLNode* source)
{
    return AdoptCopy(source, nullptr, 0);
}

XMLNode* XMLNode::InsertChildElementCopyBefore(const XMLNode* existing, const XMLNode* source)
{
    return AdoptCopy(source, existing, 0);
}

XMLNode* XMLNode::InsertChildElementCopyAfter(const XMLNode* existing, const XMLNode* source)
{
    return AdoptCopy(source, existing, 1);
}

bool XMLNode::RemoveChild(XMLNode* child)
{
    u32 index = IndexOfChild(child);
    if (index == kInvalidIndex)
        return false;
    return RemoveChildAt(index);
}

bool XMLNode::RemoveChildAt(u32 index)
{
    if (index < children.GetCount()) {
        XMLNode* child = children[index];
        children.RemoveAt(index);
        ChildRemovedAt(index);
        child->parent = nullptr;
        Destroy(child);
    }
    return true;
}

// The copies are made before this node is cleared: source may be this node or lie inside it.
// The parent pointer is not content: it stays as it is, so the tree stays consistent.
void XMLNode::CopyFrom(const XMLNode& source)
{
    Array<XMLAttr*, MemoryCategory::XML> copies;
    if (!source.attributes.IsEmpty())
        copies.Grow(source.attributes.GetCount());
    for (const XMLAttr* attribute : source.attributes) {
        XMLAttr* copy = XMLAttr::Create(nullptr, nullptr);
        if (copy == nullptr)
            continue;
        copy->name = attribute->name;
        copy->value = attribute->value;
        copy->Recount();
        if (copies.Add(copy) == kInvalidIndex)
            XMLAttr::Destroy(copy);
    }
    String newName(source.name);
    String newValue;
    if (HasContent(source.value.GetBuffer(), source.value.GetCharacterCount()))
        newValue = source.value;
    u16 newType = source.type;

    Clear();
    name = std::move(newName);
    value = std::move(newValue);
    type = newType;
    attributes = std::move(copies);
    for (XMLAttr* attribute : attributes)
        attribute->owner = this;
    ReindexAttributes(0);
    Recount();
}

// Counted as the blocks are, not as the sizes asked: a record of the size alone and texts of
// their lengths left a quarter of what the nodes held outside the budget.
u64 XMLNode::HeldBytesFor(u32 nameLength, u32 valueLength)
{
    constexpr u64 kHeapWord = sizeof(size_t);
    constexpr u64 kRecord = (sizeof(XMLNode) + kHeapWord + 15) & ~u64(15);
    const auto text = [](u32 length) -> u64 {
        return length != 0 ? StringManager::GetHeldBytes(length < 0xFFFFFFFFu ? length + 1 : length) : 0;
    };
    return kRecord + text(nameLength) + text(valueLength) + 2 * sizeof(XMLNode*);
}

u64 XMLNode::GetOwnBudgetBytes() const
{
    return HeldBytesFor(name.GetLength(), value.GetLength());
}

// An explicit stack: a subtree may be as deep as its builder made it.
void XMLNode::RecountSubtree()
{
    Array<XMLNode*, MemoryCategory::XML> pending;
    pending.Add(this);
    while (!pending.IsEmpty()) {
        XMLNode* node = pending[pending.GetCount() - 1];
        pending.RemoveAt(pending.GetCount() - 1);
        node->Recount();
        for (XMLAttr* attribute : node->attributes)
            attribute->Recount();
        for (XMLNode* child : node->children)
            if (pending.MakeRoomForOne())
                pending.Add(child);
    }
}

u64 XMLNode::GetSubtreeBudgetBytes() const
{
    u64 bytes = 0;
    Array<const XMLNode*, MemoryCategory::XML> pending;
    pending.Add(this);
    while (!pending.IsEmpty()) {
        const XMLNode* node = pending[pending.GetCount() - 1];
        pending.RemoveAt(pending.GetCount() - 1);
        bytes += node->GetOwnBudgetBytes();
        for (const XMLAttr* attribute : node->attributes)
            bytes += attribute->GetBudgetBytes();
        for (const XMLNode* child : node->children)
            if (pending.MakeRoomForOne())
                pending.Add(child);
    }
    return bytes;
}

void XMLNode::DeepCopy(const XMLNode& source)
{
    // A game's scripts make the trees and may copy them in a loop: the line shares its log budget.
    if (!DeepCopyAt(source, 0) && LogBudget::Game().Admit(64))
        Log::WarningF(LogCategory::None, "XML tree deeper than %u levels, copied only down to there",
                      kMaxWalkDepth);
}

// False when some part of source lay below the deepest level copied.
bool XMLNode::DeepCopyAt(const XMLNode& source, u32 level)
{
    bool whole = true;
    Array<XMLNode*, MemoryCategory::XML> copies;
    // A node with a value takes no children: their copies would only be discarded.
    if (!HasContent(source.value.GetBuffer(), source.value.GetCharacterCount()) && !source.children.IsEmpty()) {
        copies.Grow(source.children.GetCount());
        for (const XMLNode* child : source.children) {
            if (level >= kMaxWalkDepth) {
                whole = false;
                break;
            }
            XMLNode* copy = Create(nullptr, nullptr);
            if (copy == nullptr)
                continue;
            whole = copy->DeepCopyAt(*child, level + 1) && whole;
            if (copies.Add(copy) == kInvalidIndex)
                Destroy(copy);
        }
    }
    CopyFrom(source);
    children = std::move(copies);
    for (XMLNode* child : children)
        child->parent = this;
    ReindexChildren(0);
    return whole;
}

} // namespace Corvane::EngineCore
