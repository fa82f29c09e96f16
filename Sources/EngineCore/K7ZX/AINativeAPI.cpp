#include "EngineCore/K7ZX/AINativeAPI.h"

#include "EngineCore/Kernel/ServiceTrace.h"

namespace Corvane::EngineCore {

AINativeAPI::AINativeAPI() { ServiceTrace::Record("AINativeAPI::AINativeAPI"); }

AINativeAPI::~AINativeAPI() { ServiceTrace::Record("AINativeAPI::~AINativeAPI"); }

} // namespace Corvane::EngineCore
