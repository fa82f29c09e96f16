/*
 * Shows the game's picture in an SDL window through OpenGL ES 2 or later, or 1.1 when that fails
 * or is asked for. Drawing goes to an off-screen framebuffer sized by the content scale:
 * BindFramebuffer selects the target, Resolve and Discard finish a multisampled frame, and Present
 * scales the image over the window and swaps. The engine's context is the one left current between
 * calls; presenting on 1.1 and movie frames borrow other contexts and then hand back, so
 * BeginMovieFrame must be paired with EndMovieFrame. The GL table, the loss flag and the close
 * watch belong to the process and follow one window at a time. PumpEvents passes SDL's events to
 * the callbacks and turns a lost window into a quit event.
 */
#include "Shell/SDLWindowView.h"

#include "Shell/ClientBridge.h"

#include <GLES3/gl3.h>
#include <SDL_syswm.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// A window destroyed by another client (not closed through the window manager) makes every
// later request on it fail with BadWindow, BadDrawable or BadMatch, and Xlib's own handler
// ends the process on the first. The handler below notes the loss instead, and the view ends
// the run as a close does. Xlib is reached through the library SDL loaded, as SDL reaches it.
struct XErrorRecord {
    // The fields follow the order and types of Xlib's XErrorEvent, because Xlib passes a pointer
    // to its own structure; reordering or resizing one would make the handler read the wrong
    // bytes.
    int type;
    void* display;
    unsigned long resourceId;
    unsigned long serial;
    unsigned char errorCode;
    unsigned char requestCode;
    unsigned char minorCode;
};
using XErrorHandler = int (*)(void*, XErrorRecord*);
constexpr unsigned char kBadWindow = 3, kBadDrawable = 9;

// Atomic because Xlib calls the handler on whichever thread is talking to the display, while the
// view may read the flag on another.
std::atomic<bool> windowLost{false};
// Zero means that no window is watched yet, and OnXError then matches no error against it.
std::atomic<unsigned long> watchedWindow{0};
XErrorHandler previousXHandler = nullptr;

// Xlib calls this in the middle of its own work, where no further X request may be made, so it
// only compares, sets a flag or forwards. An error unrelated to the watched window still reaches
// the earlier handler as long as the window exists.
int OnXError(void* display, XErrorRecord* error)
{
    const unsigned long watched = watchedWindow.load();
    if (watched != 0 && (error->errorCode == kBadWindow || error->errorCode == kBadDrawable) &&
        error->resourceId == watched) {
        windowLost = true;
        return 0;
    }
    // After the loss, what is drawn for the window fails in further ways; none of it matters.
    if (windowLost)
        return 0;
    // Xlib ignores the returned value; it is passed on only to keep the handler's signature.
    return previousXHandler != nullptr ? previousXHandler(display, error) : 0;
}

// Does nothing unless SDL runs on X11, so under another video driver the loss flag stays false and
// PumpEvents adds no quit event.
void WatchForDestruction(SDL_Window* window)
{
    SDL_SysWMinfo info;
    // SDL reads the version to learn which layout of the structure the caller was built with, and
    // refuses the query if it is not filled in first.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return;
    // RTLD_NOLOAD yields a handle only if the library is already in the process, so the handler is
    // installed in the same Xlib that SDL uses and a second one is not brought in.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr)
        return;
    using SetHandler = XErrorHandler (*)(XErrorHandler);
    auto set = reinterpret_cast<SetHandler>(dlsym(xlib, "XSetErrorHandler"));
    if (set != nullptr) {
        // The window and the flag are set before the handler goes in, so that the first error it
        // receives is already compared with the right window.
        watchedWindow = static_cast<unsigned long>(info.info.x11.window);
        windowLost = false;
        XErrorHandler previous = set(&OnXError);
        // When a second window is watched, Xlib returns OnXError itself as the previous handler.
        // Storing it would make OnXError forward an unrelated error to itself without end, so the
        // handler saved the first time is kept.
        if (previous != &OnXError)
            previousXHandler = previous;
    }
    // Gives back only the reference taken by dlopen above; the library stays loaded through the
    // others, so the installed handler remains in use.
    dlclose(xlib);
}

// A close asked for while the thread that reads the window's events is held (a script call
// blocked in the kernel) is looked for from another thread, in the queue of the display SDL
// opened. Xlib allows that only once it was told to lock its displays before any was opened.
using XInitThreadsFunction = int (*)();
using XInternAtomFunction = unsigned long (*)(Display*, const char*, int);
using XCheckIfEventFunction = int (*)(Display*, XEvent*, int (*)(Display*, XEvent*, char*), char*);

