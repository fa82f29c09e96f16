#pragma once

#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <cstdio>

namespace Corvane::EngineCore {

// The process-wide log: each entry goes to its level's callback, then to the stream as one
// timestamped line. Every writer may be called from any thread.
class Log {
public:
    using Callback = void (*)(u32 category, const char* text);

    // Local time of a line's timestamp (month 1 to 12).
    struct Timestamp {
        int month = 1;
        int day = 1;
        int hour = 0;
        int minute = 0;
        int second = 0;
    };
    // Source of the timestamps; null restores the local clock. Tests inject a fixed time.
    using Clock = Timestamp (*)();

    static constexpr u32 kFormatBufferSize = 8192;
    static constexpr u32 kCategoryCount = 256;
    static constexpr u32 kCategoryNameSize = 64;
    // What the whole log admits, every level and writer together; past it lines are dropped and
    // counted, with one notice when a window starts dropping and the count before the next line.
    static constexpr u64 kWholeLogBytesPerWindow = 1u << 20;
    static constexpr double kWholeLogWindowSeconds = 10.0;

    static void Message(u32 category, const char* text);
    static void Warning(u32 category, const char* text);
    static void Error(u32 category, const char* text);
    static void MessageF(u32 category, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void WarningF(u32 category, const char* format, ...) __attribute__((format(printf, 2, 3)));
    static void ErrorF(u32 category, const char* format, ...) __attribute__((format(printf, 2, 3)));

    static u8 Enable(u8 on);
    static u8 IsEnabled();

    static void PushMessageMute();
    static void PushWarningMute();
    static void PushErrorMute();
    static void PopMessageMute();
    static void PopWarningMute();
    static void PopErrorMute();

    // While held, lines reach the stream without a flush each; the last release flushes them.
    // A game's end writes lines for each of its scenes and objects, and a flush per line was
    // most of their cost.
    static void PushFlushHold();
    static void PopFlushHold();
    // Flushes of the stream so far (tests count them).
    static u64 GetFlushCount();

    static void SetFile(std::FILE* stream);
    static void SetMessageCallback(Callback callback);
    static void SetWarningCallback(Callback callback);
    static void SetErrorCallback(Callback callback);

    static void ResetCategories();
    static void SetCategoryName(i32 index, const char* name);
    static void ClearCategories();
    // Copies the category's name into out (at most size bytes, always terminated); "" when unnamed.
    static void GetCategoryName(i32 index, char* out, u32 size);

    static void SetClock(Clock clock);
    // Starts a fresh window of the whole log: tests that flood it give it back to the next test.
    static void ResetWholeLogWindowForTesting();
};

} // namespace Corvane::EngineCore
