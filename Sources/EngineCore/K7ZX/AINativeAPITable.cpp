// The identifier table of the plug-in interface and the engine's registration list. Both are
// filled as the packages' native functions are written; until then no identifier is known and
// no function is handed out.
#include "EngineCore/K7ZX/AINativeAPI.h"

namespace Corvane::EngineCore {

const AINativeAPI::Identifier* AINativeAPI::GetIdentifiers(u32& count)
{
    count = 0;
    return nullptr;
}

const AINativeAPI::Registration* AINativeAPI::GetRegistrations(u32& count)
{
    count = 0;
    return nullptr;
}

} // namespace Corvane::EngineCore
