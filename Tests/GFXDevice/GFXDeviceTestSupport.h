#pragma once

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"

#include "TestLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GFXDeviceTestSupport {

using namespace Corvane::EngineCore;

// Collects messages ("M text") and warnings ("W text") while it lives.
using TestLog = TestLogOf<true, true, false>;

// A device brought up on the recording GL table (by default it reports what Mesa's OpenGL ES
// 1.1 driver reports), its call log emptied.
class RecordedDeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(device.Init(0, 0, 320, 480, 0, 1, 0, false, nullptr, 0));
        gl.TakeCalls();
        log.Take();
    }

    GFXDeviceContext& Context() { return *device.GetCurrentContext(); }

    GLESRecorder gl;
    TestLog log;
    GFXDevice device;
};

} // namespace GFXDeviceTestSupport