struct CloseWatch {
    // Doubles as the ready flag. WatchForClose stores it last and IsCloseQueued loads it first, so
    // a thread that sees a display also sees the window, the atoms and the function written before
    // it.
    std::atomic<Display*> display{nullptr};
    unsigned long window = 0;
    unsigned long protocols = 0;
    unsigned long deleteWindow = 0;
    XCheckIfEventFunction checkIfEvent = nullptr;
};
CloseWatch closeWatch;

// Must run before SDL opens its display, which is why Create calls it ahead of SDL_InitSubSystem.
// A later call changes nothing.
void PrepareXlibForThreads()
{
    static bool done = false;
    if (done)
        return;
    // Set before the library is looked for, so a failed attempt is not repeated either.
    done = true;
    // The system's Xlib, which SDL loads too; it stays loaded for the life of the process.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY);
    if (xlib == nullptr)
        return;
    if (auto init = reinterpret_cast<XInitThreadsFunction>(dlsym(xlib, "XInitThreads")))
        init();
}

// Finds a close request among the queued events without taking any out of the queue.
int IsCloseRequest(Display*, XEvent* event, char* found)
{
    // The union member may be read before the type is known, since the type test comes first in
    // the condition and the message fields count only when it holds.
    const XClientMessageEvent& message = event->xclient;
    if (event->type == ClientMessage && message.window == closeWatch.window &&
        message.message_type == closeWatch.protocols &&
        static_cast<unsigned long>(message.data.l[0]) == closeWatch.deleteWindow)
        *found = 1;
    // Zero tells XCheckIfEvent that the event does not match, so it leaves it queued for SDL and
    // goes on to the next. The answer travels through the found byte instead of the return value.
    return 0;
}

// Needs the final window, as it records its X identifier. If Xlib or either function is not found,
// the display stays null and IsCloseQueued reports only a lost window.
void WatchForClose(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return;
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr)
        return;
    auto intern = reinterpret_cast<XInternAtomFunction>(dlsym(xlib, "XInternAtom"));
    closeWatch.checkIfEvent = reinterpret_cast<XCheckIfEventFunction>(dlsym(xlib, "XCheckIfEvent"));
    if (intern != nullptr && closeWatch.checkIfEvent != nullptr) {
        closeWatch.window = static_cast<unsigned long>(info.info.x11.window);
        // The 0 asks Xlib to create the atom if it does not exist, so the comparison in
        // IsCloseRequest has a real value to work with.
        closeWatch.protocols = intern(info.info.x11.display, "WM_PROTOCOLS", 0);
        closeWatch.deleteWindow = intern(info.info.x11.display, "WM_DELETE_WINDOW", 0);
        closeWatch.display = info.info.x11.display;
    }
    dlclose(xlib);
}

// OpenGL ES 1.1 names that ES 3 headers lack.
constexpr GLenum kModelView = 0x1700, kProjection = 0x1701, kVertexArray = 0x8074, kTexCoordArray = 0x8078,
                 kTextureEnv = 0x2300, kTextureEnvMode = 0x2200, kReplace = 0x1E01;

