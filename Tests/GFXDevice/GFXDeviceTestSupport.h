#pragma once

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GFXDeviceTestSupport {

using namespace Corvane::EngineCore;

// Collects messages ("M text") and warnings ("W text") while it lives.
class TestLog {
public:
    TestLog()
    {
        Lines().clear();
        Log::SetMessageCallback(&Message);
        Log::SetWarningCallback(&Warning);
    }
    ~TestLog()
    {
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
    }
    TestLog(const TestLog&) = delete;
    TestLog& operator=(const TestLog&) = delete;

    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(Lines());
        return taken;
    }
    bool Contains(const std::string& line) const
    {
        for (const std::string& logged : Lines())
            if (logged == line)
                return true;
        return false;
    }

private:
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Message(u32, const char* text) { Lines().push_back(std::string("M ") + text); }
    static void Warning(u32, const char* text) { Lines().push_back(std::string("W ") + text); }
};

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
