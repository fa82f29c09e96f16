/*
 * Keeps call texts in one list in memory, appended to only while the flag is on; turning the flag
 * off keeps what was gathered until Clear.
 */
#include "EngineCore/Kernel/ServiceTrace.h"

#include <cstdarg>
#include <cstdio>

namespace Corvane::EngineCore {

namespace {
bool recording = false;

Array<String>& Calls()
{
    // Built on first use, so it is ready even for a call made during static initialisation.
    static Array<String> calls;
    return calls;
}
} // namespace

void ServiceTrace::SetRecording(bool on) { recording = on; }

bool ServiceTrace::IsRecording() { return recording; }

void ServiceTrace::Record(const char* call)
{
    if (recording)
        Calls().Add(String(call));
}

void ServiceTrace::RecordF(const char* format, ...)
{
    if (!recording)
        return;
    // Longer texts are cut to 255 characters plus the terminator.
    char text[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    Calls().Add(String(text));
}

const Array<String>& ServiceTrace::GetCalls() { return Calls(); }

void ServiceTrace::Clear() { Calls().RemoveAll(true, true); }

} // namespace Corvane::EngineCore