// The entry points the view uses, from the current context's driver. On 1.1 the framebuffer
// objects come from the OES extension under suffixed names.
struct GL {
    void(GL_APIENTRY* GenFramebuffers)(GLsizei, GLuint*);
    void(GL_APIENTRY* BindFramebuffer)(GLenum, GLuint);
    void(GL_APIENTRY* DeleteFramebuffers)(GLsizei, const GLuint*);
    void(GL_APIENTRY* GenRenderbuffers)(GLsizei, GLuint*);
    void(GL_APIENTRY* BindRenderbuffer)(GLenum, GLuint);
    void(GL_APIENTRY* DeleteRenderbuffers)(GLsizei, const GLuint*);
    void(GL_APIENTRY* RenderbufferStorage)(GLenum, GLenum, GLsizei, GLsizei);
    void(GL_APIENTRY* RenderbufferStorageMultisample)(GLenum, GLsizei, GLenum, GLsizei, GLsizei);
    void(GL_APIENTRY* FramebufferRenderbuffer)(GLenum, GLenum, GLenum, GLuint);
    void(GL_APIENTRY* FramebufferTexture2D)(GLenum, GLenum, GLenum, GLuint, GLint);
    GLenum(GL_APIENTRY* CheckFramebufferStatus)(GLenum);
    void(GL_APIENTRY* BlitFramebuffer)(GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLint, GLbitfield, GLenum);
    void(GL_APIENTRY* InvalidateFramebuffer)(GLenum, GLsizei, const GLenum*);
    void(GL_APIENTRY* GetIntegerv)(GLenum, GLint*);
    GLboolean(GL_APIENTRY* IsEnabled)(GLenum);
    void(GL_APIENTRY* Enable)(GLenum);
    void(GL_APIENTRY* Disable)(GLenum);
    void(GL_APIENTRY* Viewport)(GLint, GLint, GLsizei, GLsizei);
    void(GL_APIENTRY* ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
    void(GL_APIENTRY* Clear)(GLbitfield);
    void(GL_APIENTRY* GenTextures)(GLsizei, GLuint*);
    void(GL_APIENTRY* BindTexture)(GLenum, GLuint);
    void(GL_APIENTRY* DeleteTextures)(GLsizei, const GLuint*);
    void(GL_APIENTRY* TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*);
    void(GL_APIENTRY* TexParameteri)(GLenum, GLenum, GLint);
    const GLubyte*(GL_APIENTRY* GetString)(GLenum);
    // 1.1 fixed function, for the presenting context.
    void(GL_APIENTRY* MatrixMode)(GLenum);
    void(GL_APIENTRY* LoadIdentity)();
    void(GL_APIENTRY* EnableClientState)(GLenum);
    void(GL_APIENTRY* VertexPointer)(GLint, GLenum, GLsizei, const void*);
    void(GL_APIENTRY* TexCoordPointer)(GLint, GLenum, GLsizei, const void*);
    void(GL_APIENTRY* TexEnvi)(GLenum, GLenum, GLint);
    void(GL_APIENTRY* DrawArrays)(GLenum, GLint, GLsizei);
};

// Filled by LoadGL once a context is current, and used with the engine's context as well as the
// presenting one.
GL gl;

// Tries the plain name, then the same name with OES added: glGenFramebuffers, then
// glGenFramebuffersOES. If neither is found the slot becomes null, which LoadGL or the caller has
// to test.
template <typename F>
void Load(F& slot, const char* name)
{
    void* found = SDL_GL_GetProcAddress(name);
    if (found == nullptr) {
        const std::string suffixed = std::string(name) + "OES";
        found = SDL_GL_GetProcAddress(suffixed.c_str());
    }
    slot = reinterpret_cast<F>(found);
}

// Succeeds when the functions needed on both API versions are there. Multisample storage, blit and
// invalidate are absent from the test because a 1.1 context may lack them; the code that depends
// on them tests for them, directly or through canBlit.
bool LoadGL()
{
    Load(gl.GenFramebuffers, "glGenFramebuffers");
    Load(gl.BindFramebuffer, "glBindFramebuffer");
    Load(gl.DeleteFramebuffers, "glDeleteFramebuffers");
    Load(gl.GenRenderbuffers, "glGenRenderbuffers");
    Load(gl.BindRenderbuffer, "glBindRenderbuffer");
    Load(gl.DeleteRenderbuffers, "glDeleteRenderbuffers");
    Load(gl.RenderbufferStorage, "glRenderbufferStorage");
    Load(gl.RenderbufferStorageMultisample, "glRenderbufferStorageMultisample");
    Load(gl.FramebufferRenderbuffer, "glFramebufferRenderbuffer");
    Load(gl.FramebufferTexture2D, "glFramebufferTexture2D");
    Load(gl.CheckFramebufferStatus, "glCheckFramebufferStatus");
    Load(gl.BlitFramebuffer, "glBlitFramebuffer");
    Load(gl.InvalidateFramebuffer, "glInvalidateFramebuffer");
    Load(gl.GetIntegerv, "glGetIntegerv");
    Load(gl.IsEnabled, "glIsEnabled");
    Load(gl.Enable, "glEnable");
    Load(gl.Disable, "glDisable");
    Load(gl.Viewport, "glViewport");
    Load(gl.ClearColor, "glClearColor");
    Load(gl.Clear, "glClear");
    Load(gl.GenTextures, "glGenTextures");
    Load(gl.BindTexture, "glBindTexture");
    Load(gl.DeleteTextures, "glDeleteTextures");
    Load(gl.TexImage2D, "glTexImage2D");
    Load(gl.TexParameteri, "glTexParameteri");
    Load(gl.GetString, "glGetString");
    Load(gl.MatrixMode, "glMatrixMode");
    Load(gl.LoadIdentity, "glLoadIdentity");
    Load(gl.EnableClientState, "glEnableClientState");
    Load(gl.VertexPointer, "glVertexPointer");
    Load(gl.TexCoordPointer, "glTexCoordPointer");
    Load(gl.TexEnvi, "glTexEnvi");
    Load(gl.DrawArrays, "glDrawArrays");
    return gl.GenFramebuffers && gl.BindFramebuffer && gl.GenRenderbuffers && gl.BindRenderbuffer &&
           gl.RenderbufferStorage && gl.FramebufferRenderbuffer && gl.FramebufferTexture2D &&
           gl.CheckFramebufferStatus && gl.DeleteFramebuffers && gl.DeleteRenderbuffers && gl.GetIntegerv &&
           gl.IsEnabled && gl.Enable && gl.Disable && gl.Viewport && gl.GenTextures && gl.BindTexture &&
           gl.TexImage2D && gl.TexParameteri && gl.GetString && gl.Clear && gl.ClearColor;
}

// These are settings SDL keeps and applies to windows and contexts made later, so this must be
// called before SDL_CreateWindow or SDL_GL_CreateContext; it does not alter a context that exists.
void SetContextAttributes(int major, int minor)
{
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, major);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, minor);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
}

} // namespace

