#pragma once

#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class Buffer;
class Resource;
class String;

// The document that scripts hold through handles: an XMLDoc, the XML template it was last
// created from (holding one reference) and the status of a network receive.
class XMLObject {
public:
    static constexpr i8 kReceivePending = 0;
    static constexpr i8 kReceived = 1;
    static constexpr i8 kReceiveParseFailed = -3;

    // How XML objects reach XML template resources (resource type 6), which live above this
    // layer. Installed once by the kernel; without it no resource is accepted.
    struct TemplateAccess {
        // The template's text when the resource is an XML template, null otherwise.
        const String* (*getTemplateText)(Resource* resource);
        void (*addRef)(Resource* resource);
        void (*release)(Resource* resource);
    };
    static void SetTemplateAccess(const TemplateAccess* access);

    XMLObject() = default;
    ~XMLObject();
    XMLObject(const XMLObject&) = delete;
    XMLObject& operator=(const XMLObject&) = delete;

    void Empty();
    bool IsEmpty() const;
    bool CreateFromString(const char* text);
    bool CreateFromFile(const char* path);
    bool CreateFromResource(Resource* resource);
    // The document as XML text without surrounding line breaks and spaces; false when the last
    // parse recorded an error.
    bool ToString(String& out) const;
    bool WriteToBuffer(Buffer& buffer) const;

    XMLDoc& GetDocument() { return document; }
    const XMLDoc& GetDocument() const { return document; }
    Resource* GetTemplate() const { return xmlTemplate; }
    i8 GetReceiveStatus() const { return receiveStatus; }
    void SetReceiveStatus(i8 status) { receiveStatus = status; }

private:
    void NotifyProgressTotal(u32 total);
    void ReleaseTemplate();

    XMLDoc document;
    Resource* xmlTemplate = nullptr;
    i8 receiveStatus = kReceivePending;
};

} // namespace Corvane::EngineCore
