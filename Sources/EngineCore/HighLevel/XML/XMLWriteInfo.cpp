#include "EngineCore/HighLevel/XML/XMLWriteInfo.h"

#include "EngineCore/HighLevel/XML/XMLEntityTable.h"

namespace Corvane::EngineCore {

namespace {
// Built before the program starts: no writer can see it half made.
constinit XMLWriteInfo defaultWriteInfo = {1, 1, 0, '"', &XMLEntityTable::kDefault, 0, nullptr};
} // namespace

XMLWriteInfo& XMLWriteInfo::GetDefault()
{
    return defaultWriteInfo;
}

} // namespace Corvane::EngineCore