// Returns a view the caller owns, or null after printing the reason. The hints and the Xlib
// preparation come before SDL's video start because they affect how it is set up.
SDLWindowView* SDLWindowView::Create(const Options& options)
{
    // The engine asks EGL for its context: the window's must be an EGL one.
    SDL_SetHint(SDL_HINT_VIDEO_X11_FORCE_EGL, "1");
    // The two hints stop SDL from making mouse events out of touches and touches out of mouse
    // events, so that one press does not arrive twice.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    PrepareXlibForThreads();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "k7zplayer: no window: %s\n", SDL_GetError());
        return nullptr;
    }
    // When no display answers, SDL falls back to drawing off screen: the game would run in a
    // window nobody can see. That is refused, unless SDL_VIDEODRIVER asked for such a driver.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) &&
        SDL_GetHint(SDL_HINT_VIDEODRIVER) == nullptr) {
        // getenv gives null for an unset variable, and printing null with %s is undefined, hence
        // the empty string in its place.
        const char* display = std::getenv("DISPLAY");
        std::fprintf(stderr, "k7zplayer: no window: no display could be opened (DISPLAY=%s); --headless plays without one\n",
                     display != nullptr ? display : "");
        SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
        return nullptr;
    }
    auto* view = new SDLWindowView();
    if (!view->CreateContext(options)) {
        // The destructor copes with a view that is only partly built, so CreateContext can return
        // at any step without cleaning up.
        delete view;
        return nullptr;
    }
    return view;
}

