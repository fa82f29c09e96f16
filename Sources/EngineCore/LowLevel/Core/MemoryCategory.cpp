/*
 * Looks names up in a table indexed directly by tag, so its order must follow the header's
 * constants.
 */
#include "EngineCore/LowLevel/Core/MemoryCategory.h"

namespace Corvane::EngineCore::MemoryCategory {

namespace {
// Slot 0 is null because category 0 has no name; a forgotten entry at the end would also read as
// null.
const char* const kNames[kLastNamed + 1] = {
    nullptr,     "Debug0",     "Debug1",   "Debug2",     "Debug3",   "Debug4",   "Debug5",    "Debug6",
    "Debug7",    "Debug8",     "Debug9",   "AI",         "Animations", "Dynamics", "Meshes",  "Messages",
    "Navigation", "Network",   "Objects",  "Resources",  "Sectoring", "Shaders", "Sounds",    "Strings",
    "Terrain",   "Textures",   "Particles", "Trails",    "HUD",      "Ocean",    "Movies",    "Video",
    "Cache",     "XML",        "Misc",     "Buffers",
};
} // namespace

const char* GetName(MemoryTag tag)
{
    // The tag is unsigned, so one upper bound check suffices.
    return tag <= kLastNamed ? kNames[tag] : nullptr;
}

} // namespace Corvane::EngineCore::MemoryCategory
