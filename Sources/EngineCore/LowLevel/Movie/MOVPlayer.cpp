#include "EngineCore/LowLevel/Movie/MOVPlayer.h"

#include "EngineCore/Kernel/ServiceTrace.h"

namespace Corvane::EngineCore {

MOVPlayer::MOVPlayer() { ServiceTrace::Record("MOVPlayer::MOVPlayer"); }

MOVPlayer::~MOVPlayer() { ServiceTrace::Record("MOVPlayer::~MOVPlayer"); }

} // namespace Corvane::EngineCore
