#include "EngineCore/HighLevel/AI/API/AIScriptAPI_XML.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPIBuildFullResourceName.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/AI/API/ScriptValueRules.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/XML/XMLAttr.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/HighLevel/XML/XMLWriteInfo.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/XMLTemplate.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

namespace XMLPackageDetail {

CORVANE_SCRIPT_PACKAGE_TABLES(xml, CORVANE_SCRIPT_PACKAGE_XML)

constexpr u32 kTemplateResourceType = 6;
constexpr u32 kParseLogCategory = 102;

void* Resolve(const ScriptFrame& frame, u32 position, u32 kind)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    return runtime != nullptr ? ScriptHandles::ResolvePointer(frame, position, *runtime, kind) : nullptr;
}

XMLObject* Document(const ScriptFrame& frame, u32 position)
{
    return static_cast<XMLObject*>(Resolve(frame, position, AIRuntime::kHandleXMLObject));
}

XMLNode* Element(const ScriptFrame& frame, u32 position)
{
    return static_cast<XMLNode*>(Resolve(frame, position, AIRuntime::kHandleXMLElement));
}

XMLAttr* Attribute(const ScriptFrame& frame, u32 position)
{
    return static_cast<XMLAttr*>(Resolve(frame, position, AIRuntime::kHandleXMLAttribute));
}

int PushNew(ScriptFrame& frame, u32 kind, void* target)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    if (runtime == nullptr || target == nullptr)
        frame.PushNil();
    else
        ScriptHandles::PushNew(frame, *runtime, kind, target);
    return 1;
}

int PushElement(ScriptFrame& frame, XMLNode* node) { return PushNew(frame, AIRuntime::kHandleXMLElement, node); }

int PushText(ScriptFrame& frame, const String& text)
{
    frame.PushString(text.GetBuffer(), text.GetCharacterCount());
    return 1;
}

// A text argument as a C text: null when the value carries none.
const char* ReadName(const ScriptFrame& frame, u32 position)
{
    u32 length;
    return frame.ReadString(position, length);
}

u32 TextLength(const ScriptFrame& frame, u32 position)
{
    u32 length = 0;
    frame.ReadString(position, length);
    return length;
}

// Room in the game budget for a new node or attribute with the texts of the arguments at the
// given positions (0: none), taken before it is made; a refusal is logged. The node counts itself
// once made, and the room is given back when the caller's reservation goes.
bool ReserveNew(GameBudgetShare& room, const ScriptFrame& frame, u64 record, u32 namePosition, u32 valuePosition)
{
    const u64 name = namePosition != 0 ? TextLength(frame, namePosition) : 0;
    const u64 value = valuePosition != 0 ? TextLength(frame, valuePosition) : 0;
    return room.Take(record + name + value, "XML value");
}

// Room for a new element as it will be held and charged (XMLNode::HeldBytesFor).
bool ReserveNewElement(GameBudgetShare& room, const ScriptFrame& frame, u32 namePosition, u32 valuePosition)
{
    return room.Take(XMLNode::HeldBytesFor(TextLength(frame, namePosition), TextLength(frame, valuePosition)),
                     "XML value");
}

// An element's text replaced by the argument's, its growth reserved first; false (the text
// unchanged) when it does not fit.
bool ReplaceText(const ScriptFrame& frame, XMLNode& element, String& text)
{
    const u32 length = TextLength(frame, 2);
    GameBudgetShare room;
    if (length > text.GetCharacterCount() && !room.Take(length - text.GetCharacterCount(), "XML value"))
        return false;
    text = frame.ReadText(2);
    element.Recount();
    return true;
}

// Handles to a subtree or an attribute are cleared before it is freed.
void ForgetSubtree(const XMLNode& node)
{
    ScriptValueRules::ForgetHandlesInside(ScriptHandles::GetCurrentRuntime(), node, true);
}

void ForgetDocumentNodes(XMLObject& document)
{
    ScriptValueRules::ForgetHandlesInside(ScriptHandles::GetCurrentRuntime(), document.GetDocument(), false);
}

