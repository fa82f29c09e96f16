#pragma once

#include <GLES2/gl2.h>

namespace Corvane::EngineCore {

// The entry points a GL library's PVRTC support passes through. The OpenGL ES 1.1 and 2.0
// libraries declare them alike.
struct GLPVRTCEntries {
    const GLubyte*(GL_APIENTRY* GetString)(GLenum name) = nullptr;
    void(GL_APIENTRY* CompressedTexImage2D)(GLenum target, GLint level, GLenum format, GLsizei width, GLsizei height,
                                            GLint border, GLsizei size, const void* data) = nullptr;
    void(GL_APIENTRY* TexImage2D)(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                                  GLint border, GLenum format, GLenum type, const void* data) = nullptr;
    void(GL_APIENTRY* GetIntegerv)(GLenum name, GLint* value) = nullptr;
    void(GL_APIENTRY* PixelStorei)(GLenum name, GLint value) = nullptr;
};

// PVRTC textures on a GL driver that has none, as the phone's graphics chip took them: the
// library reports "GL_IMG_texture_compression_pvrtc" and decodes each PVRTC level handed to
// glCompressedTexImage2D into an RGBA8 glTexImage2D upload. A driver with the extension is left
// alone, and an upload the extension would refuse goes to the driver as it is, which reports it.
class GLPVRTCDecoder {
public:
    // One set of driver entry points per library.
    enum Library : unsigned { kLibraryGLES = 0, kLibraryGLES2 = 1, kLibraryCount = 2 };

    // The entry points to install in the library's table in place of the driver's GetString and
    // CompressedTexImage2D (the other three are the driver's). Called once per library, before
    // its table is handed out; `driver` must be complete.
    static GLPVRTCEntries Over(const GLPVRTCEntries& driver, Library library);

    // Whether PVRTC uploads through the library are decoded here: its driver, asked on the
    // current context, has no PVRTC of its own.
    static bool DecodesInSoftware(Library library);

    // Puts Over's entry points into a library's complete table, where the driver has no PVRTC
    // textures the library takes them as the phone's chip did.
    template <typename Table>
    static void OverTable(Table& table, Library library)
    {
        const GLPVRTCEntries entries = Over(
            {table.GetString, table.CompressedTexImage2D, table.TexImage2D, table.GetIntegerv, table.PixelStorei},
            library);
        table.GetString = entries.GetString;
        table.CompressedTexImage2D = entries.CompressedTexImage2D;
    }
};

} // namespace Corvane::EngineCore
