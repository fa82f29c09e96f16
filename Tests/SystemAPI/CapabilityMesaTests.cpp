// GPU answers of the system package on both OpenGL ES back ends, over Mesa's headless EGL.
#include "SystemAPITestsSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GFXDeviceGLES_Window_EGL.h"

#include <cstdlib>

using namespace SystemAPITestsSupport;

namespace {

// One parameter row: the capability numbers the script call must answer true for and those it must
// answer false for. A number in neither list is not tested.
struct BackEnd {
    u8 clientVersion;
    u8 driverType;
    std::vector<u32> supported;
    std::vector<u32> unsupported;
};

// GoogleTest finds this by argument lookup when it prints the parameter; the cast to int keeps the
// u8 from printing as a raw character.
void PrintTo(const BackEnd& backEnd, std::ostream* out) { *out << "OpenGL ES " << int(backEnd.clientVersion); }

class Capabilities : public SystemAPITest, public ::testing::WithParamInterface<BackEnd> {
protected:
    void SetUp() override
    {
        // The environment is set before the EGL window is created, since Mesa reads it while
        // setting up its driver.
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("LP_NUM_THREADS", "1", 1);
        // Mesa may answer a request for ES 2 with a later compatible version; the override holds
        // it at 2.0.
        if (GetParam().clientVersion >= 2)
            setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);
        SystemAPITest::SetUp();
        window = GFXDeviceGLES_Window_EGL::Create(64, 64, GetParam().clientVersion);
        ASSERT_NE(window, nullptr) << "Mesa's EGL is needed";
        ASSERT_TRUE(Device().Init(0, 0, 64, 64, 0, 1, 0, false, window, 0));
    }
    void TearDown() override
    {
        // TearDown also runs after a failed assertion in SetUp, so the window may be null. The
        // device shuts down while its window still exists.
        if (window != nullptr) {
            Device().Shutdown();
            GFXDeviceGLES_Window_EGL::Destroy(window);
        }
        SystemAPITest::TearDown();
    }
    GFXDevice& Device() { return *Kernel::GetInstance()->GetGFXDevice(); }

    GFXDeviceGLES_Window_EGL* window = nullptr;
};

TEST_P(Capabilities, FollowTheBackEnd)
{
    ASSERT_EQ(Device().GetDriverType(), GetParam().driverType);
    for (u32 capability : GetParam().supported)
        Check({"system.getGPUCapability", std::to_string(capability), "true"});
    for (u32 capability : GetParam().unsupported)
        Check({"system.getGPUCapability", std::to_string(capability), "false"});
    // The expected text comes from the device itself, as it varies with the machine.
    const std::string model = Device().GetCapabilities().sGPUDevice;
    EXPECT_FALSE(model.empty());
    Check({"system.getGPUModelDescription", "", "'" + model + "'"});
    Check({"system.getGPUDriverDescription", "", "'" + std::string(Device().GetCapabilities().sGPUDriver) + "'"});
}

INSTANTIATE_TEST_SUITE_P(BackEnds, Capabilities,
                         ::testing::Values(BackEnd{2, GFXDevice::kDriverTypeGLES2, {0, 1, 2, 3, 5}, {7, 9, 14, 18, 20, 22, 100}},
                                           BackEnd{1, GFXDevice::kDriverTypeGLES, {0}, {1, 2, 3, 5, 14, 22}}),
                         [](const ::testing::TestParamInfo<BackEnd>& info) {
                             // Gives names such as BackEnds/Capabilities.FollowTheBackEnd/GLES2;
                             // each suffix must be unique.
                             return "GLES" + std::to_string(info.param.clientVersion);
                         });

} // namespace
