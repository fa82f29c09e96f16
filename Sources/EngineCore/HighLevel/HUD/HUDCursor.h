#pragma once

#include "EngineCore/Kernel/Resource.h"

namespace Corvane::EngineCore {

// The cursor resource type: it holds no data. Loading always fails and saving writes an empty
// file, so that the factory can create, name and release cursors like any other resource.
class HUDCursor : public Resource {
public:
    // The factory's creator for this resource type.
    static Resource* Create();

    HUDCursor();
    void Release() override;
    bool Load() override;
    bool Reload() override;
    bool Save(const String& path) override;
};

} // namespace Corvane::EngineCore
