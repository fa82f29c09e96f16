#include "EngineCore/HighLevel/XML/XMLParseInfo.h"

#include "EngineCore/HighLevel/XML/XMLEntityTable.h"

#include <cstring>

namespace Corvane::EngineCore {

XMLParseInfo::XMLParseInfo() : entityTable(&XMLEntityTable::GetDefault()), errorMessage(kNoErrorMessage) {}

void XMLParseInfo::ResetError()
{
    error = 0;
    errorCode = 0;
    errorOffset = 0;
    // A position left from an earlier text would point into memory that may be gone.
    errorPosition = nullptr;
    errorMessage.Assign(kNoErrorMessage);
}

void XMLParseInfo::RecordError(u32 code, const char* position, const char* before, const char* name,
                               u32 nameLength, const char* after)
{
    if (error != 0)
        return;
    error = 1;
    errorCode = code;
    errorPosition = position;
    // Built by appending rather than formatted: names may be longer than the format buffer.
    errorMessage.Assign(before);
    if (name != nullptr && nameLength > 0)
        errorMessage.AppendBytes(nameLength, name);
    errorMessage.Append(after);
}

} // namespace Corvane::EngineCore
