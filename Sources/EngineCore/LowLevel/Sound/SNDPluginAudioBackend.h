#pragma once

namespace Corvane::EngineCore {

// An audio back end offered by a native plug-in. The sound device only names, starts and
// stops it; playback keeps going to the built-in back end.
class SNDPluginAudioBackend {
public:
    virtual ~SNDPluginAudioBackend() = default;
    virtual const char* GetName() const = 0;
    virtual bool Init() = 0;
    virtual void Shutdown() = 0;
};

} // namespace Corvane::EngineCore