// Makes the window and its context together, then the private presenter on 1.1, then the
// framebuffer. The window is created hidden and shown only when these steps succeed, so a failed
// start does not flash an empty window.
bool SDLWindowView::CreateContext(const Options& options)
{
    // Pairs of major and minor version, in order of preference. With forceGLES1 the loop begins at
    // index 1 and tries 1.1 alone.
    const int attempts[2][2] = {{2, 0}, {1, 1}};
    for (int i = options.forceGLES1 ? 1 : 0; i < 2 && context == nullptr; ++i) {
        SetContextAttributes(attempts[i][0], attempts[i][1]);
        // A new window is made for each attempt because its pixel format is chosen at creation
        // from the attributes set just before; one made for 2.0 need not suit 1.1.
        window = SDL_CreateWindow("k7zplayer", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, options.width,
                                  options.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
        if (window == nullptr)
            continue;
        context = SDL_GL_CreateContext(window);
        if (context == nullptr) {
            SDL_DestroyWindow(window);
            window = nullptr;
            continue;
        }
        apiVersion = attempts[i][0];
    }
    if (window != nullptr) {
        // Watched only after the loop, so that a window discarded by a failed attempt is not the
        // one recorded.
        WatchForDestruction(window);
        WatchForClose(window);
    }
    // The order matters: the context is made current before LoadGL looks up the entry points.
    if (context == nullptr || SDL_GL_MakeCurrent(window, context) != 0 || !LoadGL()) {
        std::fprintf(stderr, "k7zplayer: no OpenGL ES context for the window: %s\n", SDL_GetError());
        return false;
    }
    const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
    // A request for 2.0 may be answered by a compatible 3.x context, so the version string
    // decides. The first 11 characters are compared: "OpenGL ES 3.2" passes, "OpenGL ES 2.0" fails
    // on the last of them.
    canBlit = apiVersion >= 2 && version != nullptr && std::strncmp(version, "OpenGL ES 3", 11) == 0 &&
              gl.BlitFramebuffer != nullptr;
    if (apiVersion >= 2 && !canBlit)
        std::fprintf(stderr, "k7zplayer: the context cannot blit framebuffers: frames are not shown\n");
    if (apiVersion == 1) {
        // Presenting draws with a private context: the engine's state is never touched.
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 1);
        // Sharing takes the context current at this moment, the engine's, so the presenter sees
        // the texture behind viewColor under the same name. Creating a context also makes it
        // current, so the engine's is selected again below.
        presenter = SDL_GL_CreateContext(window);
        SDL_GL_SetAttribute(SDL_GL_SHARE_WITH_CURRENT_CONTEXT, 0);
        SDL_GL_MakeCurrent(window, context);
    }
    int pointsWidth = 0, pointsHeight = 0, pixelsWidth = 0, pixelsHeight = 0;
    SDL_GetWindowSize(window, &pointsWidth, &pointsHeight);
    SDL_GL_GetDrawableSize(window, &pixelsWidth, &pixelsHeight);
    // Pixels per point. A window 320 points wide with 640 pixels gives 2; a width of zero falls
    // back to 1 to avoid the division.
    const float screenScale = pointsWidth > 0 ? static_cast<float>(pixelsWidth) / static_cast<float>(pointsWidth) : 1.0f;
    // The wanted scale is capped by the screen's: with a screen scale of 2, a request for 3 gives
    // 2 and one for 1 stays 1. Zero or a negative request means 1.
    contentScale = options.contentScale > 0.0f ? std::min(options.contentScale, screenScale) : 1.0f;
    // At scale 1.5 a width of 375 points gives 562.5, rounded to 563 pixels. The lower bound of 1
    // keeps the storage from having an empty side.
    backingWidth = std::max(1, static_cast<int>(std::lround(static_cast<float>(pointsWidth) * contentScale)));
    backingHeight = std::max(1, static_cast<int>(std::lround(static_cast<float>(pointsHeight) * contentScale)));
    // Multisampling needs a blit to resolve, so without one the request is dropped here. Resolve
    // relies on this: a multisample framebuffer exists only where blitting works.
    requestedSamples = canBlit ? options.msaaSamples : 0;
    // Zero makes the swap return without waiting for the display's refresh.
    SDL_GL_SetSwapInterval(0);
    if (!CreateFramebuffer())
        return false;
    SDL_ShowWindow(window);
    return true;
}

// GL objects are deleted while the engine's context is current, then the contexts go, and the
// window last because they were made for it.
SDLWindowView::~SDLWindowView()
{
    if (context != nullptr) {
        SDL_GL_MakeCurrent(window, context);
        DestroyFramebuffer();
        HideSplash();
        SDL_GL_MakeCurrent(window, nullptr);
        if (presenter != nullptr)
            SDL_GL_DeleteContext(presenter);
        if (movieContext != nullptr)
            SDL_GL_DeleteContext(movieContext);
        SDL_GL_DeleteContext(context);
    }
    if (window != nullptr)
        SDL_DestroyWindow(window);
}

// The engine caches its bindings: the ones the view changes in its context are put back.
struct SDLWindowView::BindingGuard {
    // Holds only the 2D texture and renderbuffer bindings. The framebuffer binding is not
    // restored, so methods using this guard may leave one of the view's own framebuffers bound.
    GLint texture = 0, renderbuffer = 0;
    BindingGuard()
    {
        gl.GetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        gl.GetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
    }
    ~BindingGuard()
    {
        gl.BindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
        gl.BindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
    }
};

