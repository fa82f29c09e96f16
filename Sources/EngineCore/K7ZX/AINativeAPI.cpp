/*
 * Hands the engine's native functions to plug-in tables and keeps a table of its own.
 * RegisterFunctions walks the registration list in order and passes each entry to the target;
 * where that target is an AINativeAPI, RegisterFunction finds the identifier's slot and stores the
 * pointer there.
 */
#include "EngineCore/K7ZX/AINativeAPI.h"

#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/Log.h"

namespace Corvane::EngineCore {

namespace {

const AINativeAPI::Identifier* FindIdentifier(K7ZX::NativeAPIFunctionID id)
{
    // Narrows to the first id not below the wanted one, which needs ascending ids. Among 3, 7 and
    // 9, a search for 7 probes index 1, then 0, and ends at 1.
    u32 count = 0;
    const AINativeAPI::Identifier* identifiers = AINativeAPI::GetIdentifiers(count);
    u32 low = 0;
    u32 high = count;
    while (low < high) {
        u32 middle = low + (high - low) / 2;
        if (identifiers[middle].id < id)
            low = middle + 1;
        else
            high = middle;
    }
    return low < count && identifiers[low].id == id ? &identifiers[low] : nullptr;
}

} // namespace

AINativeAPI::AINativeAPI() { ServiceTrace::Record("AINativeAPI::AINativeAPI"); }

AINativeAPI::~AINativeAPI() { ServiceTrace::Record("AINativeAPI::~AINativeAPI"); }

void AINativeAPI::RegisterFunction(K7ZX::NativeAPIFunctionID id, K7ZX::NativeAPIFunction function)
{
    const Identifier* identifier = FindIdentifier(id);
    // The slot number comes from the table, so it is checked before it indexes the array.
    if (identifier != nullptr && identifier->slot < kSlotCount)
        slots[identifier->slot] = function;
}

bool AINativeAPI::RegisterFunctions(K7ZX::AIEngineAPI* target)
{
    if (target == nullptr)
        return false;
    u32 count = 0;
    const Registration* registrations = GetRegistrations(count);
    for (u32 i = 0; i < count; ++i)
        target->RegisterFunction(registrations[i].id, registrations[i].function);
    Log::MessageF(LogCategory::Debug, "Registered %d native API functions", static_cast<int>(count));
    return true;
}

} // namespace Corvane::EngineCore
