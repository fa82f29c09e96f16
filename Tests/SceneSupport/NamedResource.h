#pragma once

#include "EngineCore/LowLevel/Core/Memory.h"

// A resource of a kind that loads without a file, for tests that only need resources by name:
// made in the memory category of its kind; with kKindLoad the kind's own Load runs first (its
// result aside).
template <typename Kind, Corvane::EngineCore::MemoryTag kCategory, bool kKindLoad = false>
class NamedResource : public Kind {
public:
    static Corvane::EngineCore::Resource* Create() { return CORVANE_NEW(NamedResource, kCategory); }
    bool Load() override
    {
        if constexpr (kKindLoad)
            Kind::Load();
        return true;
    }
};
