#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include "EngineCore/Kernel/ServiceTrace.h"

namespace Corvane::EngineCore {

SNDDevice::SNDDevice() { ServiceTrace::Record("SNDDevice::SNDDevice"); }

SNDDevice::~SNDDevice() { ServiceTrace::Record("SNDDevice::~SNDDevice"); }

void SNDDevice::Shutdown() { ServiceTrace::Record("SNDDevice::Shutdown"); }

} // namespace Corvane::EngineCore
