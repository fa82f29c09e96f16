// OpenGL ES 2.0 vertex and index buffers: the shared GL buffer and record, with dynamic data
// streamed. Updates and destruction are the operations both back ends share.
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"

#include <GLES2/gl2.h>

namespace Corvane::EngineCore {

bool GFXDevice::CreateVertexBuffer_GLES2(void** handle, u32 size, bool dynamic)
{
    return CreateBufferGLES(handle, GL_ARRAY_BUFFER, size, dynamic, GL_STREAM_DRAW, internal.aVertexBuffers);
}

bool GFXDevice::CreateIndexBuffer_GLES2(void** handle, u32 size, bool dynamic)
{
    return CreateBufferGLES(handle, GL_ELEMENT_ARRAY_BUFFER, size, dynamic, GL_STREAM_DRAW, internal.aIndexBuffers);
}

} // namespace Corvane::EngineCore
