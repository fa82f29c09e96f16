#pragma once

#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

// The length a game's whole read of `name` would give (GamePaths::OpenForLoad for a game's
// name, binary), with the same checks, but a file on disk is judged and opened as that read
// opens it and measured from its status: none of its bytes is read. False where the read would
// find nothing.
bool MeasureGameFileForLoad(const String& name, u32& size);

} // namespace Corvane::EngineCore
