#include "EngineCore/LowLevel/Video/VIDDevice.h"

#include "EngineCore/Kernel/ServiceTrace.h"

namespace Corvane::EngineCore {

VIDDevice::VIDDevice() { ServiceTrace::Record("VIDDevice::VIDDevice"); }

VIDDevice::~VIDDevice() { ServiceTrace::Record("VIDDevice::~VIDDevice"); }

void VIDDevice::Shutdown() { ServiceTrace::Record("VIDDevice::Shutdown"); }

void VIDDevice::Update() {}

} // namespace Corvane::EngineCore
