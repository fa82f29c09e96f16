#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// What the log file adds to a line's text: "[MM/DD hh:mm:ss] ", the level's marker of three
// characters, a space and the newline. The log's windows count it with the text, or short lines
// would write many times what they were counted.
constexpr u64 kLogLineOverheadBytes = 22;

} // namespace Corvane::EngineCore