// A document is never left without nodes.
void EnsureNotEmpty(XMLObject& document)
{
    if (document.GetDocument().GetChildCount() == 0)
        document.GetDocument().AppendChild("xml", nullptr);
}

// The element, or for a document handle its document node.
const XMLNode* Printable(const ScriptFrame& frame)
{
    if (const XMLNode* element = Element(frame, 1))
        return element;
    XMLObject* document = Document(frame, 1);
    return document != nullptr ? &document->GetDocument() : nullptr;
}

String Trimmed(String text)
{
    text.TrimLeft("\r\n ");
    text.TrimRight("\r\n ");
    return text;
}

// The insertion rule: index 0 before the first child, any other index after the child there,
// past the end appended.
XMLNode* InsertByIndex(XMLNode& parent, u32 index, XMLNode* node)
{
    XMLNode* at = parent.GetChildAt(index);
    if (at == nullptr)
        return parent.AppendChild(node);
    return index == 0 ? parent.InsertChildBefore(at, node) : parent.InsertChildAfter(at, node);
}

XMLNode* InsertCopyByIndex(XMLNode& parent, u32 index, const XMLNode* source)
{
    XMLNode* at = parent.GetChildAt(index);
    if (at == nullptr)
        return parent.AppendChildElementCopy(source);
    return index == 0 ? parent.InsertChildElementCopyBefore(at, source) : parent.InsertChildElementCopyAfter(at, source);
}

} // namespace XMLPackageDetail

using namespace XMLPackageDetail;

AIScriptAPI_XML::AIScriptAPI_XML() : ScriptTablePackage("xml", xmlRows) {}

AIScriptAPI_XML& AIScriptAPI_XML::GetInstance()
{
    static AIScriptAPI_XML package;
    return package;
}

String AIScriptAPI_XML::BuildSendFileName(const XMLObject& document)
{
    String name;
    name.Format("%s/%p.xml", Kernel::kCacheTemporaryFolder, static_cast<const void*>(&document));
    return name;
}

String AIScriptAPI_XML::BuildReceiveFileName(const XMLObject& document)
{
    String name;
    name.Format("%s/%p-in.xml", Kernel::kCacheTemporaryFolder, static_cast<const void*>(&document));
    return name;
}

int AIScriptAPI_XML::GetRootElement(ScriptFrame& frame)
{
    XMLObject* document = Document(frame, 1);
    return PushElement(frame, document != nullptr ? document->GetDocument().GetRootElement() : nullptr);
}

int AIScriptAPI_XML::GetElementName(ScriptFrame& frame)
{
    const XMLNode* element = Element(frame, 1);
    return PushText(frame, element != nullptr ? element->name : String());
}

int AIScriptAPI_XML::GetElementValue(ScriptFrame& frame)
{
    const XMLNode* element = Element(frame, 1);
    return PushText(frame, element != nullptr ? element->value : String());
}

