#pragma once

namespace Corvane::EngineCore {

// The particle simulation worker. Until the particle systems land it starts no thread and
// never has pending work.
class GFXParticleSystemUpdater {
public:
    GFXParticleSystemUpdater();
    virtual ~GFXParticleSystemUpdater();
    GFXParticleSystemUpdater(const GFXParticleSystemUpdater&) = delete;
    GFXParticleSystemUpdater& operator=(const GFXParticleSystemUpdater&) = delete;

    bool HasPendingWork() const { return false; }
};

} // namespace Corvane::EngineCore
