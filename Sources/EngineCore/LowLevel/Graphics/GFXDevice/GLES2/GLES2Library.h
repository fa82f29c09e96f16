#pragma once

namespace Corvane::EngineCore {

struct GLES2Functions;

// The system's OpenGL ES 2.0 library (through the vendor-neutral dispatcher), bound once per
// process; extension entry points come from eglGetProcAddress and may be missing.
class GLES2Library {
public:
    // The bound table, or null when the library or one of its core entry points is missing.
    static const GLES2Functions* GetFunctions();
};

} // namespace Corvane::EngineCore