int AIScriptAPI_XML::GetElementChildCount(ScriptFrame& frame)
{
    const XMLNode* element = Element(frame, 1);
    frame.PushNumber(element != nullptr ? static_cast<f32>(element->GetChildCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_XML::GetElementChildAt(ScriptFrame& frame)
{
    const XMLNode* element = Element(frame, 1);
    return PushElement(frame, element != nullptr ? element->GetChildAt(frame.ReadIndex(2)) : nullptr);
}

int AIScriptAPI_XML::GetElementAttributeCount(ScriptFrame& frame)
{
    const XMLNode* element = Element(frame, 1);
    frame.PushNumber(element != nullptr ? static_cast<f32>(element->GetAttributeCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_XML::GetElementAttributeAt(ScriptFrame& frame)
{
    const XMLNode* element = Element(frame, 1);
    return PushNew(frame, AIRuntime::kHandleXMLAttribute,
                   element != nullptr ? element->GetAttributeAt(frame.ReadIndex(2)) : nullptr);
}

int AIScriptAPI_XML::GetElementAttributeWithName(ScriptFrame& frame)
{
    const XMLNode* element = Element(frame, 1);
    return PushNew(frame, AIRuntime::kHandleXMLAttribute,
                   element != nullptr ? element->GetAttribute(ReadName(frame, 2)) : nullptr);
}

int AIScriptAPI_XML::GetElementParent(ScriptFrame& frame)
{
    const XMLNode* element = Element(frame, 1);
    XMLNode* parent = element != nullptr ? element->GetParent() : nullptr;
    return PushElement(frame, parent != nullptr && parent->type == XMLNode::kElement ? parent : nullptr);
}

int AIScriptAPI_XML::GetElementFirstChild(ScriptFrame& frame)
{
    const XMLNode* element = Element(frame, 1);
    return PushElement(frame, element != nullptr ? element->GetChildAt(0) : nullptr);
}

int AIScriptAPI_XML::GetElementNextSibling(ScriptFrame& frame)
{
    const XMLNode* element = Element(frame, 1);
    return PushElement(frame, element != nullptr ? element->GetNextSibling(nullptr) : nullptr);
}

// No text gives the first child whatever its name; a text, even empty, must match.
int AIScriptAPI_XML::GetElementFirstChildWithName(ScriptFrame& frame)
{
    const XMLNode* element = Element(frame, 1);
    const char* name = ReadName(frame, 2);
    if (element == nullptr)
        return PushElement(frame, nullptr);
    return PushElement(frame, name == nullptr ? element->GetChildAt(0) : element->FindChild(name));
}

int AIScriptAPI_XML::GetElementNextSiblingWithName(ScriptFrame& frame)
{
    const XMLNode* element = Element(frame, 1);
    return PushElement(frame, element != nullptr ? element->GetNextSibling(ReadName(frame, 2)) : nullptr);
}

int AIScriptAPI_XML::GetAttributeName(ScriptFrame& frame)
{
    const XMLAttr* attribute = Attribute(frame, 1);
    return PushText(frame, attribute != nullptr ? attribute->name : String());
}

int AIScriptAPI_XML::GetAttributeValue(ScriptFrame& frame)
{
    const XMLAttr* attribute = Attribute(frame, 1);
    return PushText(frame, attribute != nullptr ? attribute->value : String());
}

int AIScriptAPI_XML::SetElementName(ScriptFrame& frame)
{
    if (XMLNode* element = Element(frame, 1))
        ReplaceText(frame, *element, element->name);
    return 0;
}

int AIScriptAPI_XML::SetElementValue(ScriptFrame& frame)
{
    if (XMLNode* element = Element(frame, 1))
        ReplaceText(frame, *element, element->value);
    return 0;
}

int AIScriptAPI_XML::AppendElementChild(ScriptFrame& frame)
{
    XMLNode* element = Element(frame, 1);
    GameBudgetShare room;
    if (element == nullptr || !ReserveNewElement(room, frame, 2, 3))
        return PushElement(frame, nullptr);
    return PushElement(frame, element->AppendChild(ReadName(frame, 2), ReadName(frame, 3)));
}

int AIScriptAPI_XML::InsertElementChildAt(ScriptFrame& frame)
{
    XMLNode* element = Element(frame, 1);
    GameBudgetShare room;
    if (element == nullptr || !element->value.IsEmpty() || !ReserveNewElement(room, frame, 3, 4))
        return PushElement(frame, nullptr);
    XMLNode* node = XMLNode::Create(ReadName(frame, 3), ReadName(frame, 4));
    if (node == nullptr)
        return PushElement(frame, nullptr);
    XMLNode* placed = InsertByIndex(*element, frame.ReadIndex(2), node);
    if (placed == nullptr)
        XMLNode::Destroy(node);
    return PushElement(frame, placed);
}

int AIScriptAPI_XML::AppendElementChildElement(ScriptFrame& frame)
{
    XMLNode* element = Element(frame, 1);
    const XMLNode* child = Element(frame, 2);
    GameBudgetShare room;
    if (element == nullptr || child == nullptr || !room.Take(child->GetSubtreeBudgetBytes(), "XML value"))
        return PushElement(frame, nullptr);
    return PushElement(frame, element->AppendChildElementCopy(child));
}

int AIScriptAPI_XML::InsertElementChildElementAt(ScriptFrame& frame)
{
    XMLNode* element = Element(frame, 1);
    const XMLNode* child = Element(frame, 3);
    GameBudgetShare room;
    if (element == nullptr || child == nullptr || !room.Take(child->GetSubtreeBudgetBytes(), "XML value"))
        return PushElement(frame, nullptr);
    return PushElement(frame, InsertCopyByIndex(*element, frame.ReadIndex(2), child));
}

int AIScriptAPI_XML::RemoveElementChildAt(ScriptFrame& frame)
{
    XMLNode* element = Element(frame, 1);
    const u32 index = frame.ReadIndex(2);
    XMLNode* child = element != nullptr ? element->GetChildAt(index) : nullptr;
    if (child == nullptr)
        return 0;
    ForgetSubtree(*child);
    element->RemoveChildAt(index);
    return 0;
}

int AIScriptAPI_XML::RemoveElementChild(ScriptFrame& frame)
{
    XMLNode* element = Element(frame, 1);
    XMLNode* child = Element(frame, 2);
    if (element == nullptr || child == nullptr || child->GetParent() != element)
        return 0;
    ForgetSubtree(*child);
    element->RemoveChild(child);
    return 0;
}

int AIScriptAPI_XML::AppendElementAttribute(ScriptFrame& frame)
{
    XMLNode* element = Element(frame, 1);
    GameBudgetShare room;
    return PushNew(frame, AIRuntime::kHandleXMLAttribute,
                   element != nullptr && ReserveNew(room, frame, sizeof(XMLAttr), 2, 3)
                       ? element->AddAttribute(ReadName(frame, 2), ReadName(frame, 3))
                       : nullptr);
}

int AIScriptAPI_XML::RemoveElementAttributeAt(ScriptFrame& frame)
{
    XMLNode* element = Element(frame, 1);
    const u32 index = frame.ReadIndex(2);
    XMLAttr* attribute = element != nullptr ? element->GetAttributeAt(index) : nullptr;
    if (attribute == nullptr)
        return 0;
    if (AIRuntime* runtime = ScriptHandles::GetCurrentRuntime())
        runtime->ForgetHandlesTo(attribute);
    element->RemoveAttributeAt(index);
    return 0;
}

int AIScriptAPI_XML::RemoveElementAttribute(ScriptFrame& frame)
{
    XMLNode* element = Element(frame, 1);
    XMLAttr* attribute = Attribute(frame, 2);
    // The attribute's kept place answers without reading the list.
    const u32 index = element != nullptr ? element->IndexOfAttribute(attribute) : kInvalidIndex;
    if (index == kInvalidIndex)
        return 0;
    if (AIRuntime* runtime = ScriptHandles::GetCurrentRuntime())
        runtime->ForgetHandlesTo(attribute);
    element->RemoveAttributeAt(index);
    return 0;
}

int AIScriptAPI_XML::SetAttributeName(ScriptFrame& frame)
{
    if (XMLAttr* attribute = Attribute(frame, 1))
        attribute->SetName(frame.ReadText(2));
    return 0;
}

int AIScriptAPI_XML::SetAttributeValue(ScriptFrame& frame)
{
    if (XMLAttr* attribute = Attribute(frame, 1))
        attribute->SetValue(frame.ReadText(2));
    return 0;
}

int AIScriptAPI_XML::Empty(ScriptFrame& frame)
{
    XMLObject* document = Document(frame, 1);
    if (document == nullptr)
        return 0;
    ForgetDocumentNodes(*document);
    document->Empty();
    EnsureNotEmpty(*document);
    return 0;
}

int AIScriptAPI_XML::ToString(ScriptFrame& frame)
{
    const XMLNode* node = Printable(frame);
    // A quit past its grace ends a long write, which gives ""; the script ends as it returns.
    XMLWriteInfo info = XMLWriteInfo::GetDefault();
    info.shouldStop = &ScriptInterrupt::Due;
    return PushText(frame, node != nullptr ? Trimmed(node->ToString(info)) : String());
}

int AIScriptAPI_XML::ToJSONString(ScriptFrame& frame)
{
    const XMLNode* node = Printable(frame);
    if (node == nullptr)
        return PushText(frame, String());
    XMLWriteInfo info = XMLWriteInfo::GetDefault();
    info.shouldStop = &ScriptInterrupt::Due;
    return PushText(frame, Trimmed(node->ToJSON(info)));
}

int AIScriptAPI_XML::CreateFromString(ScriptFrame& frame)
{
    XMLObject* document = Document(frame, 1);
    const char* text = ReadName(frame, 2);
    // A parsed document holds at least the text's bytes.
    GameBudgetShare room;
    if (document == nullptr || text == nullptr || text[0] == '\0' || !ReserveNew(room, frame, 0, 0, 2)) {
        frame.PushBoolean(false);
        return 1;
    }
    ForgetDocumentNodes(*document);
    // A quit past its grace ends a long parse, which fails; the script ends as it returns.
    const bool parsed = document->CreateFromString(text, &ScriptInterrupt::Due);
    EnsureNotEmpty(*document);
    frame.PushBoolean(parsed);
    return 1;
}

int AIScriptAPI_XML::CreateFromResource(ScriptFrame& frame)
{
    XMLObject* document = Document(frame, 1);
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    if (document == nullptr || factory == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    const AIInstance* instance = AIInstance::GetRunningInstance();
    const String name = AIScriptAPIBuildFullResourceName(frame.ReadText(2), instance != nullptr ? instance->GetModel() : nullptr);
    // The factory answers a name without file with an empty template: that is a missing one,
    // and the document stays as it was.
    Resource* resource = factory->GetResource(kTemplateResourceType, name, String(), false);
    if (resource == nullptr || static_cast<XMLTemplate*>(resource)->GetText().IsEmpty()) {
        if (resource != nullptr)
            resource->Release();
        frame.PushBoolean(false);
        return 1;
    }
    ForgetDocumentNodes(*document);
    const bool parsed = document->CreateFromResource(resource);
    resource->Release();
    EnsureNotEmpty(*document);
    frame.PushBoolean(parsed);
    return 1;
}

int AIScriptAPI_XML::Send(ScriptFrame& frame)
{
    XMLObject* document = Document(frame, 1);
    if (document == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    const String name = BuildSendFileName(*document);
    Buffer text;
    // A text past the game budget is not written: nothing is sent. The text is held until the
    // cache has its own copy and the request is made, taken from the budget too.
    const bool written = document->WriteToBuffer(text);
    GameBudgetShare held;
    Kernel* kernel = Kernel::GetInstance();
    frame.PushBoolean(written && held.Take(text.GetCapacity(), "XML text") && kernel->CacheWriteFile(name, text) &&
                      kernel->CacheSendFile(name, frame.ReadText(2)));
    return 1;
}

int AIScriptAPI_XML::Receive(ScriptFrame& frame)
{
    XMLObject* document = Document(frame, 1);
    if (document == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    const String header = frame.GetArgumentCount() >= 3 ? frame.ReadText(3) : String();
    const String name = BuildReceiveFileName(*document);
    Kernel* kernel = Kernel::GetInstance();
    document->StopFileParse();
    kernel->CacheRemoveFile(name);
    document->SetReceiveStatus(XMLObject::kReceivePending);
    if (!kernel->CacheWriteFile(name, Buffer())) {
        frame.PushBoolean(false);
        return 1;
    }
    kernel->CacheAddFile(name, frame.ReadText(2), header, false);
    frame.PushBoolean(true);
    return 1;
}

int AIScriptAPI_XML::GetSendStatus(ScriptFrame& frame)
{
    XMLObject* document = Document(frame, 1);
    frame.PushNumber(document != nullptr ? Kernel::GetInstance()->CacheGetFileSendStatus(BuildSendFileName(*document)) : -1.0f);
    return 1;
}

// The received text is parsed once the download is complete, on the XML parse worker, so that
// a large reply costs the frame nothing; the parser's depth bound and the game budget hold for it
// as for any text. Until the tree is handed over the receive is not complete: its status stays
// at the highest a download in progress shows.
int AIScriptAPI_XML::GetReceiveStatus(ScriptFrame& frame)
{
    constexpr float kParsing = 0.99f;
    XMLObject* document = Document(frame, 1);
    if (document == nullptr) {
        frame.PushNumber(-1.0f);
        return 1;
    }
    if (document->GetReceiveStatus() != XMLObject::kReceivePending) {
        frame.PushNumber(document->GetReceiveStatus());
        return 1;
    }
    Kernel* kernel = Kernel::GetInstance();
    const String name = BuildReceiveFileName(*document);
    if (document->HasFileParse()) {
        if (document->IsFileParseRunning()) {
            frame.PushNumber(kParsing);
            return 1;
        }
        ForgetDocumentNodes(*document);
        if (document->TakeFileParse()) {
            document->SetReceiveStatus(XMLObject::kReceived);
        } else {
            // The parser's message quotes the document's names: the line quotes its start.
            const XMLParseInfo& info = document->GetDocument().GetParseInfo();
            const char* message = info.HasError() && !info.errorMessage.IsEmpty() ? info.errorMessage.GetBuffer()
                                                                                    : "unknown error";
            const int kept = LogBudget::LongQuoteLength(message);
            if (LogBudget::Game().Admit(u64(kept) + 32))
                Log::WarningF(kParseLogCategory, "Parse XML failed : %.*s%s", kept, message,
                              LogBudget::LongQuoteCut(message));
            document->SetReceiveStatus(XMLObject::kReceiveParseFailed);
        }
        kernel->CacheRemoveFile(name);
        frame.PushNumber(document->GetReceiveStatus());
        return 1;
    }
    const float status = kernel->CacheGetFileStatus(name);
    if (status != 1.0f) {
        frame.PushNumber(status);
        return 1;
    }
    // A reply kept in memory hands its blocks and their budget share to the parse as they are:
    // nothing is read or copied here, so a frame that finds many large replies finished stays
    // short, and the text is held once, charged, until the worker has parsed it.
    Array<Buffer*> chunks;
    u32 skip = 0;
    GameBudgetShare kept;
    if (kernel->CacheTakeKeptFile(name, chunks, skip, kept)) {
        document->StartParse(chunks, skip, std::move(kept));
        frame.PushNumber(kParsing);
        return 1;
    }
    // Any other reply's bytes leave the cache for the parse, so they are never held twice while
    // they wait; what waits is taken from the game budget, and past it the receive fails as a
    // parse does, with the budget's line alone (not a line for each reply).
    Buffer text;
    XMLObject::ReadFileText(Kernel::BuildCacheFilePath(name).GetBuffer(), text);
    kernel->CacheRemoveFile(name);
    if (!document->StartParse(text)) {
        ForgetDocumentNodes(*document);
        document->FailParse("Not enough memory to parse XML.");
        document->SetReceiveStatus(XMLObject::kReceiveParseFailed);
        frame.PushNumber(document->GetReceiveStatus());
        return 1;
    }
    frame.PushNumber(kParsing);
    return 1;
}

int AIScriptAPI_XML::NewInstance(ScriptFrame& frame)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    XMLObject* document = runtime != nullptr ? CORVANE_NEW(XMLObject, MemoryCategory::AI) : nullptr;
    if (document != nullptr)
        EnsureNotEmpty(*document);
    const u32 handle = document != nullptr ? runtime->CreateHandle(AIRuntime::kHandleXMLObject, document, true)
                                           : AIRuntime::kInvalidHandle;
    if (handle == AIRuntime::kInvalidHandle) {
        if (document != nullptr)
            Memory::Free(document, true);
        frame.PushNil();
        return 1;
    }
    frame.PushHandle(handle);
    return 1;
}

// Copying a document onto itself changes nothing (clearing first would lose the source).
int AIScriptAPI_XML::Copy(ScriptFrame& frame)
{
    XMLObject* document = Document(frame, 1);
    const XMLObject* source = Document(frame, 2);
    GameBudgetShare room;
    if (document == nullptr || source == nullptr || document == source ||
        !room.Take(source->GetDocument().GetSubtreeBudgetBytes(), "XML value"))
        return 0;
    ForgetDocumentNodes(*document);
    document->GetDocument().Copy(&source->GetDocument());
    return 0;
}

} // namespace Corvane::EngineCore
