#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/MemoryCategory.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class XMLAttr;
class XMLTextBuilder;
struct XMLWriteInfo;

// A node of an XML tree. A node owns its attributes and children; a node whose value is not
// empty accepts no new child. The parent pointer is set exactly while the node is in a parent's
// children.
class XMLNode {
public:
    static constexpr u16 kElement = 1;
    static constexpr u16 kProcessingInstruction = 2;
    static constexpr u16 kComment = 3;
    static constexpr u16 kCDATA = 4;
    static constexpr u16 kDOCTYPE = 5;
    static constexpr u16 kDocument = 6;

    XMLNode() = default;
    ~XMLNode();
    XMLNode(const XMLNode&) = delete;
    XMLNode& operator=(const XMLNode&) = delete;

    // New element node from XML memory, or null when memory is exhausted. Null texts are empty.
    static XMLNode* Create(const char* name, const char* value);
    // Destroys a node made by Create and its whole subtree.
    static void Destroy(XMLNode* node);

    // Removes and destroys all attributes and children.
    void Clear();

    XMLNode* GetParent() const { return parent; }
    u32 GetChildCount() const { return children.GetCount(); }
    u32 GetAttributeCount() const { return attributes.GetCount(); }
    XMLNode* GetChildAt(u32 index) const;
    XMLAttr* GetAttributeAt(u32 index) const;
    XMLNode* FindChild(const char* name) const;
    XMLNode* GetFirstChild(const char* name) const;
    XMLNode* GetNextSibling(const char* name) const;
    XMLAttr* GetAttribute(const char* name) const;
    // The attribute's value text (null when absent); with a null name this node's own value.
    const char* GetAttributeValue(const char* name) const;

    // attribute's place in this node's attributes; kInvalidIndex when it is not one of them.
    u32 IndexOfAttribute(const XMLAttr* attribute) const;
    XMLAttr* AppendAttribute(XMLAttr* attribute);
    XMLAttr* AddAttribute(const char* name, const char* value);
    bool RemoveAttribute(XMLAttr* attribute);
    bool RemoveAttributeAt(u32 index);

    // The adopting operations return null when nothing was attached; the caller then still owns
    // a node it passed in. A node attached elsewhere is moved.
    XMLNode* AppendChild(XMLNode* child);
    XMLNode* AppendChild(const char* name, const char* value);
    XMLNode* InsertChildBefore(XMLNode* existing, XMLNode* child);
    XMLNode* InsertChildAfter(XMLNode* existing, XMLNode* child);
    XMLNode* AppendChildElementCopy(const XMLNode* source);
    XMLNode* InsertChildElementCopyBefore(const XMLNode* existing, const XMLNode* source);
    XMLNode* InsertChildElementCopyAfter(const XMLNode* existing, const XMLNode* source);
    bool RemoveChild(XMLNode* child);
    bool RemoveChildAt(u32 index);

    // This node's name, type, value and attributes from source; its children are removed.
    void CopyFrom(const XMLNode& source);
    // CopyFrom, then copies of all of source's children, recursively.
    void DeepCopy(const XMLNode& source);

    // Deepest subtree the writers and copies walk; they stop with a logged failure below it so
    // that a tree built deeper than that cannot exhaust the stack (parsed trees are shallower).
    static constexpr u32 kMaxWalkDepth = 4096;
    // Most tabs a written line starts with: deeper lines are indented as this deep. A chain of a
    // few thousand levels would otherwise put thousands of tabs on each of its lines, a text that
    // grows with the square of the tree; whitespace between elements means nothing to a reader.
    static constexpr u32 kMaxIndentTabs = 32;
    static u32 IndentTabs(u32 depth) { return depth < kMaxIndentTabs ? depth : kMaxIndentTabs; }

    String ToString(const XMLWriteInfo& info) const;
    // The same text; false (out empty) when it could not be made whole: no memory, too deep,
    // or past the game budget (unless counted is false: the engine's own saves and comparisons).
    bool WriteText(const XMLWriteInfo& info, String& out, bool counted = true) const;
    String ToJSON(XMLWriteInfo& info) const;

    // Counts this node's record and texts against the game budget again after they changed
    // (attributes count themselves). Whatever the limit: the texts are held already, and callers
    // that create on a game's behalf reserve room first (a GameBudgetShare taken before the work).
    void Recount() { budgetShare.Recount(GetOwnBudgetBytes()); }
    // Moves bytes that a parser has taken from the game budget ahead into this node's share, as
    // the parser builds it (the parser stops where the budget refuses it more).
    void TakeBudgetFrom(GameBudgetShare& taken, u64 bytes) { budgetShare.TakeFrom(taken, bytes); }
    // Recounts every node and attribute of the subtree (after a parse fills it).
    void RecountSubtree();
    // What the subtree's nodes and attributes count against the game budget.
    u64 GetSubtreeBudgetBytes() const;
    // What a node with texts of those lengths holds, as it is charged: its record's heap block,
    // each text's block as the string manager holds it, and two slots of its parent's list of
    // children (the most that the list's growth leaves for each child).
    static u64 HeldBytesFor(u32 nameLength, u32 valueLength);

