#include "Shell/PlayerView.h"

#include "Shell/Accelerometer.h"
#include "Shell/ClientBridge.h"
#include "Shell/CloudStore.h"
#include "Shell/FrameLoop.h"
#include "Shell/GameCenterController.h"
#include "Shell/GamepadController.h"
#include "Shell/HeadlessView.h"
#include "Shell/InstallAttribution.h"
#include "Shell/KeyNames.h"
#include "Shell/MPVMoviePlayer.h"
#include "Shell/NotificationCenter.h"
#include "Shell/NullMoviePlayer.h"
#include "Shell/SDLWindowView.h"
#include "Shell/ScriptedInput.h"
#include "Shell/TouchInput.h"
#include "Shell/WakeUpWWAN.h"

#include "ClientCore/Engine/ClientAPI.h"
#include "ClientCore/Engine/ClientEngine.h"
#include "ClientCore/Network/NameResolver.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/K7ZX/PluginSignature.h"
#include "EngineCore/Kernel/NativePluginExtractor.h"
#include "EngineCore/HighLevel/Rendering/SceneOceanUpdater.h"
#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Maths/Math.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Location/LocationDelegate.h"

#include <lodepng.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>
#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

namespace {

using Clock = FrameTimer::Clock;

std::atomic<bool> terminationRequested{false};

// After a quit request the player ends by itself, step by step (the main loop's end, the
// screenshot, each stage of the shutdown). Should its main thread go five seconds without a step
// while it waits rather than works (it spent under a tenth of that time on the processor or
// ready for one: an engine call blocked on a file or a peer, where no hook reaches), or a minute
// without a step whatever it does, the player exits all the same. A loaded machine that ends
// slowly but surely is never cut short: the main thread is working then, if mostly waiting for
// its turn on a processor, and each step starts the count afresh. Once the shutdown is done,
// what is left is the process's own exit, which nothing here holds.
constexpr long long kQuitWaitMilliseconds = 5000;
constexpr long long kQuitWorkMilliseconds = 60000;
// Posted by the first quit request; a thread of its own waits on it (sem_post is safe inside a
// signal handler, unlike starting a thread or taking a lock).
sem_t quitAsked;
std::atomic<bool> quitDeadlineArmed{false};
std::atomic<long long> lastQuitStep{0};
std::atomic<long long> lastQuitStepWork{0};
std::atomic<bool> shutdownDone{false};
std::atomic<int> interruptsSeen{0};
clockid_t mainThreadClock = CLOCK_MONOTONIC;
// The kernel's scheduler figures of the main thread, when they can be read; empty otherwise.
char mainThreadFigures[64] = {};
std::atomic<long long> lastWorkRead{0};

// Milliseconds of a clock; clock_gettime is safe inside a signal handler.
long long Milliseconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// The main thread's nanoseconds on a processor and ready to run with none free: the first two
// figures of its schedstat file. Only open, read and close: safe inside a signal handler.
bool ReadMainThreadFigures(long long& running, long long& ready)
{
    const int saved = errno;
    const int file = open(mainThreadFigures, O_RDONLY | O_CLOEXEC);
    char text[128];
    ssize_t got = -1;
    if (file >= 0) {
        got = read(file, text, sizeof text);
        close(file);
    }
    errno = saved;
    long long figures[2] = {0, 0};
    ssize_t at = 0;
    for (long long& figure : figures) {
        const ssize_t start = at;
        for (; at < got && text[at] >= '0' && text[at] <= '9'; ++at)
            figure = figure * 10 + (text[at] - '0');
        if (at == start || at >= got || (text[at] != ' ' && text[at] != '\n'))
            return false;
        ++at;
    }
    running = figures[0];
    ready = figures[1];
    return true;
}

// Milliseconds the main thread has worked: on a processor or ready for one (a loaded machine
// keeps a working thread waiting for its turn most of the time). Where the scheduler's figures
// cannot be read, its processor time alone.
long long MainThreadWork()
{
    long long running = 0, ready = 0;
    if (mainThreadFigures[0] == '\0')
        return Milliseconds(mainThreadClock);
    if (ReadMainThreadFigures(running, ready))
        lastWorkRead.store((running + ready) / 1000000, std::memory_order_relaxed);
    return lastWorkRead.load(std::memory_order_relaxed);
}

void MarkQuitStep()
{
    lastQuitStepWork.store(MainThreadWork(), std::memory_order_release);
    lastQuitStep.store(Milliseconds(CLOCK_MONOTONIC), std::memory_order_release);
}

void ArmQuitDeadline()
{
    if (quitDeadlineArmed.exchange(true))
        return;
    MarkQuitStep();
    sem_post(&quitAsked);
}

void WatchQuitDeadline()
{
    while (sem_wait(&quitAsked) != 0) {
    }
    while (!shutdownDone.load(std::memory_order_acquire)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long long since = Milliseconds(CLOCK_MONOTONIC) - lastQuitStep.load(std::memory_order_acquire);
        const long long worked = MainThreadWork() - lastQuitStepWork.load(std::memory_order_acquire);
        const bool waiting = since >= kQuitWaitMilliseconds && worked * 10 < since;
        if ((!waiting && since < kQuitWorkMilliseconds) || shutdownDone.load(std::memory_order_acquire))
            continue;
        static const char kWaiting[] = "k7zplayer: still running 5 seconds after the quit request; exiting now\n";
        static const char kWorking[] = "k7zplayer: still running a minute after the quit request; exiting now\n";
        const char* line = waiting ? kWaiting : kWorking;
        if (write(STDERR_FILENO, line, std::strlen(line)) < 0) {
        }
        _exit(1);
    }
}

// Once per process. The thread takes no signal itself, so that each reaches a thread that acts.
void StartQuitDeadline()
{
    static bool started = false;
    if (started || sem_init(&quitAsked, 0, 0) != 0)
        return;
    started = true;
    // Called on the main thread: the watch reads how much of the processor it takes.
    if (pthread_getcpuclockid(pthread_self(), &mainThreadClock) != 0)
        mainThreadClock = CLOCK_MONOTONIC;
    std::snprintf(mainThreadFigures, sizeof mainThreadFigures, "/proc/self/task/%ld/schedstat",
                  static_cast<long>(gettid()));
    long long running = 0, ready = 0;
    if (!ReadMainThreadFigures(running, ready))
        mainThreadFigures[0] = '\0';
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    std::thread(&WatchQuitDeadline).detach();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// A handler that never returns is ended too, so that the loop sees the request. A second
// SIGINT (a user pressing Ctrl+C again) does not wait at all.
void RequestTermination(int signal)
{
    if (signal == SIGINT && interruptsSeen.fetch_add(1) > 0) {
        static const char kLine[] = "k7zplayer: interrupted again; exiting now\n";
        if (write(STDERR_FILENO, kLine, sizeof kLine - 1) < 0) {
        }
        _exit(128 + SIGINT);
    }
    terminationRequested = true;
    ArmQuitDeadline();
    Corvane::EngineCore::ScriptInterrupt::Request();
    // Wherever the signal landed, a read or an open that holds the scripts' thread returns.
    Corvane::EngineCore::ScriptInterrupt::InterruptScriptThread();
}

// Installed without SA_RESTART, so that a read or an open blocked on the thread that takes the
// signal returns rather than carrying on.
void InstallQuitSignal(int signal)
{
    struct sigaction action {};
    action.sa_handler = &RequestTermination;
    action.sa_flags = 0;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
}

// Runs inside a script call that goes on and on: the window's events are read here, since the
// loop that reads them waits for the call. They stay queued for the loop.
bool WindowCloseAsked()
{
    SDL_PumpEvents();
    if (SDL_HasEvent(SDL_QUIT) != SDL_TRUE && !SDLWindowView::WasDestroyed())
        return false;
    ArmQuitDeadline();
    return true;
}

// The same, from the watch's thread while the thread that reads events is held (blocked in the
// kernel, where the count hook never runs): the close is found in the display's queue, left there.
bool WindowCloseQueued()
{
    if (!SDLWindowView::IsCloseQueued())
        return false;
    ArmQuitDeadline();
    return true;
}

bool IsDirectory(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The home folder is made when missing; one that is not a folder, cannot be made or cannot be
// written is refused with the reason, rather than leaving the run without log, saves or settings.
bool PrepareHomeFolder(const std::string& path, std::string& why)
{
    struct stat info {};
    if (stat(path.c_str(), &info) == 0) {
        if (!S_ISDIR(info.st_mode)) {
            why = "it is not a folder";
            return false;
        }
    } else {
        std::error_code failure;
        std::filesystem::create_directories(path, failure);
        if (failure) {
            why = "it cannot be made (" + failure.message() + ")";
            return false;
        }
    }
    if (access(path.c_str(), W_OK | X_OK) != 0) {
        why = "it cannot be written (" + std::string(std::strerror(errno)) + ")";
        return false;
    }
    return true;
}

bool IsFile(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string EnvironmentFolder(const char* variable, const char* fallbackUnderHome)
{
    const char* value = std::getenv(variable);
    if (value != nullptr && *value == '/')
        return value;
    const char* homeFolder = std::getenv("HOME");
    if (homeFolder != nullptr && *homeFolder == '/')
        return std::string(homeFolder) + fallbackUnderHome;
    return ".";
}

// The engine's screenshot callback for --screenshot: the encoded file goes to the named path.
bool WriteScreenshot(Corvane::EngineCore::GamePlayer*, const Corvane::EngineCore::String&,
                     const Corvane::EngineCore::Buffer& file, void* path)
{
    std::ofstream out(*static_cast<const std::string*>(path), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.GetData()), static_cast<std::streamsize>(file.GetLength()));
    return static_cast<bool>(out);
}

NotificationCenter::Parameters ApplicationParameters() { return {{"application", "k7zplayer"}}; }

void Post(const char* name) { NotificationCenter::Shared().PostNotification(name, ApplicationParameters()); }

int PlayOverlayMovie(const char* name, void* loop) { return static_cast<FrameLoop*>(loop)->PlayOverlayMovieFile(Corvane::EngineCore::Origin::Game, name); }

} // namespace

PlayerView::PlayerView(const PlayerCommandLine& line) : commandLine(line) {}

PlayerView::~PlayerView() = default;

std::string PlayerView::DefaultHomeFolder() { return EnvironmentFolder("XDG_DATA_HOME", "/.local/share") + "/k7zplayer"; }

std::string PlayerView::CacheFolder() { return EnvironmentFolder("XDG_CACHE_HOME", "/.cache") + "/k7zplayer/Cache"; }

bool PlayerView::IsLandscape(int orientationCode) { return orientationCode < 4 || orientationCode > 6; }

int PlayerView::Start()
{
    // A screenshot that could not be written is known before the run, not after it.
    if (const std::string& shot = commandLine.GetScreenshotPath(); !shot.empty()) {
        const std::size_t slash = shot.rfind('/');
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : shot.substr(0, slash);
        const char* why = !IsDirectory(folder)                    ? "there is no such folder"
                          : access(folder.c_str(), W_OK | X_OK) != 0 ? "the folder cannot be written"
                                                                     : nullptr;
        if (why != nullptr) {
            std::fprintf(stderr, "k7zplayer: the screenshot %s cannot be written: %s\n", shot.c_str(), why);
            return 2;
        }
    }
    if (!IsDirectory(commandLine.GetBundleFolder())) {
        std::fprintf(stderr, "k7zplayer: no game bundle at %s\n", commandLine.GetBundleFolder().c_str());
        return 1;
    }
    // Pack URLs are absolute file URLs, whatever folder the player was started from.
    char* resolved = realpath(commandLine.GetBundleFolder().c_str(), nullptr);
    if (resolved == nullptr) {
        std::fprintf(stderr, "k7zplayer: no game bundle at %s\n", commandLine.GetBundleFolder().c_str());
        return 1;
    }
    bundle = resolved;
    std::free(resolved);
    const std::string mainPath = bundle + "/K7ZMain.zpq";
    const std::string startupPath = bundle + "/K7ZStartup.zpq";
    const std::string mainURI = "file://" + mainPath;
    const std::string startupURI = "file://" + startupPath;
    // The longest of the three names; a path that does not fit is refused, never cut short.
    if (startupURI.size() >= kMaxNameSize) {
        std::fprintf(stderr, "k7zplayer: the bundle path is too long (%zu characters at most)\n",
                     kMaxNameSize - 1 - std::string("file:///K7ZStartup.zpq").size());
        return 2;
    }
    if (!IsFile(mainPath)) {
        std::fprintf(stderr, "k7zplayer: the bundle %s has no K7ZMain.zpq\n", bundle.c_str());
        return 1;
    }
    std::string error;
    if (!commandLine.LoadBundleOptions(bundle + "/Info.cfg", error)) {
        std::fprintf(stderr, "k7zplayer: bad display option at %s\n", error.c_str());
        return 2;
    }
    const ShellSettings& settings = commandLine.GetSettings();
    WakeUpWWAN_SetHost(settings.wakeUpHost);
    Corvane::EngineCore::LocationSettings location;
    location.provider = settings.location == "fixed" ? "fixed" : "none";
    location.latitude = settings.latitude;
    location.longitude = settings.longitude;
    location.altitude = settings.altitude;
    location.magneticHeading = settings.magneticHeading;
    location.trueHeading = settings.trueHeading;
    Corvane::EngineCore::LocationDelegate_Configure(location);
    if (!settings.pluginFolder.empty())
        Corvane::EngineCore::GameFactory::SetPlayerPluginsFolder(settings.pluginFolder.c_str());
    if (!settings.pluginTrustRoots.empty())
        Corvane::EngineCore::PluginSignature::SetTrustedCertificates(settings.pluginTrustRoots.c_str());
    Corvane::EngineCore::NativePluginExtractor::SetAllowUnsignedPlugins(settings.unsignedPlugins);
    using Corvane::EngineCore::GameLimits;
    GameLimits::SetLocalURLsAllowed(settings.allowLocalURLs);
    GameLimits::SetOwnAddressesAllowed(settings.allowOwnAddresses);
    GameLimits::SetDownloadMemoryBytes(static_cast<Corvane::EngineCore::u32>(settings.downloadMemoryLimit));
    GameLimits::SetDownloadSeconds(static_cast<Corvane::EngineCore::u32>(settings.downloadTimeLimit));
    GameLimits::SetConnectSeconds(static_cast<Corvane::EngineCore::u32>(settings.connectTimeLimit));
    Corvane::ClientCore::NameResolver::SetNameServer(settings.nameServer.c_str());
    GameLimits::SetDiskReserveBytes(settings.diskReserve);
    GameLimits::SetPixelMapBytes(settings.pixelMapBudget);
    GameLimits::SetHUDComponentsPerUser(static_cast<Corvane::EngineCore::u32>(settings.hudComponentLimit));
    GameLimits::SetScriptMemoryBytes(settings.scriptMemoryLimit);
    Corvane::EngineCore::GameBudget::SetLimit(settings.gameMemoryLimit);

    Post("applicationDidFinishLaunchingWithOptions");
    home = commandLine.GetHomeFolder().empty() ? DefaultHomeFolder() : commandLine.GetHomeFolder();
    if (std::string why; !PrepareHomeFolder(home, why)) {
        std::fprintf(stderr, "k7zplayer: the home folder %s cannot be used: %s\n", home.c_str(), why.c_str());
        return 2;
    }
    const bool headless = commandLine.IsHeadless();
    if (headless)
        HeadlessView::UseSteppedClock();
    if (ClientBridge_Init("", home.c_str(), CacheFolder().c_str()) == 0) {
        std::fprintf(stderr, "k7zplayer: the engine could not start in %s\n", home.c_str());
        return 1;
    }
    if (headless) {
        Corvane::EngineCore::Math::SetRandomSeed(1);
        Corvane::EngineCore::Math::SetGaussianRandomSeed(1);
        // The ocean's worker must not decide which field a frame shows.
        Corvane::EngineCore::SceneOceanUpdater::SetLockstep(true);
    }
    if (headless) {
        if (!CreateHeadlessView(viewWidth, viewHeight))
            return 1;
    } else if (!CreateWindowView()) {
        return 1;
    }
    touch = std::make_unique<TouchInput>();
    if (window != nullptr)
        touch->SetGeometry(window->GetBackingWidth(), window->GetBackingHeight(), window->GetContentScale());
    else
        touch->SetGeometry(viewWidth, viewHeight, 1.0f);
    if (settings.movies == "null")
        movies = std::make_unique<NullMoviePlayer>(settings.nullMovieSeconds);
    else
        movies = std::make_unique<MPVMoviePlayer>(window);
    loop = std::make_unique<FrameLoop>(*host, movies.get());
    loop->SetBundleFolder(bundle);
    if (window != nullptr) {
        loop->GetKeyboard().startTextInput = [] {
            SDL_StartTextInput();
            return true;
        };
        loop->GetKeyboard().stopTextInput = [] { SDL_StopTextInput(); };
        window->onEvent = [this](const SDL_Event& event) { HandleEvent(event); };
    }
    if (!commandLine.GetInputPath().empty()) {
        script = std::make_unique<ScriptedInput>();
        if (!script->Load(commandLine.GetInputPath(), viewWidth, viewHeight, error)) {
            std::fprintf(stderr, "k7zplayer: %s\n", error.c_str());
            return 2;
        }
    }
    // In a window, scripted events go into SDL's queue addressed to the window and come back
    // through the window's own event path on the next pump, as a user's would.
    host->onPump = [this] {
        if (script == nullptr)
            return;
        for (SDL_Event event : script->TakeDue(ticks)) {
            if (window == nullptr) {
                HandleEvent(event);
                continue;
            }
            const Uint32 id = SDL_GetWindowID(window->GetWindow());
            switch (event.type) {
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP: event.button.windowID = id; break;
            case SDL_MOUSEMOTION: event.motion.windowID = id; break;
            case SDL_FINGERDOWN:
            case SDL_FINGERMOTION:
            case SDL_FINGERUP: event.tfinger.windowID = id; break;
            case SDL_TEXTINPUT: event.text.windowID = id; break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: event.key.windowID = id; break;
            case SDL_WINDOWEVENT: event.window.windowID = id; break;
            default: break;
            }
            if (SDL_PushEvent(&event) < 0)
                HandleEvent(event);
        }
    };
    ClientBridge_SetOverlayMovieHandler(PlayOverlayMovie, loop.get());
    void* view = host.get();
    if (headless && window == nullptr && commandLine.GetDriver() == PlayerCommandLine::Driver::None)
        view = nullptr;
    const char* startup = IsFile(startupPath) ? startupURI.c_str() : nullptr;
    // The start-up frame only starts the engine (the game is loaded by the next one): it is not
    // one of the frames counted by --frames, so that frame N is the N-th frame the game draws,
    // N/120 s after the start in a headless run.
    if (ClientBridge_Start(startup, mainURI.c_str(), view) != 0) {
        ClientBridge_RunOneFrame();
        loop->SetStartupMovie(bundle + "/Default.m4v");
    }
    return 0;
}

bool PlayerView::CreateHeadlessView(int& width, int& height)
{
    const PlayerDisplayOptions& options = commandLine.GetDisplayOptions();
    const float scale = options.EffectiveContentScale(kScreenScale);
    // Shaped as the window would be, so that a screenshot shows what the window shows.
    const bool landscape = IsLandscape(options.nativeOrientations);
    width = std::max(1, static_cast<int>(std::lround((landscape ? kDefaultHeight : kDefaultWidth) * scale)));
    height = std::max(1, static_cast<int>(std::lround((landscape ? kDefaultWidth : kDefaultHeight) * scale)));
    const int samples = options.EffectiveSamples(kMaxSamples);
    if (samples >= 2)
        std::fprintf(stderr, "k7zplayer: headless view of %dx%d pixels, content scale %g, %d samples\n", width,
                     height, static_cast<double>(scale), samples);
    else
        std::fprintf(stderr, "k7zplayer: headless view of %dx%d pixels, content scale %g, no multisampling\n", width,
                     height, static_cast<double>(scale));
    ClientBridge_SetBackingSize(width, height);
    // The driver is chosen once, here: an OpenGL ES 2.0 context whenever one can be made (driver
    // type 3), OpenGL ES 1.1 when the view option asks for it or 2.0 is missing (type 2), and
    // without any EGL context the game plays without graphics.
    Corvane::EngineCore::GFXDeviceGLES_Window_EGL* surface = nullptr;
    if (commandLine.GetDriver() == PlayerCommandLine::Driver::GLES) {
        using Window = Corvane::EngineCore::GFXDeviceGLES_Window_EGL;
        if (!options.forceGLES1)
            surface = Window::Create(static_cast<Corvane::EngineCore::u16>(width),
                                     static_cast<Corvane::EngineCore::u16>(height), 2);
        if (surface == nullptr)
            surface = Window::Create(static_cast<Corvane::EngineCore::u16>(width),
                                     static_cast<Corvane::EngineCore::u16>(height), 1);
        if (surface == nullptr)
            std::fprintf(stderr, "k7zplayer: no OpenGL ES window could be made: playing without graphics\n");
    }
    host = std::make_unique<HeadlessView>(surface);
    return true;
}

bool PlayerView::CreateWindowView()
{
    const PlayerDisplayOptions& options = commandLine.GetDisplayOptions();
    SDLWindowView::Options request;
    const bool landscape = IsLandscape(options.nativeOrientations);
    request.width = landscape ? kDefaultHeight : kDefaultWidth;
    request.height = landscape ? kDefaultWidth : kDefaultHeight;
    request.forceGLES1 = options.forceGLES1;
    request.contentScale = options.contentScaleFactor;
    request.msaaSamples = options.msaaSamples;
    window = SDLWindowView::Create(request);
    if (window == nullptr)
        return false;
    host.reset(window);
    viewWidth = request.width;
    viewHeight = request.height;
    std::fprintf(stderr, "k7zplayer: window of %dx%d points, OpenGL ES %s, %dx%d pixels, content scale %g, ",
                 viewWidth, viewHeight, window->IsGLES2() ? "2.0" : "1.1", window->GetBackingWidth(),
                 window->GetBackingHeight(), static_cast<double>(window->GetContentScale()));
    if (window->GetSamples() >= 2)
        std::fprintf(stderr, "%d samples\n", window->GetSamples());
    else
        std::fprintf(stderr, "no multisampling\n");
    return true;
}

void PlayerView::ShowSplash()
{
    if (window == nullptr)
        return;
    std::vector<unsigned char> pixels;
    unsigned width = 0, height = 0;
    bool loaded = viewHeight == 568 && lodepng::decode(pixels, width, height, bundle + "/Default-568h.png") == 0;
    if (!loaded)
        loaded = lodepng::decode(pixels, width, height, bundle + "/Default.png") == 0;
    if (loaded)
        window->ShowSplash(pixels, width, height);
}

void PlayerView::Launch()
{
    const ShellSettings& settings = commandLine.GetSettings();
    loop->DrawView();
    if (window != nullptr) {
        SDL_DisableScreenSaver();
        SDL_InitSubSystem(SDL_INIT_SENSOR | SDL_INIT_GAMECONTROLLER);
    }
    accelerometer = std::make_unique<Accelerometer>();
    if (window != nullptr)
        accelerometer->OpenSensor();
    loop->GetTimer().SetInterval(std::chrono::duration_cast<Clock::duration>(
                                     std::chrono::duration<double>(FrameLoop::kActiveInterval)),
                                 Clock::now());
    loop->GetTimer().Start(Clock::now());
    ShowSplash();
    loop->PlayDefaultMovieIfAny();
    InstallAttribution_Start(settings.attributionToken, "production");
    const double wait = settings.launchWait >= 0.0 ? settings.launchWait : (window != nullptr ? 3.0 : 0.0);
    if (wait > 0.0)
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
    GameCenter_Create(home + "/Achievements.txt");
    host->HideSplash();
    if (window != nullptr)
        gamepads = std::make_unique<GamepadController>();
    const std::string cloud = home + "/CloudStore";
    mkdir(cloud.c_str(), 0755);
    ICloud_SetStoreFolder(cloud);
    ICloud_Create();
}

void PlayerView::MainLoop()
{
    const unsigned long limit = commandLine.GetFrameLimit();
    const auto sampleInterval =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Accelerometer::kInterval));
    auto nextSample = Clock::now();
    // Headless and unpaced, ticks follow each other at once (the stepped clock keeps the game's
    // time), with an accelerometer sample every fourth.
    const bool paced = commandLine.GetSettings().paced || !commandLine.IsHeadless();
    while (!paced && !ended && !terminated && (limit == 0 || loop->GetFramesRun() < limit)) {
        if (terminationRequested)
            terminated = true;
        if (ticks++ % 4 == 0)
            accelerometer->Sample();
        if (ClientBridge_IsPaused())
            host->PumpEvents();
        ended = loop->DrawView();
    }
    while (!ended && !terminated && (limit == 0 || loop->GetFramesRun() < limit)) {
        FrameTimer& timer = loop->GetTimer();
        const auto wake = std::min(timer.GetDeadline(), nextSample);
        if (wake > Clock::now())
            std::this_thread::sleep_until(wake);
        if (terminationRequested)
            terminated = true;
        const auto now = Clock::now();
        if (now >= nextSample) {
            accelerometer->Sample();
            nextSample = std::max(nextSample + sampleInterval, now);
        }
        if (!terminated && timer.Fire(now)) {
            ++ticks;
            // A paused tick does nothing, but the window's events (a restore among them) still come.
            if (ClientBridge_IsPaused())
                host->PumpEvents();
            ended = loop->DrawView();
            TitleWindow();
        }
    }
    // However the loop ended (the last of the --frames frames, a game that ended by itself, a
    // close), the game ends as on a quit: a handler the shutdown runs (onApplicationWillQuit
    // among them) has the quit's grace, not all the time it likes, and the shutdown the quit's
    // deadline. A request made already keeps the time it was made at.
    ArmQuitDeadline();
    if (!Corvane::EngineCore::ScriptInterrupt::IsRequested())
        Corvane::EngineCore::ScriptInterrupt::Request();
    MarkQuitStep();
    if (terminated) {
        std::fprintf(stderr, "k7zplayer: closed after %lu frames\n", loop->GetFramesRun());
        Post("applicationWillTerminate");
        SDL_EnableScreenSaver();
    }
}

