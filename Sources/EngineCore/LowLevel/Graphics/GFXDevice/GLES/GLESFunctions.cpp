/*
 * Keeps the installed table in one process-wide pointer; the release store pairs with the acquire
 * load, so readers see a filled table.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESFunctions.h"

#include <atomic>

namespace Corvane::EngineCore {

namespace {
std::atomic<const GLESFunctions*> currentTable{nullptr};
}

const GLESFunctions* GLESFunctions::Current() { return currentTable.load(std::memory_order_acquire); }

void GLESFunctions::Install(const GLESFunctions* table) { currentTable.store(table, std::memory_order_release); }

} // namespace Corvane::EngineCore
