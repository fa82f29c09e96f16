#pragma once

#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <memory>

namespace Corvane::EngineCore {

class Buffer;
class Resource;
class String;
class XMLFileParse;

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
    // `shouldStop`, when given, is asked now and then: true ends the parse early, as a failure.
    bool CreateFromString(const char* text, bool (*shouldStop)() = nullptr);
    // Reads a file here and starts parsing it on the XML parse worker (XMLFileParse), stopping
    // any parse started before; this document stays as it is until TakeFileParse. A file that
    // cannot be read or is empty gives a parse that fails without an error.
    void StartFileParse(const char* path);
    // Reads a whole file for StartParse; an unreadable file leaves `text` empty.
    static void ReadFileText(const char* path, Buffer& text);
    // Starts parsing the bytes of `text` (left empty) as StartFileParse does. The bytes are taken
    // from the game budget while they wait for the worker and are parsed: past it no parse
    // starts, the bytes are freed, this document is left as it is and the answer is false (the
    // budget logs the refusal).
    bool StartParse(Buffer& text);
    // Starts parsing a text that lies in blocks (XMLFileParse::Start), which it takes, held of
    // the game budget by `held` as they were.
    void StartParse(Array<Buffer*>& chunks, u32 skip, GameBudgetShare held);
    // Leaves this document empty with a parse's error, as a failed parse does.
    void FailParse(const char* message);
    bool HasFileParse() const { return fileParse != nullptr; }
    bool IsFileParseRunning() const;
    // Once the parse has ended: its tree replaces this document's (on failure the document is
    // left empty, with the parse's error in its parse info) and the answer is whether it parsed.
    // False, changing nothing, while no parse has ended.
    bool TakeFileParse();
    // The same for a parse that another holder started (XMLFileParse::Start): its tree replaces
    // this document's once it has ended; false, changing nothing, while it runs.
    bool TakeParse(XMLFileParse& finished);
    void StopFileParse();
    bool CreateFromResource(Resource* resource);
    // The document as XML text without surrounding line breaks and spaces; false when the last
    // parse recorded an error. Written outside the game budget: the engine's own saves and
    // comparisons use it.
    bool ToString(String& out) const;
    // The same text for a script's request, its bytes taken from the game budget: false past it.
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
    std::shared_ptr<XMLFileParse> fileParse;
    Resource* xmlTemplate = nullptr;
    i8 receiveStatus = kReceivePending;
};

} // namespace Corvane::EngineCore