void PlayerView::HandleEvent(const SDL_Event& event)
{
    const auto viewPoint = [this](float x, float y, float& px, float& py) {
        int width = viewWidth, height = viewHeight;
        if (window != nullptr)
            SDL_GetWindowSize(window->GetWindow(), &width, &height);
        // The view is stretched over the window: a point of the window is a point of the view.
        px = x * static_cast<float>(viewWidth) / static_cast<float>(std::max(width, 1));
        py = y * static_cast<float>(viewHeight) / static_cast<float>(std::max(height, 1));
    };
    float px = 0.0f, py = 0.0f;
    switch (event.type) {
    case SDL_QUIT:
        // A close (or a scripted quit) read before the frame runs ends that frame's long work as
        // a signal does: the frame still runs, but a physics frame of many steps, say, stops.
        terminated = true;
        ArmQuitDeadline();
        if (!Corvane::EngineCore::ScriptInterrupt::IsRequested())
            Corvane::EngineCore::ScriptInterrupt::Request();
        break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_MINIMIZED && active) {
            active = false;
            Post("applicationWillResignActive");
            loop->ApplicationWillResignActive(Clock::now());
            Post("applicationDidEnterBackground");
        } else if (event.window.event == SDL_WINDOWEVENT_RESTORED && !active) {
            active = true;
            Post("applicationDidEnterForeground");
            ICloud_Synchronize();
            Post("applicationDidBecomeActive");
            loop->ApplicationDidBecomeActive(Clock::now());
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (event.button.button == SDL_BUTTON_LEFT) {
            viewPoint(static_cast<float>(event.button.x), static_cast<float>(event.button.y), px, py);
            touch->OnMouseButton(event.type == SDL_MOUSEBUTTONDOWN, px, py, event.button.clicks);
        }
        break;
    case SDL_MOUSEMOTION:
        viewPoint(static_cast<float>(event.motion.x), static_cast<float>(event.motion.y), px, py);
        touch->OnMouseMotion(px, py);
        break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
        const TouchInput::Phase phase = event.type == SDL_FINGERDOWN ? TouchInput::kBegan
                                        : event.type == SDL_FINGERUP ? TouchInput::kEnded
                                                                     : TouchInput::kMoved;
        touch->OnFinger(event.tfinger.fingerId, phase, event.tfinger.x * static_cast<float>(viewWidth),
                        event.tfinger.y * static_cast<float>(viewHeight));
        break;
    }
    case SDL_TEXTINPUT: loop->GetKeyboard().OnTextInput(event.text.text); break;
    case SDL_KEYDOWN: {
        // While an edit box has the keyboard, its text comes from the typed text (Return and
        // Backspace included) and the keys stay out of the key state: the edit box would type
        // the key a second time from it.
        const bool editing = loop->GetKeyboard().IsVisible();
        if (event.key.keysym.sym == SDLK_RETURN || event.key.keysym.sym == SDLK_KP_ENTER)
            loop->GetKeyboard().OnReturn();
        else if (event.key.keysym.sym == SDLK_BACKSPACE)
            loop->GetKeyboard().OnBackspace();
        else if (event.key.keysym.sym == SDLK_ESCAPE)
            loop->LeaveMovie();
        if (const int code = KeyNames::CodeOf(event.key.keysym.sym); code >= 0 && !editing && event.key.repeat == 0)
            ClientBridge_OnKeyboardKey(static_cast<unsigned char>(code), true);
        break;
    }
    case SDL_KEYUP:
        if (const int code = KeyNames::CodeOf(event.key.keysym.sym); code >= 0)
            ClientBridge_OnKeyboardKey(static_cast<unsigned char>(code), false);
        break;
    default:
        if (gamepads != nullptr)
            gamepads->HandleEvent(event);
        break;
    }
}

