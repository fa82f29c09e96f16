/*
 * Keeps the current table in one atomic pointer, null until Install; release and acquire ordering
 * make a table's contents visible to its readers.
 */
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"

#include <atomic>

namespace Corvane::EngineCore {

namespace {
std::atomic<const GLES2Functions*> currentTable{nullptr};
}

const GLES2Functions* GLES2Functions::Current() { return currentTable.load(std::memory_order_acquire); }

void GLES2Functions::Install(const GLES2Functions* table) { currentTable.store(table, std::memory_order_release); }

} // namespace Corvane::EngineCore
