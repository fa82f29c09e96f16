#pragma once

#include "EngineCore/K7ZX/AIEngineAPI.h"

namespace Corvane::EngineCore {

// The engine's own table of native API functions: one slot per identifier of the plug-in
// interface, filled once per process by the first game's AI runtime. The engine never calls
// through its slots.
class AINativeAPI : public K7ZX::AIEngineAPI {
public:
    static constexpr u32 kSlotCount = 1616;

    // One identifier of the interface and the slot it owns.
    struct Identifier {
        K7ZX::NativeAPIFunctionID id;
        u32 slot;
    };
    // One native API function of the engine under its identifier.
    struct Registration {
        K7ZX::NativeAPIFunctionID id;
        K7ZX::NativeAPIFunction function;
    };

    AINativeAPI();
    ~AINativeAPI() override;
    AINativeAPI(const AINativeAPI&) = delete;
    AINativeAPI& operator=(const AINativeAPI&) = delete;

    void RegisterFunction(K7ZX::NativeAPIFunctionID id, K7ZX::NativeAPIFunction function) override;
    K7ZX::NativeAPIFunction GetFunctionAt(u32 slot) const { return slot < kSlotCount ? slots[slot] : nullptr; }

    // Hands every native API function of the engine to the target, in list order.
    static bool RegisterFunctions(K7ZX::AIEngineAPI* target);

    // The identifier table (ascending ids) and the registration list, fixed at build time.
    static const Identifier* GetIdentifiers(u32& count);
    static const Registration* GetRegistrations(u32& count);

private:
    K7ZX::NativeAPIFunction slots[kSlotCount] = {};
};

} // namespace Corvane::EngineCore