void PlayerView::Stop()
{
    MarkQuitStep();
    Corvane::EngineCore::ScriptInterrupt::StopWatching();
    if (movies != nullptr)
        movies->Stop();
    MarkQuitStep();
    ClientBridge_Shutdown();
    MarkQuitStep();
    ClientBridge_SetOverlayMovieHandler(nullptr, nullptr);
    gamepads.reset();
    accelerometer.reset();
    movies.reset();
    MarkQuitStep();
    loop.reset();
    MarkQuitStep();
    host.reset();
    window = nullptr;
    WakeUpWWAN_Reset();
    GameCenter_Destroy();
    shutdownDone.store(true, std::memory_order_release);
    // SDL stays up until the process ends: quitting its video layer would terminate the EGL
    // display, after which the GL driver leaves blocks behind (the engine keeps its display for
    // the life of the process for the same reason).
}

int PlayerView::Run()
{
    // A termination asked for during the start is honoured once the launch is done.
    StartQuitDeadline();
    InstallQuitSignal(SIGTERM);
    InstallQuitSignal(SIGINT);
    if (const int status = Start(); status != 0) {
        Stop();
        return status;
    }
    // A handler that never returns is ended by closing the window too; a quit reaches a call
    // blocked in the kernel through the interrupt signal, with or without a window.
    // The run ends with its game: the game's own quit is a quit request too.
    Corvane::EngineCore::ScriptInterrupt::SetGameQuitIsRequest(true);
    if (window != nullptr)
        Corvane::EngineCore::ScriptInterrupt::StartWatching(&WindowCloseAsked, &WindowCloseQueued);
    else
        Corvane::EngineCore::ScriptInterrupt::StartWatching(nullptr, nullptr);
    Launch();
    if (quitDeadlineArmed)
        MarkQuitStep();
    MainLoop();
    // A pack that cannot be played is a failed run, reported in one line.
    const std::string packError = ClientBridge_GetPackLoadError();
    // Closing the window ends the run too: its last frame is the picture.
    const bool shot = commandLine.GetScreenshotPath().empty() || SaveScreenshot();
    MarkQuitStep();
    Stop();
    if (!packError.empty()) {
        std::fprintf(stderr, "k7zplayer: cannot play %s\n", packError.c_str());
        return 1;
    }
    return shot ? 0 : 1;
}

