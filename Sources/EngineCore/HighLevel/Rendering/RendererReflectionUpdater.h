#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class Object;
class Renderer;

// Draws the reflection and refraction maps of the scene's visible reflectors before the view.
class RendererReflectionUpdater {
public:
    RendererReflectionUpdater() = default;
    ~RendererReflectionUpdater() = default;
    RendererReflectionUpdater(const RendererReflectionUpdater&) = delete;
    RendererReflectionUpdater& operator=(const RendererReflectionUpdater&) = delete;

    void SetRenderer(Renderer* owner) { renderer = owner; }
    bool Update();

private:
    Renderer* renderer = nullptr;
    Array<Object*> reflectors;
};

} // namespace Corvane::EngineCore
