#pragma once

#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"

namespace Corvane::EngineCore {

// An Ogg Vorbis music kept whole in memory and streamed by the sound device's back end.
class SNDMusic : public Resource {
public:
    // The factory's creator for this resource type.
    static Resource* Create();

    SNDMusic();
    ~SNDMusic() override;

    void Release() override;
    u32 GetMemorySize() const override { return kBaseMemorySize + image.GetLength(); }
    bool Load() override;
    bool Reload() override;
    bool Save(const String& /*path*/) override { return false; }

    u64 GetDeviceObject() const { return stream; }
    f32 GetLength() const { return length; }
    f32 GetStreamCursor() const;

private:
    void CloseStream();

    Buffer image;
    // The image's bytes against the game budget while the stream plays from them.
    GameBudgetShare imageShare;
    u64 stream = 0;
    f32 length = 0.0f;
};

} // namespace Corvane::EngineCore
