#pragma once

namespace Corvane::EngineCore {

// The camera capture device. It captures nothing until the video subsystem lands.
class VIDDevice {
public:
    VIDDevice();
    ~VIDDevice();
    VIDDevice(const VIDDevice&) = delete;
    VIDDevice& operator=(const VIDDevice&) = delete;

    void Shutdown();
    void Update();
    void Reset() {}
};

} // namespace Corvane::EngineCore