// Builds the image that Present shows and, if samples were granted, a second framebuffer to draw
// into. An existing framebuffer is kept as it is, so a rebuild needs DestroyFramebuffer first. On
// success the drawing target is left bound.
bool SDLWindowView::CreateFramebuffer()
{
    if (viewFramebuffer != 0)
        return true;
    BindingGuard guard;
    gl.GenFramebuffers(1, &viewFramebuffer);
    gl.BindFramebuffer(GL_FRAMEBUFFER, viewFramebuffer);
    if (apiVersion >= 2) {
        gl.GenRenderbuffers(1, &viewColor);
        gl.BindRenderbuffer(GL_RENDERBUFFER, viewColor);
        gl.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, backingWidth, backingHeight);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, viewColor);
    } else {
        // On 1.1 the image is a texture, so that the presenting context can draw it.
        gl.GenTextures(1, &viewColor);
        gl.BindTexture(GL_TEXTURE_2D, viewColor);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // The null pointer reserves storage without filling it; its contents are undefined until
        // something is drawn.
        gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, backingWidth, backingHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, viewColor, 0);
    }
    ClientBridge_SetBackingSize(backingWidth, backingHeight);
    samples = 0;
    if (requestedSamples >= 2 && gl.RenderbufferStorageMultisample != nullptr) {
        GLint maxSamples = 0;
        gl.GetIntegerv(GL_MAX_SAMPLES, &maxSamples);
        // A request for 8 on a driver that allows 4 gives 4, and the lowered figure is kept for a
        // later rebuild. A result below 2 means no multisampling, and samples goes back to 0.
        samples = std::min(requestedSamples, static_cast<int>(maxSamples));
        requestedSamples = samples;
    }
    if (samples >= 2) {
        gl.GenFramebuffers(1, &msaaFramebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, msaaFramebuffer);
        gl.GenRenderbuffers(1, &msaaColor);
        gl.BindRenderbuffer(GL_RENDERBUFFER, msaaColor);
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, GL_RGBA8, backingWidth, backingHeight);
        gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, msaaColor);
    } else {
        samples = 0;
    }
    const GLenum depthFormat = apiVersion >= 2 ? GL_DEPTH_COMPONENT24 : GL_DEPTH_COMPONENT16;
    // Depth is attached to whichever framebuffer was bound last: the multisampled one if it was
    // made, otherwise the view's. Its size and sample count must match the colour attachment's, or
    // the framebuffer is incomplete.
    gl.GenRenderbuffers(1, &depthBuffer);
    gl.BindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
    if (samples >= 2)
        gl.RenderbufferStorageMultisample(GL_RENDERBUFFER, samples, depthFormat, backingWidth, backingHeight);
    else
        gl.RenderbufferStorage(GL_RENDERBUFFER, depthFormat, backingWidth, backingHeight);
    gl.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
    const GLenum status = gl.CheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        char line[64];
        std::snprintf(line, sizeof line, "failed to make complete framebuffer object %x", status);
        ClientBridge_Log(line);
        return false;
    }
    return true;
}

// Needs the engine's context current, as the names belong to it. Each name is zeroed after
// deletion, so a second call does nothing and CreateFramebuffer can build again.
void SDLWindowView::DestroyFramebuffer()
{
    auto framebuffer = [](unsigned& name) {
        if (name != 0)
            gl.DeleteFramebuffers(1, &name);
        name = 0;
    };
    auto renderbuffer = [](unsigned& name) {
        if (name != 0)
            gl.DeleteRenderbuffers(1, &name);
        name = 0;
    };
    framebuffer(viewFramebuffer);
    if (apiVersion >= 2) {
        renderbuffer(viewColor);
    } else if (viewColor != 0) {
        // On 1.1 viewColor names a texture. Textures and renderbuffers are numbered separately, so
        // the wrong delete call could hit an unrelated object with the same number.
        gl.DeleteTextures(1, &viewColor);
        viewColor = 0;
    }
    framebuffer(msaaFramebuffer);
    renderbuffer(msaaColor);
    renderbuffer(depthBuffer);
}

bool SDLWindowView::WasDestroyed() { return windowLost; }

// Answers without consuming anything: the request stays queued and still reaches PumpEvents. A
// lost window counts as closed and is tested first, before Xlib is asked.
bool SDLWindowView::IsCloseQueued()
{
    if (windowLost)
        return true;
    Display* display = closeWatch.display.load();
    if (display == nullptr)
        return false;
    char found = 0;
    XEvent unused;
    closeWatch.checkIfEvent(display, &unused, &IsCloseRequest, &found);
    return found != 0;
}

void SDLWindowView::SetTitle(const char* title) { SDL_SetWindowTitle(window, title); }

void SDLWindowView::PumpEvents()
{
    // A window destroyed from outside ends the run as a close does.
    if (windowLost && !quitSent) {
        // The loss flag stays set, so without this mark a quit event would be pushed at each pump.
        // Pushed before the polling loop, the event reaches onEvent in this same call.
        quitSent = true;
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    }
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0)
        if (onEvent)
            onEvent(event);
    // Runs after SDL's queue is empty, so what this callback adds comes after the window's own
    // events.
    if (onPump)
        onPump();
}

