#pragma once

namespace Corvane::EngineCore {

class ScriptFrame;

// Bodies of the shape package that work on the skeleton of an object's skinned mesh: joint
// names and parents, joint placement in world, parent or local space, translation and rotation
// overrides blended with a factor, custom scales, scale inheritance and clone modifiers.
struct AIScriptAPI_ShapeSkeleton {
    static int GetSkeletonName(ScriptFrame& frame);
    static int GetSkeletonJointCount(ScriptFrame& frame);
    static int GetSkeletonJointNameAt(ScriptFrame& frame);
    static int OverrideSkeletonJointTranslation(ScriptFrame& frame);
    static int OverrideSkeletonJointRotation(ScriptFrame& frame);
    static int OverrideSkeletonJointRotationQuaternion(ScriptFrame& frame);
    static int SetSkeletonJointCustomScale(ScriptFrame& frame);
    static int GetSkeletonJointTranslation(ScriptFrame& frame);
    static int GetSkeletonJointRotation(ScriptFrame& frame);
    static int GetSkeletonJointXAxis(ScriptFrame& frame);
    static int GetSkeletonJointYAxis(ScriptFrame& frame);
    static int GetSkeletonJointZAxis(ScriptFrame& frame);
    static int GetSkeletonJointParentJointName(ScriptFrame& frame);
    static int SetSkeletonJointInheritsParentUniformScale(ScriptFrame& frame);
    static int AddSkeletonCloneModifier(ScriptFrame& frame);
    static int SetSkeletonJointTranslation(ScriptFrame& frame);
    static int SetSkeletonJointRotation(ScriptFrame& frame);
    static int SetSkeletonJointUniformScale(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
