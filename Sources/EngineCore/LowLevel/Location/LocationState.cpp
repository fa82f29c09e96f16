#include "EngineCore/LowLevel/Location/LocationState.h"

#include "EngineCore/Kernel/ServiceTrace.h"

namespace Corvane::EngineCore {

LocationState::LocationState() { ServiceTrace::Record("LocationState::LocationState"); }

LocationState::~LocationState() { ServiceTrace::Record("LocationState::~LocationState"); }

void LocationState::Update()
{
    ServiceTrace::Record("LocationState::Update");
    ResetToDefaults();
}

void LocationState::ResetToDefaults()
{
    latitude = longitude = altitude = 0.0f;
    horizontalAccuracy = verticalAccuracy = -1.0f;
}

} // namespace Corvane::EngineCore
