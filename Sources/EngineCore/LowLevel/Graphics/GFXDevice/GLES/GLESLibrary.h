#pragma once

namespace Corvane::EngineCore {

struct GLESFunctions;

// The system's OpenGL ES 1.1 library (through the vendor-neutral dispatcher), bound once per
// process. The framebuffer entry points are not exported by the dispatcher: they come from
// eglGetProcAddress.
class GLESLibrary {
public:
    // The bound table, or null when the library or one of its entry points is missing.
    static const GLESFunctions* GetFunctions();
};

} // namespace Corvane::EngineCore
