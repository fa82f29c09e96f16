#pragma once

#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <atomic>

namespace Corvane::EngineCore {

class XMLEntityTable;

// A document's parse options and the first error its last parse met.
class XMLParseInfo {
public:
    static constexpr const char* kNoErrorMessage = "no error occurs";

    XMLParseInfo();

    // Back to "no error occurs".
    void ResetError();
    // Records an error unless one is recorded already: the message is before + name + after.
    void RecordError(u32 code, const char* position, const char* before, const char* name, u32 nameLength,
                     const char* after);
    bool HasError() const { return error != 0; }

    // Also strip spaces from both ends of text and attribute values.
    u8 trimSpaces = 0;
    u8 decodeEntities = 1;
    const XMLEntityTable* entityTable;
    // Skipped inside the terminators of comments, CDATA sections and the like.
    u8 escapeChar = '\\';
    // A closing tag with another name is skipped instead of failing.
    u8 lenientClosingTags = 0;
    // Set by another thread to end a parse early: the parse then fails.
    const std::atomic<bool>* stop = nullptr;
    // Asked now and then on the parsing thread: true ends the parse early, which then fails.
    bool (*shouldStop)() = nullptr;

    u8 error = 0;
    const char* errorPosition = nullptr;
    u32 errorOffset = 0;
    u32 errorCode = 0;
    String errorMessage;
};

} // namespace Corvane::EngineCore
