#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Maths/Plane.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class GFXDevice;
class GFXRenderMap;
class Object;
class ObjectCameraAttributes;
class ObjectReflectorAttributes;
class Renderer;

// Draws the reflection and refraction maps of the scene's visible reflectors before the view:
// the reflection from a camera mirrored in the reflector's plane, the refraction from the
// viewer's own camera clipped to the far side of the plane.
class RendererReflectionUpdater {
public:
    // A camera placement: position and its three global axes.
    struct Placement {
        Vector3 position;
        Vector3 x, y, z;
    };

    RendererReflectionUpdater();
    ~RendererReflectionUpdater();
    RendererReflectionUpdater(const RendererReflectionUpdater&) = delete;
    RendererReflectionUpdater& operator=(const RendererReflectionUpdater&) = delete;

    void SetRenderer(Renderer* owner) { renderer = owner; }
    bool Update();

    // The camera seen in the mirror of the plane (n . X + d = 0): its position reflected, its
    // X and Z axes reflected and its Y axis reflected and turned over, so that the mirrored
    // frame stays right-handed.
    static Placement Mirror(const Plane& plane, const Placement& camera);
    // Whether a camera at this position draws the reflector's passes: only strictly in front.
    static bool InFront(const Plane& plane, const Vector3& position);
    Object* GetCamera() const { return camera; }
    u32 GetReflectorCount() const { return reflectors.GetCount(); }
    Object* GetReflectorAt(u32 index) const { return reflectors[index]; }

private:
    static void UpdateViewerProjection(ObjectCameraAttributes& viewer, GFXDevice& device);
    bool DrawPass(Object* viewer, ObjectReflectorAttributes& reflector, const Plane& plane, bool reflection);

    Renderer* renderer = nullptr;
    Array<Object*> reflectors;
    Object* camera = nullptr;
};

} // namespace Corvane::EngineCore
