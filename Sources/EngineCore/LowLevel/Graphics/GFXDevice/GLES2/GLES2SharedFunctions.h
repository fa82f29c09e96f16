#pragma once

namespace Corvane::EngineCore {

struct GLESFunctions;

// The texture, buffer, render-buffer, framebuffer and read-back operations are written once, for
// both OpenGL ES back ends, against the OpenGL ES 1.1 table. On driver type 3 that table is made
// from the installed OpenGL ES 2.0 table: its core entries of the same meaning (the framebuffer
// extension's entries become the 2.0 core ones); the fixed-function entries stay null.
class GLES2SharedFunctions {
public:
    // The table of the current driver type; null when that driver has no table installed.
    static const GLESFunctions* Current();
    // The 1.1-shaped table over an OpenGL ES 2.0 table (rebuilt when another one is installed).
    static const GLESFunctions* Over(const struct GLES2Functions* table);
};

} // namespace Corvane::EngineCore
