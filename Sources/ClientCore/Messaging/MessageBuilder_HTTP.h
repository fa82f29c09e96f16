#pragma once

#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {
class AIVariable;
class GamePlayer;
} // namespace Corvane::EngineCore

namespace Corvane::ClientCore {

// Builds the texts the HTTP layer sends: request lines and header blocks of GET, form or SOAP
// POST and multipart file POST requests, and form fields.
class MessageBuilder_HTTP {
public:
    using String = EngineCore::String;
    using Buffer = EngineCore::Buffer;
    using u32 = EngineCore::u32;

    static constexpr const char* kUserAgent = "Velkor WebPlayer";
    static constexpr const char* kFileBoundary = "MarloFile";
    static constexpr const char* kFileFieldName = "KWFile";

    // Where a form's SOAP envelope ("<soap") and its first blank line ("\n\n") start, which
    // choose its content type and its embedded header block. Kept up to date as the form grows,
    // each append reads only its own bytes (and the few before them a match may straddle) while
    // they are still in the cache: a form of megabytes is not read again when it is sent.
    struct FormMarks {
        u32 envelope = EngineCore::kInvalidIndex;
        u32 blank = EngineCore::kInvalidIndex;
        u32 scanned = 0; // bytes of the form looked at so far

        void Reset() { *this = FormMarks(); }
        // Looks at the bytes of `form` added since the last call.
        void Update(const Buffer& form);
    };

    // Each header builder puts the Cookie line (when `cookie` is not empty) at one place of its
    // block and, when asked, tells where that place is: a request whose cookies are added when it
    // is sent puts them there, so that the text is the same as if they had been given here.
    static void BuildGetHeader(const String& cookie, const String& referer, String& header,
                               u32* cookieAt = nullptr);
    static void BuildPostHeader(const String& cookie, const String& referer, const Buffer& body, String& header,
                                Buffer& bodyOut);
    // The header lines of BuildPostHeader alone; returns how many leading bytes of `body` (its
    // embedded header block) are not sent as the body.
    static u32 BuildPostHeaderLines(const String& cookie, const String& referer, const Buffer& body,
                                    String& header);
    // The same, with the marks of `body` already found (all of its bytes looked at).
    static u32 BuildPostHeaderLines(const String& cookie, const String& referer, const Buffer& body,
                                    const FormMarks& marks, String& header, u32* cookieAt = nullptr);
    static void BuildFilePostHeader(const String& cookie, const String& referer, const Buffer& fileData,
                                    const String& fileName, String& header, Buffer& bodyOut,
                                    u32* cookieAt = nullptr);
    // The same request with the file's bytes left out: `bodyHead` and `bodyTail` go around
    // `fileLength` bytes that the sender reads from the file as it sends them.
    static void BuildFilePostParts(const String& cookie, const String& referer, EngineCore::u64 fileLength,
                                   const String& fileName, String& header, Buffer& bodyHead, Buffer& bodyTail,
                                   u32* cookieAt = nullptr);
    static bool BuildGetRequest(const String& url, const String& host, const String& headers, Buffer* out);
    static bool BuildPostRequest(const String& url, const String& host, const String& headers, const Buffer& body,
                                 Buffer* out);

    // Environment XML for environment servers: one "VE" element per user, one "V" per
    // variable. Attribute values and texts are XML-escaped.
    static bool WriteEnvironment(const EngineCore::GamePlayer* user, const String& name, Buffer* out);
    static bool WriteEnvironmentVariables(const EngineCore::GamePlayer* user, const String& name,
                                          const String& filter, Buffer* out);
    // Tables nested deeper than AIVariable::kMaximumNestingDepth are written without elements.
    static bool WriteVariable(const EngineCore::AIVariable& variable, const String& name, Buffer* out, u32 depth = 0);
    static void AppendEscaped(Buffer& out, const String& text);
    static bool ContainsSoapEnvelope(const Buffer& body);

    // Appends name=value to a form body, '&' first when the body holds fields already; name and
    // value are form-urlencoded so that no value can inject further fields.
    static void AppendFormField(Buffer& form, const String& name, const void* value, u32 valueLength);
    static void AppendFormEncoded(Buffer& out, const void* bytes, u32 length);

private:
    static bool BuildRequest(const char* method, const String& url, const String& host, const String& headers,
                             Buffer* out);
    static String RequestTarget(const String& url);
};

} // namespace Corvane::ClientCore
