#include "EngineCore/HighLevel/XML/XMLObject.h"

#include "EngineCore/HighLevel/XML/XMLWriteInfo.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <cstring>

namespace Corvane::EngineCore {

namespace {
const XMLObject::TemplateAccess* templateAccess = nullptr;

// The document as XML text, without the line breaks and spaces that pretty printing puts
// around it; false when the last parse recorded an error.
bool WriteDocument(const XMLDoc& document, String& out)
{
    if (document.GetParseInfo().HasError())
        return false;
    out = document.ToString(XMLWriteInfo::GetDefault());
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

bool XMLObject::IsEmpty() const
{
    return document.GetChildCount() == 0;
}

void XMLObject::NotifyProgressTotal(u32 total)
{
    document.SetTotal(total);
    document.SetCurrent(document.GetCurrent());
}

bool XMLObject::CreateFromString(const char* text)
{
    if (text == nullptr || text[0] == '\0')
        return false;
    document.Clear();
    NotifyProgressTotal(static_cast<u32>(std::strlen(text)));
    if (document.Parse(text) != nullptr) {
        document.RecountSubtree();
        return true;
    }
    document.Clear();
    return false;
}

bool XMLObject::CreateFromFile(const char* path)
{
    if (path == nullptr)
        return false;
    document.Clear();
    File file;
    if (!file.OpenForLoad(path, true))
        return false;
    const Buffer& bytes = file.GetBuffer();
    if (bytes.GetLength() == 0) {
        file.Close();
        return false;
    }
    NotifyProgressTotal(bytes.GetLength());
    String copy;
    copy.AppendBytes(bytes.GetLength(), reinterpret_cast<const char*>(bytes.GetData()));
    file.Close();
    return CreateFromString(copy.GetBuffer());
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
    return WriteDocument(document, out);
}

bool XMLObject::WriteToBuffer(Buffer& buffer) const
{
    String text;
    if (!WriteDocument(document, text))
        return false;
    return buffer.AddData(text.GetCharacterCount(), text.GetBuffer());
}

} // namespace Corvane::EngineCore
