/*
 * Turns the arguments of a script call into one line of text and writes it to the engine log. The
 * three level functions differ only in the writer they give to Write, which checks the log's
 * switch, has GetText build the line, asks the game's log budget and then calls the writer. Joined
 * lines are built in one static buffer that the next call overwrites, so a returned text must be
 * used at once.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Log.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

CORVANE_SCRIPT_PACKAGE_TABLES(log, CORVANE_SCRIPT_PACKAGE_LOG)

// One call's joined text. Every append stops at the buffer's end: a long call is cut there.
class JoinedText {
public:
    JoinedText() { text[0] = '\0'; }

    void Append(const char* bytes, u32 count)
    {
        // Cannot wrap below zero, because used stops at kTextSize - 1. With 2040 bytes used, 7
        // more fit before the NUL.
        const u32 room = AIScriptAPI_Log::kTextSize - 1 - used;
        if (count > room)
            count = room;
        std::memcpy(text + used, bytes, count);
        used += count;
        text[used] = '\0';
    }
    void AppendFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char piece[64];
        va_list arguments;
        va_start(arguments, format);
        const int written = std::vsnprintf(piece, sizeof(piece), format, arguments);
        va_end(arguments);
        // vsnprintf returns the length it wanted, not what it stored, so the count is capped at
        // the 63 characters piece can hold. A negative return is an error and adds nothing.
        if (written > 0)
            Append(piece, static_cast<u32>(written) < sizeof(piece) ? static_cast<u32>(written) : sizeof(piece) - 1);
    }
    const char* Get() const { return text; }

private:
    char text[AIScriptAPI_Log::kTextSize];
    // Stays at most kTextSize - 1, and text[used] is the terminating NUL after every append.
    u32 used = 0;
};

// The buffer every joined text is built in; main thread only.
JoinedText& SharedText()
{
    static JoinedText text;
    return text;
}

// A handle names its scene by name, its object by ID and anything else by address.
void AppendHandle(JoinedText& text, const ScriptFrame& frame, u32 position)
{
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    AIRuntime* runtime = game != nullptr ? game->FindAIRuntime() : nullptr;
    const u32 handle = frame.ReadHandle(position);
    // Handles count from 1 and entries from 0, so handle 1 is entry 0. Without the test for 0 the
    // subtraction would wrap to 4294967295.
    const AIRuntime::Handle* entry = runtime != nullptr && handle > 0 ? runtime->GetHandleAt(handle - 1) : nullptr;
    if (entry == nullptr) {
        text.AppendFormatted("%p", static_cast<void*>(nullptr));
        return;
    }
    // The kind is compared by its low byte alone; the higher bits are masked off first.
    const u32 kind = entry->kind & 0xFFu;
    if (kind == AIRuntime::kHandleScene && entry->pointer != nullptr) {
        const String& name = static_cast<const Scene*>(entry->pointer)->GetName();
        text.Append(name.GetBuffer(), name.GetCharacterCount());
    } else if (kind == AIRuntime::kHandleObject && entry->pointer != nullptr) {
        // Pads to eight hex digits with a prefix: ID 0x1a2b is written as 0x00001a2b.
        text.AppendFormatted("%#.8x", static_cast<const Object*>(entry->pointer)->GetID());
    } else {
        text.AppendFormatted("%p", entry->pointer);
    }
}

// A game's lines share the game's log budget: a script that logs in a loop loses lines, not disk.
int Write(ScriptFrame& frame, void (*writer)(u32, const char*))
{
    // Tested first so that a disabled log costs no joining and uses no budget.
    if (!Log::IsEnabled())
        return 0;
    const char* text = AIScriptAPI_Log::GetText(frame);
    // The budget is asked for the line's length in bytes, and a refused line is dropped. strlen
    // needs a real string, which is why GetText returns an empty text instead of null.
    if (LogBudget::Game().Admit(std::strlen(text)))
        writer(LogCategory::Scripting, text);
    return 0;
}

} // namespace

AIScriptAPI_Log::AIScriptAPI_Log() : ScriptTablePackage("log", logRows) {}

AIScriptAPI_Log& AIScriptAPI_Log::GetInstance()
{
    static AIScriptAPI_Log package;
    return package;
}

const char* AIScriptAPI_Log::GetText(const ScriptFrame& frame)
{
    const u32 count = frame.GetArgumentCount();
    u32 length = 0;
    JoinedText& text = SharedText();
    if (count == 1 && frame.GetKind(1) == ScriptFrame::kString) {
        const char* string = frame.ReadString(1, length);
        if (string == nullptr)
            return "";
        // Returned without a copy, so this pointer is the script's own string and not the shared
        // buffer.
        if (length <= kMaxLineCharacters)
            return string;
        // A longer line is cut at a character's start, and says how much it lost.
        u32 kept = kMaxLineCharacters;
        // UTF-8 continuation bytes start with the bits 10, so this steps back to a byte that
        // begins a character. If a two-byte character starts at 1999, kept drops from 2000 to
        // 1999.
        while (kept > 0 && (static_cast<unsigned char>(string[kept]) & 0xC0u) == 0x80u)
            --kept;
        text = JoinedText();
        text.Append(string, kept);
        // The 47 bytes left after 2000 hold this note even with a ten-digit count. A 2500-byte
        // line cut at 2000 ends in " [500 more bytes cut]".
        text.AppendFormatted(" [%u more bytes cut]", length - kept);
        return text.Get();
    }
    // Clears what the previous call left. Arguments are joined without separators, so "x=" and 3
    // give "x=3", and no arguments give an empty text.
    text = JoinedText();
    for (u32 position = 1; position <= count; ++position) {
        switch (frame.GetKind(position)) {
        case ScriptFrame::kNil: text.Append("nil", 3); break;
        case ScriptFrame::kBoolean:
            if (frame.ReadBoolean(position))
                text.Append("true", 4);
            else
                text.Append("false", 5);
            break;
        // %g keeps six significant digits: 1234567 is written as 1.23457e+06.
        case ScriptFrame::kNumber: text.AppendFormatted("%g", static_cast<double>(frame.ReadNumber(position))); break;
        case ScriptFrame::kString: {
            const char* string = frame.ReadString(position, length);
            if (string != nullptr)
                text.Append(string, length < kMaxStringCharacters ? length : kMaxStringCharacters);
            break;
        }
        case ScriptFrame::kHandle: AppendHandle(text, frame, position); break;
        default: break;
        }
    }
    return text.Get();
}

int AIScriptAPI_Log::Message(ScriptFrame& frame) { return Write(frame, &Log::Message); }

int AIScriptAPI_Log::Warning(ScriptFrame& frame) { return Write(frame, &Log::Warning); }

int AIScriptAPI_Log::Error(ScriptFrame& frame) { return Write(frame, &Log::Error); }

int AIScriptAPI_Log::Enable(ScriptFrame& frame)
{
    Log::Enable(frame.ReadBoolean(1) ? 1 : 0);
    return 0;
}

int AIScriptAPI_Log::IsEnabled(ScriptFrame& frame)
{
    frame.PushBoolean(Log::IsEnabled() != 0);
    return 1;
}

} // namespace Corvane::EngineCore
