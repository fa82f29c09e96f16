#pragma once

#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

struct XMLWriteInfo;
class XMLNode;
class XMLTextBuilder;

// An attribute of an element or processing instruction: a name and a value. Its record is kept
// apart in size from the 40-byte blocks of the XML arrays (4 pointers and a header), so that a
// failure of one kind of allocation can be told from the other.
class alignas(16) XMLAttr {
public:
    // New attribute from XML memory, or null when memory is exhausted. Null texts are empty.
    static XMLAttr* Create(const char* name, const char* value);
    static void Destroy(XMLAttr* attribute);

    // Name, equals sign and quoted value, followed by one space; nothing when both are empty.
    String ToString(const XMLWriteInfo& info) const;
    void WriteTo(XMLTextBuilder& builder, const XMLWriteInfo& info) const;

    // Replaces the name or the value when the growth fits in the game budget; false, the text
    // unchanged, otherwise.
    bool SetName(const String& text);
    bool SetValue(const String& text) { return Replace(value, text); }
    // Counts the record and texts again after a parse or a copy filled them, whatever the limit:
    // the bytes are held already, and the creating call reserved room for them first.
    void Recount() { budgetShare.Recount(GetBudgetBytes()); }
    // Moves bytes that a parser has taken from the game budget ahead into this attribute's share, as
    // the parser builds it (the parser stops where the budget refuses it more).
    void TakeBudgetFrom(GameBudgetShare& taken, u64 bytes) { budgetShare.TakeFrom(taken, bytes); }
    u64 GetBudgetBytes() const { return sizeof(XMLAttr) + name.GetLength() + value.GetLength(); }

    String name;
    String value;

private:
    friend class XMLNode;
    bool Replace(String& text, const String& with);

    // The node whose attributes hold this one (set as it is added), and its place there as that
    // node counts it: see XMLNode::IndexOfAttribute.
    XMLNode* owner = nullptr;
    u32 indexInOwner = 0;

    // What the attribute holds, against the game budget; given back when it is destroyed.
    GameBudgetShare budgetShare;
};

} // namespace Corvane::EngineCore