    // True when the text holds a character other than space, tab, CR and LF.
    static bool HasContent(const char* text, u32 size);
    // Exact comparison; an empty name matches only a null or empty argument.
    static bool NameEquals(const String& name, const char* other);
    // The same with other's length measured once by the caller (ignored when other is null).
    static bool NameEquals(const String& name, const char* other, u32 otherSize);

    String name;
    u16 type = kElement;
    XMLNode* parent = nullptr;
    Array<XMLAttr*, MemoryCategory::XML> attributes;
    Array<XMLNode*, MemoryCategory::XML> children;
    String value;

private:
    friend class XMLAttr;
    struct AttributeNames;
    // From this many attributes on, a lookup by name goes through an index of the names (built
    // at the first lookup, kept up to date by the changes after it) instead of reading the list.
    static constexpr u32 kIndexedAttributesFrom = 8;

    u32 IndexOfChild(const XMLNode* child) const;
    // Sets the place each child from index on keeps of itself in this node's children.
    void ReindexChildren(u32 from) const;
    // After children from index on moved: their kept places are set again only when one is asked.
    void ChildrenMovedFrom(u32 index)
    {
        if (index < indexedChildren)
            indexedChildren = index;
    }
    // After the child at index left the list. The first leaving moves every later one down by
    // one, which the base follows: removing the children first to last renumbers nothing.
    void ChildRemovedAt(u32 index)
    {
        if (index != 0) {
            ChildrenMovedFrom(index);
            return;
        }
        ++indexBase;
        if (indexedChildren != 0)
            --indexedChildren;
    }
    // The attributes keep their places as children do: a base that removals from the front
    // advance, and the places past indexedAttributes numbered again only when one is asked.
    void ReindexAttributes(u32 from) const;
    void AttributeRemovedAt(u32 index)
    {
        if (index != 0) {
            if (index < indexedAttributes)
                indexedAttributes = index;
            return;
        }
        ++attributeIndexBase;
        if (indexedAttributes != 0)
            --indexedAttributes;
    }
    // The index of names: built when asked, told before an attribute leaves or is renamed and
    // after one arrives or was renamed, dropped (built again when asked) where it cannot follow.
    bool BuildAttributeNames() const;
    void DropAttributeNames() const;
    void ForgetAttributeName(XMLAttr* attribute);
    void NoteAttributeName(XMLAttr* attribute);
    bool IsSelfOrAncestor(const XMLNode* node) const;
    XMLNode* Adopt(XMLNode* child, const XMLNode* existing, u32 offset);
    XMLNode* AdoptCopy(const XMLNode* source, const XMLNode* existing, u32 offset);
    void DestroyAttributes();
    void DestroyChildren();
    bool DeepCopyAt(const XMLNode& source, u32 level);
    void WriteXML(XMLTextBuilder& builder, const XMLWriteInfo& info, u32 depth, u32 level) const;
    void WriteJSON(XMLTextBuilder& builder, const XMLWriteInfo& info, u32 depth, bool inArray, u32 level) const;
    void WriteJSONMembers(XMLTextBuilder& builder, const XMLWriteInfo& info, u32 depth, u32 level) const;
    void WriteJSONChildren(XMLTextBuilder& builder, const XMLWriteInfo& info, u32 depth, u32 level) const;
    static bool IsTooDeep(XMLTextBuilder& builder, u32 level);
    u64 GetOwnBudgetBytes() const;

    GameBudgetShare budgetShare;
    // Where this node stands in its parent's children, so that sibling steps and removals need
    // not search the parent's list; checked before it is trusted.
    u32 indexInParent = 0;
    // The children before this place hold their place; those after it may not, since an insert
    // or removal moved them. They are numbered again when one of them is asked for its place,
    // not on each change: inserts at the front would otherwise renumber the whole list each time.
    mutable u32 indexedChildren = 0;
    // What a child's kept place counts from: its place is indexInParent - indexBase (wrapping).
    u32 indexBase = 0;
    mutable u32 indexedAttributes = 0;
    u32 attributeIndexBase = 0;
    // Null until a lookup by name among many attributes; charged to the game budget.
    mutable AttributeNames* attributeNames = nullptr;
};

} // namespace Corvane::EngineCore
