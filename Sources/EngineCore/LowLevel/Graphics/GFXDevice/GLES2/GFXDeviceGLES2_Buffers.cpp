// OpenGL ES 2.0 vertex and index buffers: a GL buffer with its store and the device's record of
// it. Updates and destruction are the operations both back ends share.
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"

namespace Corvane::EngineCore {

namespace {

bool CreateBuffer(const GFXDevice& device, void** handle, GLenum target, u32 size, bool dynamic,
                  Array<GFXDevice::BufferRecord*>& list)
{
    if (handle == nullptr)
        return false;
    *handle = nullptr;
    const GFXDevice::Capabilities& caps = device.GetCapabilities();
    const GLES2Functions* table = GLES2Functions::Current();
    if (!device.IsInitialized() || table == nullptr || (dynamic ? !caps.bDynamicBuffers : !caps.bStaticBuffers))
        return false;
    const GLES2Functions& gl = *table;
    GLuint name = 0;
    gl.GenBuffers(1, &name);
    if (name == 0)
        return false;
    auto* record = CORVANE_NEW(GFXDevice::BufferRecord, MemoryCategory::Buffers);
    if (record == nullptr) {
        gl.DeleteBuffers(1, &name);
        return false;
    }
    *record = {name, size, static_cast<u32>(dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW)};
    gl.BindBuffer(target, name);
    gl.BufferData(target, size, nullptr, record->iUsage);
    gl.BindBuffer(target, 0);
    // The buffer exists even when the list cannot grow: the caller still owns it through the record.
    list.AddIfNotPresent(record);
    *handle = record;
    return true;
}

} // namespace

bool GFXDevice::CreateVertexBuffer_GLES2(void** handle, u32 size, bool dynamic)
{
    return CreateBuffer(*this, handle, GL_ARRAY_BUFFER, size, dynamic, internal.aVertexBuffers);
}

bool GFXDevice::CreateIndexBuffer_GLES2(void** handle, u32 size, bool dynamic)
{
    return CreateBuffer(*this, handle, GL_ELEMENT_ARRAY_BUFFER, size, dynamic, internal.aIndexBuffers);
}

} // namespace Corvane::EngineCore
