#pragma once

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"

#include "../GFXDevice/TestLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GFXLitTestSupport {

using namespace Corvane::EngineCore;
using Calls = std::vector<std::string>;

// Collects the warnings logged while it lives.
using WarningLog = WarningLogOnly;

// The kernel's device brought up on the recording GL table. By default the table answers as
// Mesa's OpenGL ES 1.1 driver does (no dynamic buffers); a vendor string makes it report them.
class LitDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { Bring(nullptr); }
    void TearDown() override
    {
        kernel->GetGFXDevice()->Shutdown();
        kernel->Shutdown();
    }
    void Bring(const char* vendor)
    {
        if (vendor != nullptr)
            gl.SetString(GL_VENDOR, vendor);
        kernel->Shutdown();
        ASSERT_TRUE(kernel->Init(1));
        device = kernel->GetGFXDevice();
        ASSERT_TRUE(device->Init(0, 0, 640, 480, 0, 1, 0, false, nullptr, 0));
        gl.SetDataBase(&dataBase);
        gl.TakeCalls();
    }
    GFXDeviceContext& Context() { return *device->GetCurrentContext(); }

    Kernel* kernel = Kernel::GetInstance();
    GLESRecorder gl;
    GFXDevice* device = nullptr;
    u8 dataBase = 0;
};

} // namespace GFXLitTestSupport
