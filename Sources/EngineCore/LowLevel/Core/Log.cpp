#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogLine.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <ctime>
#include <mutex>

namespace Corvane::EngineCore {

namespace {

struct Level {
    std::atomic<u8> mute{0};
    std::atomic<Log::Callback> callback{nullptr};
    const char* marker;
};

std::atomic<u8> enabled{1};
Level messageLevel{{0}, {nullptr}, "..."};
Level warningLevel{{0}, {nullptr}, "!!!"};
Level errorLevel{{0}, {nullptr}, "XXX"};
std::atomic<std::FILE*> stream{nullptr};
std::atomic<Log::Clock> timeSource{nullptr};
std::atomic<u32> flushHolds{0};
std::atomic<u64> flushes{0};

// Lines from several threads must not interleave inside the stream.
std::mutex streamMutex;

std::mutex categoryMutex;
char categoryNames[Log::kCategoryCount][Log::kCategoryNameSize];

Log::Timestamp LocalTime()
{
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec};
}

bool Accepts(const Level& level, const char* text)
{
    return enabled.load(std::memory_order_relaxed) != 0 && level.mute.load(std::memory_order_relaxed) == 0 &&
           text != nullptr && text[0] != '\0';
}

// The stream is read under the line lock: SetFile takes the same lock, so once it returns no
// writer can still hold the old stream.
void WriteLine(const char* marker, const char* text)
{
    if (stream.load(std::memory_order_relaxed) == nullptr)
        return;
    Log::Clock source = timeSource.load(std::memory_order_relaxed);
    Log::Timestamp time = source != nullptr ? source() : LocalTime();
    std::lock_guard<std::mutex> lock(streamMutex);
    std::FILE* file = stream.load(std::memory_order_relaxed);
    if (file == nullptr)
        return;
    std::fprintf(file, "[%.2d/%.2d %.2d:%.2d:%.2d] %s %s\n", time.month, time.day, time.hour, time.minute,
                 time.second, marker, text);
    if (flushHolds.load(std::memory_order_relaxed) == 0) {
        std::fflush(file);
        flushes.fetch_add(1, std::memory_order_relaxed);
    }
}

void Deliver(const Level& level, u32 category, const char* text)
{
    if (Log::Callback callback = level.callback.load(std::memory_order_acquire))
        callback(category, text);
    WriteLine(level.marker, text);
}

// Every line, whoever causes it, passes one window of the whole log: a flood that no caller bounded
// (a fault of a pack or a peer met in a loop) loses lines instead of filling the disk. The game's
// own budget is smaller and is spent first, so this one only bites where nothing else did.
struct WholeLogWindow {
    std::mutex mutex;
    double start = -1.0;
    u64 used = 0;
    u64 dropped = 0;
};
WholeLogWindow wholeLog;

double SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Whether a line of `bytes` may be written; the notices of a drop are written here, outside the
// window, once when a window starts dropping and once with the count before the next line admitted.
bool AdmitToWholeLog(u64 bytes)
{
    u64 droppedBefore = 0;
    bool firstDrop = false;
    {
        std::lock_guard<std::mutex> lock(wholeLog.mutex);
        const double now = SteadySeconds();
        if (wholeLog.start < 0.0 || now - wholeLog.start >= Log::kWholeLogWindowSeconds) {
            wholeLog.start = now;
            wholeLog.used = 0;
        }
        if (bytes > Log::kWholeLogBytesPerWindow - wholeLog.used) {
            firstDrop = wholeLog.dropped++ == 0;
            if (!firstDrop)
                return false;
        } else {
            wholeLog.used += bytes;
            droppedBefore = wholeLog.dropped;
            wholeLog.dropped = 0;
        }
    }
    char notice[128];
    if (firstDrop) {
        std::snprintf(notice, sizeof(notice), "Log over %llu bytes in %g seconds: further lines are dropped",
                      static_cast<unsigned long long>(Log::kWholeLogBytesPerWindow), Log::kWholeLogWindowSeconds);
        Deliver(warningLevel, LogCategory::None, notice);
        return false;
    }
    if (droppedBefore > 0) {
        std::snprintf(notice, sizeof(notice), "Log: %llu lines were dropped", static_cast<unsigned long long>(droppedBefore));
        Deliver(warningLevel, LogCategory::None, notice);
    }
    return true;
}

void Write(const Level& level, u32 category, const char* text)
{
    if (!Accepts(level, text) || !AdmitToWholeLog(std::strlen(text) + kLogLineOverheadBytes))
        return;
    Deliver(level, category, text);
}

// Each call formats into its own buffer, so concurrent writers (and a callback that logs again)
// never overwrite each other's text; vsnprintf truncates an over-long message at the buffer's end.
void WriteFormatted(const Level& level, u32 category, const char* format, std::va_list arguments)
{
    if (!Accepts(level, format))
        return;
    char formatBuffer[Log::kFormatBufferSize];
    std::vsnprintf(formatBuffer, sizeof(formatBuffer), format, arguments);
    Write(level, category, formatBuffer);
}

bool ValidCategory(i32 index)
{
    return index >= 0 && index < static_cast<i32>(Log::kCategoryCount);
}

} // namespace