void SDLWindowView::MakeCurrent() { SDL_GL_MakeCurrent(window, context); }

void SDLWindowView::BindFramebuffer() { gl.BindFramebuffer(GL_FRAMEBUFFER, msaaFramebuffer != 0 ? msaaFramebuffer : viewFramebuffer); }

// Copies the multisampled colour into the view's framebuffer, averaging the samples; without
// multisampling the picture is already there. The read and draw bindings are left on different
// framebuffers, which the next bind of GL_FRAMEBUFFER joins again.
void SDLWindowView::Resolve()
{
    if (msaaFramebuffer == 0)
        return;
    const bool scissor = gl.IsEnabled(GL_SCISSOR_TEST) != 0;
    // The scissor rectangle also clips blits. Left on, it would copy only the part of the frame
    // the engine last limited its drawing to.
    gl.Disable(GL_SCISSOR_TEST);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, msaaFramebuffer);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, viewFramebuffer);
    // Source and destination have the same size, which ES 3 requires when resolving samples.
    gl.BlitFramebuffer(0, 0, backingWidth, backingHeight, 0, 0, backingWidth, backingHeight, GL_COLOR_BUFFER_BIT,
                       GL_NEAREST);
    if (scissor)
        gl.Enable(GL_SCISSOR_TEST);
}

// Tells the driver which contents need not be kept, so call it after Resolve and before Present.
// What it discards is undefined until drawn again.
void SDLWindowView::Discard()
{
    if (depthBuffer == 0 || gl.InvalidateFramebuffer == nullptr || apiVersion < 2 || !canBlit)
        return;
    const GLenum both[] = {GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT};
    gl.BindFramebuffer(GL_FRAMEBUFFER, msaaFramebuffer != 0 ? msaaFramebuffer : viewFramebuffer);
    // With multisampling both attachments can go, as the colour was already copied. Without it the
    // colour is the picture about to be shown, so only the second entry, depth, is given up.
    if (msaaFramebuffer != 0)
        gl.InvalidateFramebuffer(GL_FRAMEBUFFER, 2, both);
    else
        gl.InvalidateFramebuffer(GL_FRAMEBUFFER, 1, both + 1);
}

void SDLWindowView::Present()
{
    if (viewFramebuffer == 0 || windowLost)
        return;
    PresentTexture(viewColor);
}