// The window bears the game's name once the game is loaded.
void PlayerView::TitleWindow()
{
    if (window == nullptr || titled)
        return;
    Corvane::ClientCore::ClientEngine* engine = Corvane::ClientCore::GetClientEngine();
    const Corvane::EngineCore::Game* game = engine != nullptr ? engine->GetGame() : nullptr;
    if (game == nullptr || game->GetName().IsEmpty())
        return;
    window->SetTitle(game->GetName().GetBuffer());
    titled = true;
}

// The last frame through the engine's own screenshot path, delivered to the named file.
bool PlayerView::SaveScreenshot() const
{
    using namespace Corvane;
    ClientCore::ClientEngine* engine = ClientCore::GetClientEngine();
    EngineCore::Game* game = engine != nullptr ? engine->GetGame() : nullptr;
    const std::string& path = commandLine.GetScreenshotPath();
    // The frame lives in the window's context, which cannot be read once the window is gone.
    if (window != nullptr && SDLWindowView::WasDestroyed()) {
        std::fprintf(stderr, "k7zplayer: no screenshot could be written to %s: the window was destroyed\n",
                     path.c_str());
        return false;
    }
    bool written = false;
    if (game != nullptr) {
        const EngineCore::Game::ScreenshotCallback previous = game->GetScreenshotCallback();
        void* previousData = game->GetScreenshotCallbackData();
        game->SetScreenshotCallback(&WriteScreenshot, const_cast<std::string*>(&path));
        written = game->SaveScreenshot(EngineCore::String(path.c_str()), false, 0, 0);
        game->SetScreenshotCallback(previous, previousData);
    }
    if (!written)
        std::fprintf(stderr, "k7zplayer: no screenshot could be written to %s\n", path.c_str());
    return written;
}
