#pragma once

namespace Corvane::EngineCore {

// The sound device. It plays nothing until the sound subsystem lands.
class SNDDevice {
public:
    SNDDevice();
    ~SNDDevice();
    SNDDevice(const SNDDevice&) = delete;
    SNDDevice& operator=(const SNDDevice&) = delete;

    void Shutdown();
};

} // namespace Corvane::EngineCore
