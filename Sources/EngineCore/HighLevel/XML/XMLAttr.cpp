#include "EngineCore/HighLevel/XML/XMLAttr.h"

#include "EngineCore/HighLevel/XML/XMLEntityTable.h"
#include "EngineCore/HighLevel/XML/XMLNode.h"
#include "EngineCore/HighLevel/XML/XMLTextBuilder.h"
#include "EngineCore/HighLevel/XML/XMLWriteInfo.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

XMLAttr* XMLAttr::Create(const char* name, const char* value)
{
    XMLAttr* attribute = CORVANE_NEW(XMLAttr, MemoryCategory::XML);
    if (attribute != nullptr) {
        attribute->name.Assign(name);
        attribute->value.Assign(value);
        attribute->Recount();
    }
    return attribute;
}

bool XMLAttr::Replace(String& text, const String& with)
{
    const u64 others = GetBudgetBytes() - text.GetLength();
    if (!budgetShare.Resize(others + with.GetLength(), "XML value"))
        return false;
    text = with;
    // The copy may hold a different length than asked (an allocation that failed leaves it empty).
    Recount();
    return true;
}

// The owner's index of names follows the rename: it forgets the old name and learns the new one.
bool XMLAttr::SetName(const String& text)
{
    if (owner != nullptr)
        owner->ForgetAttributeName(this);
    const bool renamed = Replace(name, text);
    if (owner != nullptr)
        owner->NoteAttributeName(this);
    return renamed;
}

void XMLAttr::Destroy(XMLAttr* attribute)
{
    Memory::Free(attribute, true);
}

void XMLAttr::WriteTo(XMLTextBuilder& builder, const XMLWriteInfo& info) const
{
    if (name.IsEmpty() && value.IsEmpty())
        return;
    builder.Append(name);
    if (value.IsEmpty()) {
        // An empty value is always written with double quotation marks.
        builder.Append("=\"\" ");
        return;
    }
    builder.Append('=');
    builder.Append(static_cast<char>(info.quote));
    if (info.encodeEntities && info.entityTable != nullptr)
        info.entityTable->EncodeInto(builder, value.GetBuffer(), value.GetCharacterCount());
    else
        builder.Append(value);
    builder.Append(static_cast<char>(info.quote));
    builder.Append(' ');
}

String XMLAttr::ToString(const XMLWriteInfo& info) const
{
    XMLTextBuilder builder;
    WriteTo(builder, info);
    String text;
    builder.CopyTo(text);
    return text;
}

} // namespace Corvane::EngineCore
