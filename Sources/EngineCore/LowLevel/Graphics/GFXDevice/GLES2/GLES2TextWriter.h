#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Corvane::EngineCore {

// Appends text to a fixed buffer that stays NUL-terminated. Text that would not fit is cut and
// remembered, so a caller can refuse a result instead of using half of it.
class GLES2TextWriter {
public:
    GLES2TextWriter(char* buffer, u32 capacity) : text(buffer), size(capacity)
    {
        if (size > 0)
            text[0] = '\0';
    }

    void Append(const char* part) { Append(part, static_cast<u32>(std::strlen(part))); }
    void Append(const char* part, u32 count)
    {
        if (length + count >= size) {
            overflow = true;
            count = length + 1 < size ? size - 1 - length : 0;
        }
        std::memcpy(text + length, part, count);
        length += count;
        text[length] = '\0';
    }
    // One statement of a program: the text and a line feed.
    void Line(const char* part)
    {
        Append(part);
        Append("\n", 1);
    }
    void LineF(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char line[512];
        va_list arguments;
        va_start(arguments, format);
        const int written = std::vsnprintf(line, sizeof(line), format, arguments);
        va_end(arguments);
        if (written < 0 || written >= static_cast<int>(sizeof(line)))
            overflow = true;
        Line(line);
    }

    const char* Text() const { return text; }
    u32 Length() const { return length; }
    bool Overflowed() const { return overflow; }

private:
    char* text;
    u32 size;
    u32 length = 0;
    bool overflow = false;
};

} // namespace Corvane::EngineCore
