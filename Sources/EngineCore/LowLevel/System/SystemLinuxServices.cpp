// Linux back end of the System layer: application and display services. Without a phone's
// frameworks, the idle timer, clipboard and vibration are small in-process layers whose
// state can be read back.
#include "EngineCore/LowLevel/System/System.h"

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/System/DisplayMode.h"

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace Corvane::EngineCore {

namespace {

// The main screen until a display exists.
constexpr DisplayMode kDefaultScreen{1280, 720, 96};
constexpr float kVibrationThreshold = 0.5f;

// EGL names, looked up in the running process so that this layer needs no EGL library.
constexpr int kEGLContextClientVersion = 0x3098;
constexpr int kEGLDraw = 0x3059;
constexpr int kEGLWidth = 0x3057;
constexpr int kEGLHeight = 0x3056;
using EGLGetCurrent = void* (*)();
using EGLGetCurrentSurface = void* (*)(int which);
using EGLQueryContext = unsigned (*)(void* display, void* context, int attribute, int* value);

std::atomic<bool> wakeLock{false};
std::atomic<u32> vibrationCount{0};
std::atomic<float> lastVibrationMagnitude{0.0f};

// The text a game put on the clipboard and its share of the game budget, replaced together.
struct Clipboard {
    Mutex mutex;
    std::shared_ptr<const std::string> text;
    GameBudgetShare share;
};

Clipboard& TheClipboard()
{
    static Clipboard clipboard;
    return clipboard;
}

int CurrentContextClientVersion()
{
    auto getContext = reinterpret_cast<EGLGetCurrent>(dlsym(RTLD_DEFAULT, "eglGetCurrentContext"));
    auto getDisplay = reinterpret_cast<EGLGetCurrent>(dlsym(RTLD_DEFAULT, "eglGetCurrentDisplay"));
    auto queryContext = reinterpret_cast<EGLQueryContext>(dlsym(RTLD_DEFAULT, "eglQueryContext"));
    if (getContext == nullptr || getDisplay == nullptr || queryContext == nullptr)
    {
        return 0;
    }
    void* context = getContext();
    int version = 0;
    if (context == nullptr || !queryContext(getDisplay(), context, kEGLContextClientVersion, &version))
    {
        return 0;
    }
    return version;
}

// The size of the current context's drawing surface (the window's pbuffer); false without one.
bool CurrentSurfaceSize(u16& width, u16& height)
{
    auto getSurface = reinterpret_cast<EGLGetCurrentSurface>(dlsym(RTLD_DEFAULT, "eglGetCurrentSurface"));
    auto getDisplay = reinterpret_cast<EGLGetCurrent>(dlsym(RTLD_DEFAULT, "eglGetCurrentDisplay"));
    auto querySurface = reinterpret_cast<EGLQueryContext>(dlsym(RTLD_DEFAULT, "eglQuerySurface"));
    if (getSurface == nullptr || getDisplay == nullptr || querySurface == nullptr)
    {
        return false;
    }
    void* surface = getSurface(kEGLDraw);
    int w = 0;
    int h = 0;
    if (surface == nullptr || !querySurface(getDisplay(), surface, kEGLWidth, &w) ||
        !querySurface(getDisplay(), surface, kEGLHeight, &h) || w <= 0 || h <= 0)
    {
        return false;
    }
    width = static_cast<u16>(w);
    height = static_cast<u16>(h);
    return true;
}

} // namespace

void System::SetWakeLock(bool on)
{
    wakeLock.store(on);
}

bool System::GetWakeLock()
{
    return wakeLock.load();
}

void System::SetStatusBarOrientation(i32)
{
    // No status bar on this platform.
}

bool System::SetClipboardText(const char* text, u32 length)
{
    if (text == nullptr || length == 0)
    {
        return true;
    }
    // The new text is counted and made before the old one goes: both are held for a moment.
    GameBudgetShare share;
    if (!share.Take(length, "Clipboard text"))
    {
        return false;
    }
    std::shared_ptr<const std::string> copy;
    try
    {
        copy = std::make_shared<const std::string>(text, length);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
    Clipboard& clipboard = TheClipboard();
    clipboard.mutex.Lock();
    std::swap(clipboard.text, copy);
    std::swap(clipboard.share, share);
    clipboard.mutex.Unlock();
    // The old text and its share go here, outside the lock (unless a reader still holds it).
    return true;
}

bool System::SetClipboardText(const String& text)
{
    return SetClipboardText(text.GetBuffer(), text.GetCharacterCount());
}

std::shared_ptr<const std::string> System::ShareClipboardText()
{
    Clipboard& clipboard = TheClipboard();
    clipboard.mutex.Lock();
    std::shared_ptr<const std::string> text = clipboard.text;
    clipboard.mutex.Unlock();
    return text;
}

bool System::GetClipboardText(String& text)
{
    text.Empty();
    const std::shared_ptr<const std::string> held = ShareClipboardText();
    if (held != nullptr && !held->empty())
    {
        text.AppendBytes(static_cast<u32>(held->size()), held->data());
    }
    return !text.IsEmpty();
}

bool System::RequestVibration(float magnitude)
{
    if (!(std::fabs(magnitude) > kVibrationThreshold))
    {
        return false;
    }
    lastVibrationMagnitude.store(magnitude);
    vibrationCount.fetch_add(1);
    return true;
}

u32 System::GetVibrationCount()
{
    return vibrationCount.load();
}

float System::GetLastVibrationMagnitude()
{
    return lastVibrationMagnitude.load();
}

// The one display is the current window's surface; before a window exists, the default screen.
bool System::GetCurrentDisplayMode(GFXDevice&, DisplayMode& mode)
{
    mode = kDefaultScreen;
    CurrentSurfaceSize(mode.width, mode.height);
    return true;
}

bool System::GetDisplayModes(GFXDevice& device, Array<DisplayMode, MemoryCategory::None>& modes)
{
    modes.RemoveAll(false, true);
    DisplayMode mode;
    if (GetCurrentDisplayMode(device, mode))
    {
        modes.Add(mode);
    }
    return !modes.IsEmpty();
}

u32 System::DetectGraphicsDriver(GFXDevice&)
{
    return CurrentContextClientVersion() >= 2 ? 3 : 2;
}

bool System::SetDisplayMode(GFXDevice&, u32, u32)
{
    return false;
}

} // namespace Corvane::EngineCore