// The frame (and the splash over it) scaled over the whole drawable, then swapped.
void SDLWindowView::PresentTexture(unsigned)
{
    // Asked for at each present, so a resized window is filled at its present size. The picture is
    // stretched to both sides: 320 by 480 shown in 960 by 480 becomes three times as wide.
    int width = 0, height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    if (apiVersion >= 2) {
        if (!canBlit)
            return;
        const bool scissor = gl.IsEnabled(GL_SCISSOR_TEST) != 0;
        gl.Disable(GL_SCISSOR_TEST);
        // While a splash framebuffer exists it is the source in place of the game's frame, and its
        // own size is used for the source rectangle.
        gl.BindFramebuffer(GL_READ_FRAMEBUFFER, splashFramebuffer != 0 ? splashFramebuffer : viewFramebuffer);
        gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        const int sourceWidth = splashFramebuffer != 0 ? static_cast<int>(splashWidth) : backingWidth;
        const int sourceHeight = splashFramebuffer != 0 ? static_cast<int>(splashHeight) : backingHeight;
        gl.BlitFramebuffer(0, 0, sourceWidth, sourceHeight, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
        SDL_GL_SwapWindow(window);
        gl.BindFramebuffer(GL_FRAMEBUFFER, viewFramebuffer);
        if (scissor)
            gl.Enable(GL_SCISSOR_TEST);
        return;
    }
    if (presenter == nullptr)
        return;
    // The presenting context is private, so the matrices, viewport and client arrays set below
    // need no restoring; only the current context does.
    SDL_GL_MakeCurrent(window, presenter);
    // Four corners for a triangle strip: bottom left, bottom right, top left, top right. With
    // identity matrices, -1 to 1 covers the whole viewport.
    static const GLfloat positions[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    static const GLfloat framebufferRows[] = {0, 0, 1, 0, 0, 1, 1, 1};
    // Image rows run top first: the splash is drawn upside down from the framebuffer's.
    static const GLfloat imageRows[] = {0, 1, 1, 1, 0, 0, 1, 0};
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl.Viewport(0, 0, width, height);
    gl.MatrixMode(kProjection);
    gl.LoadIdentity();
    gl.MatrixMode(kModelView);
    gl.LoadIdentity();
    gl.Enable(GL_TEXTURE_2D);
    gl.TexEnvi(kTextureEnv, kTextureEnvMode, kReplace);
    gl.EnableClientState(kVertexArray);
    gl.EnableClientState(kTexCoordArray);
    gl.VertexPointer(2, GL_FLOAT, 0, positions);
    // With imageRows the bottom corners take v = 1, the last row uploaded, so the unflipped splash
    // stands upright; a framebuffer's texture already has its bottom row at v = 0.
    gl.TexCoordPointer(2, GL_FLOAT, 0, splashTexture != 0 ? imageRows : framebufferRows);
    gl.BindTexture(GL_TEXTURE_2D, splashTexture != 0 ? splashTexture : viewColor);
    gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    SDL_GL_SwapWindow(window);
    SDL_GL_MakeCurrent(window, context);
}

void SDLWindowView::ShowSplash(const std::vector<unsigned char>& rgba, unsigned width, unsigned height)
{
    // Comes before the size test, so unusable pixels also remove the earlier splash instead of
    // leaving it up.
    HideSplash();
    BindingGuard guard;
    // Widening first keeps the product from overflowing in unsigned arithmetic. An image of 320 by
    // 480 needs 614400 bytes; fewer, or an empty side, means no splash.
    if (rgba.size() < static_cast<std::size_t>(width) * height * 4 || width == 0 || height == 0)
        return;
    // Rows top first; the blit reads bottom first, so the rows are flipped on upload.
    std::vector<unsigned char> flipped(rgba.size());
    // For a height of 480, row 0 of the copy comes from row 479 of the image and row 479 from row
    // 0. Only the blit path uploads this copy; 1.1 uploads the original and turns it with texture
    // coordinates.
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    for (unsigned y = 0; y < height; ++y)
        std::memcpy(&flipped[y * row], &rgba[(height - 1 - y) * row], row);
    gl.GenTextures(1, &splashTexture);
    gl.BindTexture(GL_TEXTURE_2D, splashTexture);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(width), static_cast<GLsizei>(height), 0, GL_RGBA,
                  GL_UNSIGNED_BYTE, apiVersion >= 2 ? flipped.data() : rgba.data());
    gl.BindTexture(GL_TEXTURE_2D, 0);
    splashWidth = width;
    splashHeight = height;
    if (apiVersion >= 2) {
        // A blit reads from a framebuffer, not from a texture, so the splash texture needs one of
        // its own here.
        gl.GenFramebuffers(1, &splashFramebuffer);
        gl.BindFramebuffer(GL_FRAMEBUFFER, splashFramebuffer);
        gl.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, splashTexture, 0);
        gl.BindFramebuffer(GL_FRAMEBUFFER, viewFramebuffer);
    }
    // Shows the splash at once, without waiting for the next game frame.
    Present();
}

// Zeroing both names is what makes the next Present show the game's frame again; nothing is
// redrawn here. Needs the context that created the names to be current.
void SDLWindowView::HideSplash()
{
    if (splashFramebuffer != 0)
        gl.DeleteFramebuffers(1, &splashFramebuffer);
    if (splashTexture != 0)
        gl.DeleteTextures(1, &splashTexture);
    splashFramebuffer = splashTexture = 0;
}

// On success the movie context is current and the sizes hold the drawable's pixels, until
// EndMovieFrame. On failure the engine's context is current again, the sizes are untouched and
// EndMovieFrame is not needed.
bool SDLWindowView::BeginMovieFrame(int& width, int& height)
{
    // Made on first use and kept for later frames, so objects created in it last from one movie
    // frame to the next. It asks for 2.0 even if the engine runs on 1.1.
    if (movieContext == nullptr) {
        SetContextAttributes(2, 0);
        movieContext = SDL_GL_CreateContext(window);
        if (movieContext == nullptr) {
            SDL_GL_MakeCurrent(window, context);
            return false;
        }
    }
    if (SDL_GL_MakeCurrent(window, movieContext) != 0) {
        SDL_GL_MakeCurrent(window, context);
        return false;
    }
    SDL_GL_GetDrawableSize(window, &width, &height);
    return true;
}

void SDLWindowView::EndMovieFrame()
{
    // The swap comes first because it must act on the context the movie frame was drawn with; the
    // engine's is selected afterwards.
    SDL_GL_SwapWindow(window);
    SDL_GL_MakeCurrent(window, context);
}
