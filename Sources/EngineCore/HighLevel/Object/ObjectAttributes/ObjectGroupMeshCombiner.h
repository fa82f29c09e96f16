#pragma once

#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

class GFXMesh;
class Object;

// Merges the meshes of a pure group object's children into one new mesh on a target object, so
// a cluster of static pieces draws as few subsets as possible (Object::CombineGroupChildren).
// The children's sensors are carried over, and the target gets a collider when every child had
// one. The group and its children are not changed.
class ObjectGroupMeshCombiner {
public:
    // Merged subsets stay below this many vertices so 16-bit indices remain valid.
    static constexpr u32 kMaxSubsetVertices = 65535;

    // With temporaryMesh the target must be a runtime object (top ID bit) and the mesh is
    // anonymous; otherwise meshName names the new mesh. False, with the group untouched, when
    // a child cannot be merged, the mesh or its buffers cannot be made (the game budget) or a
    // quit came first; the target may then already have gained a shape attribute, and disposing
    // of it is the caller's.
    static bool Combine(Object& group, Object* target, const String& meshName, bool temporaryMesh);

private:
    static bool CanCombine(const Object& group, const Object* target, const String& meshName, bool temporaryMesh);
    static bool CanMergeChild(const Object* child);
    static GFXMesh* CreateMesh(const String& meshName, bool temporaryMesh);
};

} // namespace Corvane::EngineCore
