#pragma once

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESFunctions.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

namespace CaptureFrame {

// Starts the kernel with its device on a 64 × 32 OpenGL ES 1.1 window whose target becomes the
// kernel's main one, and paints the frame that capture tests read back: blue-grey, with a red
// block over the 16 × 8 pixels at the bottom left.
inline void Start(Corvane::EngineCore::Kernel* kernel, Corvane::EngineCore::GFXDeviceGLES_Window_EGL*& window)
{
    using namespace Corvane::EngineCore;
    kernel->Init(1);
    window = GFXDeviceGLES_Window_EGL::Create(64, 32);
    ASSERT_NE(window, nullptr);
    GFXDevice& device = *kernel->GetGFXDevice();
    ASSERT_TRUE(device.Init(0, 0, 64, 32, 0, 1, 0, false, window, 0));
    ASSERT_TRUE(device.BeginFrame());
    kernel->SetMainRenderTarget(device.GetCurrentRenderTarget());
    const GLESFunctions& gl = *GLESFunctions::Current();
    gl.Disable(GL_SCISSOR_TEST);
    gl.ClearColor(0x33 / 255.0f, 0x66 / 255.0f, 0x99 / 255.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Enable(GL_SCISSOR_TEST);
    gl.Scissor(0, 0, 16, 8);
    gl.ClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    gl.Disable(GL_SCISSOR_TEST);
}

} // namespace CaptureFrame
