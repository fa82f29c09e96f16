#include "EngineCore/HighLevel/XML/XMLObject.h"

#include "EngineCore/HighLevel/XML/XMLFileParse.h"
#include "EngineCore/HighLevel/XML/XMLWriteInfo.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {
const XMLObject::TemplateAccess* templateAccess = nullptr;

// The document as XML text, without the line breaks and spaces that pretty printing puts
// around it; false when the last parse recorded an error or the text could not be made whole.
bool WriteDocument(const XMLDoc& document, String& out, bool counted)
{
    if (document.GetParseInfo().HasError() || !document.WriteText(XMLWriteInfo::GetDefault(), out, counted))
        return false;
    out.TrimLeft("\r\n ");
    out.TrimRight("\r\n ");
    return true;
}
} // namespace

void XMLObject::SetTemplateAccess(const TemplateAccess* access)
{
    templateAccess = access;
}

XMLObject::~XMLObject()
{
    StopFileParse();
    document.Clear();
    ReleaseTemplate();
}

void XMLObject::ReleaseTemplate()
{
    if (xmlTemplate != nullptr && templateAccess != nullptr)
        templateAccess->release(xmlTemplate);
    xmlTemplate = nullptr;
}

void XMLObject::Empty()
{
    document.Clear();
}

void XMLObject::FailParse(const char* message)
{
    document.Clear();
    XMLParseInfo& info = document.GetParseInfo();
    info.ResetError();
    info.RecordError(2, nullptr, message, nullptr, 0, "");
}

bool XMLObject::IsEmpty() const
{
    return document.GetChildCount() == 0;
}

void XMLObject::NotifyProgressTotal(u32 total)
{
    document.SetTotal(total);
    document.SetCurrent(document.GetCurrent());
}

bool XMLObject::CreateFromString(const char* text, bool (*shouldStop)())
{
    if (text == nullptr || text[0] == '\0')
        return false;
    document.Clear();
    NotifyProgressTotal(static_cast<u32>(std::strlen(text)));
    document.GetParseInfo().shouldStop = shouldStop;
    const bool parsed = document.Parse(text) != nullptr;
    document.GetParseInfo().shouldStop = nullptr;
    if (parsed) {
        document.RecountSubtree();
        return true;
    }
    document.Clear();
    return false;
}

void XMLObject::StartFileParse(const char* path)
{
    Buffer text;
    ReadFileText(path, text);
    StartParse(text);
}

void XMLObject::ReadFileText(const char* path, Buffer& text)
{
    // The file's bytes change hands: the worker parses them where they were read.
    File file;
    if (path != nullptr && file.OpenForLoad(path, true)) {
        text.Swap(file);
        file.Close();
    }
}

// Texts wait for the one worker one after the other: uncounted, a game asking for many large
// documents at once held them all outside its budget.
bool XMLObject::StartParse(Buffer& text)
{
    StopFileParse();
    GameBudgetShare held;
    if (text.GetLength() > 0 && !held.Take(text.GetLength(), "XML text waiting for its parse")) {
        text.Reallocate(0);
        return false;
    }
    fileParse = XMLFileParse::Start(text, document.GetParseInfo(), nullptr, std::move(held));
    return true;
}

void XMLObject::StartParse(Array<Buffer*>& chunks, u32 skip, GameBudgetShare held)
{
    StopFileParse();
    fileParse = XMLFileParse::Start(chunks, skip, document.GetParseInfo(), std::move(held));
}

bool XMLObject::IsFileParseRunning() const
{
    return fileParse != nullptr && !fileParse->IsDone();
}

void XMLObject::StopFileParse()
{
    if (fileParse != nullptr)
        fileParse->Stop();
    fileParse.reset();
}

// The parsed top-level nodes change documents: only their parent pointers are touched, and
// every node takes its own budget share along.
bool XMLObject::TakeFileParse()
{
    if (fileParse == nullptr || !fileParse->IsDone())
        return false;
    std::shared_ptr<XMLFileParse> finished = std::move(fileParse);
    return TakeParse(*finished);
}

bool XMLObject::TakeParse(XMLFileParse& finished)
{
    if (!finished.IsDone())
        return false;
    XMLDoc& parsed = finished.GetDocument();
    document.Clear();
    XMLParseInfo& info = document.GetParseInfo();
    const XMLParseInfo& result = parsed.GetParseInfo();
    info.ResetError();
    if (result.HasError()) {
        info.RecordError(result.errorCode, nullptr, result.errorMessage.GetBuffer(), nullptr, 0, "");
        info.errorOffset = result.errorOffset;
    }
    if (!finished.HasParsed())
        return false;
    document.children = std::move(parsed.children);
    for (XMLNode* child : document.children)
        child->parent = &document;
    NotifyProgressTotal(parsed.GetTotal());
    document.SetCurrent(parsed.GetTotal());
    return true;
}

bool XMLObject::CreateFromResource(Resource* resource)
{
    document.Clear();
    if (resource == nullptr || templateAccess == nullptr)
        return false;
    const String* text = templateAccess->getTemplateText(resource);
    if (text == nullptr)
        return false;
    if (resource != xmlTemplate) {
        templateAccess->addRef(resource);
        ReleaseTemplate();
        xmlTemplate = resource;
    }
    return CreateFromString(text->GetBuffer());
}

bool XMLObject::ToString(String& out) const
{
    // The engine's own uses (saving a value, comparing two): a full budget must not lose them.
    return WriteDocument(document, out, false);
}

bool XMLObject::WriteToBuffer(Buffer& buffer) const
{
    String text;
    if (!WriteDocument(document, text, true))
        return false;
    // The text's own length, not the growth rule's room: the buffer is a copy of it.
    return buffer.Reserve(buffer.GetLength() + text.GetCharacterCount()) &&
           buffer.AddData(text.GetCharacterCount(), text.GetBuffer());
}

} // namespace Corvane::EngineCore
