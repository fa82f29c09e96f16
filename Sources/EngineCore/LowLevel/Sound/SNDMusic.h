#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"

namespace Corvane::EngineCore {

// Stand-in for the music resource until the sound subsystem lands: loading only checks that
// the music file is there and not empty; nothing is decoded or streamed, so the stream cursor
// stays 0 and the length is whatever was set.
class SNDMusic : public Resource {
public:
    // The factory's creator for this resource type.
    static Resource* Create();

    SNDMusic();
    void Release() override;

    bool Load() override;
    bool Reload() override { return Load(); }
    bool Save(const String& /*path*/) override { return false; }

    f32 GetLength() const { return length; }
    void SetLength(f32 seconds) { length = seconds; }
    f32 GetStreamCursor() const { return 0.0f; }

private:
    f32 length = 0.0f;
};

} // namespace Corvane::EngineCore