void Log::Message(u32 category, const char* text)
{
    Write(messageLevel, category, text);
}

void Log::Warning(u32 category, const char* text)
{
    Write(warningLevel, category, text);
}

void Log::Error(u32 category, const char* text)
{
    Write(errorLevel, category, text);
}

void Log::MessageF(u32 category, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    WriteFormatted(messageLevel, category, format, arguments);
    va_end(arguments);
}

void Log::WarningF(u32 category, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    WriteFormatted(warningLevel, category, format, arguments);
    va_end(arguments);
}

void Log::ErrorF(u32 category, const char* format, ...)
{
    std::va_list arguments;
    va_start(arguments, format);
    WriteFormatted(errorLevel, category, format, arguments);
    va_end(arguments);
}

u8 Log::Enable(u8 on)
{
    enabled.store(on, std::memory_order_relaxed);
    return on;
}

u8 Log::IsEnabled()
{
    return enabled.load(std::memory_order_relaxed);
}

void Log::PushMessageMute()
{
    messageLevel.mute.fetch_add(1, std::memory_order_relaxed);
}

void Log::PushWarningMute()
{
    warningLevel.mute.fetch_add(1, std::memory_order_relaxed);
}

void Log::PushErrorMute()
{
    errorLevel.mute.fetch_add(1, std::memory_order_relaxed);
}

void Log::PopMessageMute()
{
    messageLevel.mute.fetch_sub(1, std::memory_order_relaxed);
}

void Log::PopWarningMute()
{
    warningLevel.mute.fetch_sub(1, std::memory_order_relaxed);
}

void Log::PopErrorMute()
{
    errorLevel.mute.fetch_sub(1, std::memory_order_relaxed);
}

void Log::SetFile(std::FILE* file)
{
    // Taking the line lock means no writer still uses the old stream once this returns,
    // so the caller may close it right away.
    std::lock_guard<std::mutex> lock(streamMutex);
    stream.store(file, std::memory_order_relaxed);
}

void Log::SetMessageCallback(Callback callback)
{
    messageLevel.callback.store(callback, std::memory_order_release);
}

void Log::SetWarningCallback(Callback callback)
{
    warningLevel.callback.store(callback, std::memory_order_release);
}

void Log::SetErrorCallback(Callback callback)
{
    errorLevel.callback.store(callback, std::memory_order_release);
}

void Log::ResetCategories()
{
    std::lock_guard<std::mutex> lock(categoryMutex);
    std::memset(categoryNames, 0, sizeof(categoryNames));
    std::strcpy(categoryNames[0], "None");
}

void Log::SetCategoryName(i32 index, const char* name)
{
    if (!ValidCategory(index) || name == nullptr)
        return;
    std::lock_guard<std::mutex> lock(categoryMutex);
    char* entry = categoryNames[index];
    if (entry[0] != '\0')
        return;
    std::strncpy(entry, name, kCategoryNameSize - 1);
    entry[kCategoryNameSize - 1] = '\0';
}

void Log::ClearCategories()
{
    std::lock_guard<std::mutex> lock(categoryMutex);
    std::memset(categoryNames, 0, sizeof(categoryNames));
}

void Log::GetCategoryName(i32 index, char* out, u32 size)
{
    if (out == nullptr || size == 0)
        return;
    out[0] = '\0';
    if (!ValidCategory(index))
        return;
    std::lock_guard<std::mutex> lock(categoryMutex);
    std::strncpy(out, categoryNames[index], size - 1);
    out[size - 1] = '\0';
}

void Log::ResetWholeLogWindowForTesting()
{
    std::lock_guard<std::mutex> lock(wholeLog.mutex);
    wholeLog.start = -1.0;
    wholeLog.used = 0;
    wholeLog.dropped = 0;
}

void Log::SetClock(Clock source)
{
    timeSource.store(source, std::memory_order_relaxed);
}

void Log::PushFlushHold()
{
    flushHolds.fetch_add(1, std::memory_order_relaxed);
}

void Log::PopFlushHold()
{
    if (flushHolds.fetch_sub(1, std::memory_order_relaxed) != 1)
        return;
    std::lock_guard<std::mutex> lock(streamMutex);
    if (std::FILE* file = stream.load(std::memory_order_relaxed); file != nullptr) {
        std::fflush(file);
        flushes.fetch_add(1, std::memory_order_relaxed);
    }
}

u64 Log::GetFlushCount()
{
    return flushes.load(std::memory_order_relaxed);
}

} // namespace Corvane::EngineCore
