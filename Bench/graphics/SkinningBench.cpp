// Recomputes the model-space transforms and skinning matrices of 64 joints after an animation
// write, with our skinning data and with a plain glm loop computing the same, and prints the
// ratio of their best times (and how far apart the two results are).

#include "../Support/BenchClock.h"
#include "EngineCore/LowLevel/Graphics/GFXSkeleton.h"
#include "EngineCore/LowLevel/Graphics/GFXSkinningData.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// Poses a 64-joint skeleton 2,000 times per pass on each side and keeps the best of the passes.
// Both sides get the same joint angles from Local, and the reference copies its hierarchy and bind
// pose from the engine's objects, so only the computation differs. Reference::Run resets every
// joint to its local transform, then Compute turns those into model space in place, parents first.
// The matrices left by the last round are compared at the end.
constexpr u32 kJoints = 64;
constexpr int kRounds = 2000;
constexpr int kPasses = 5;

using BenchClock::Seconds;

// Ours turns vectors by conj(q) v q; glm by q v conj(q): the same rotation is the conjugate.
glm::quat ToGlm(const Quaternion& q)
{
    // Conjugation also reverses products, so a parent times child product in glm stands for child
    // times parent in the engine's convention. The glm constructor takes w first.
    return glm::quat(q.w, -q.x, -q.y, -q.z);
}

glm::vec3 ToGlm(const Vector3& v)
{
    return {v.x, v.y, v.z};
}

Quaternion Local(u32 joint, int round)
{
    Quaternion q;
    // The axis already has unit length (0.36 + 0.64 = 1). Joint 10 in round 250 gets 0.5 + 0.5 = 1
    // radian; the angle differs from one round to the next, so every round has new input.
    q.SetAxisAngle(Vector3(0.0f, 0.6f, 0.8f), 0.01f * f32(round % 100) + 0.05f * f32(joint));
    return q;
}

struct Reference {
    struct Joint {
        u32 parent;
        glm::quat orientation, bindRotationInverse;
        glm::vec3 bindTranslation;
        glm::vec3 localTranslation, localScale;
        glm::quat localRotation;
        glm::vec3 position, scale;
        glm::quat rotation;
        glm::mat4 skin;
        bool computed;
    };
    std::vector<Joint> joints;

    void Compute(u32 j)
    {
        Joint& joint = joints[j];
        // Position and rotation are overwritten in place, so a second visit would apply the parent
        // twice.
        if (joint.computed)
            return;
        // An index at or beyond the joint count marks a root, whose local transform is already its
        // model-space one.
        if (joint.parent < joints.size()) {
            Compute(joint.parent);
            const Joint& parent = joints[joint.parent];
            joint.rotation = parent.rotation * joint.rotation;
            // The parent's scale stretches the child's offset but is not passed on: joint.scale
            // stays local.
            joint.position = parent.rotation * (parent.scale * joint.position) + parent.position;
        }
        const glm::quat skinRotation = joint.rotation * joint.bindRotationInverse;
        glm::mat3 m = glm::mat3_cast(skinRotation);
        // glm matrices are indexed by column, so this scales along the joint's axes before the
        // rotation is applied.
        m[0] *= joint.scale.x;
        m[1] *= joint.scale.y;
        m[2] *= joint.scale.z;
        joint.skin = glm::mat4(m);
        // Chosen so that the bind position lands on the joint: m * bind + (position - m * bind) =
        // position.
        joint.skin[3] = glm::vec4(joint.position - m * joint.bindTranslation, 1.0f);
        joint.computed = true;
    }
    void Run()
    {
        // All joints are reset before any is computed, because Compute may reach a parent that
        // comes later in the array.
        for (Joint& joint : joints) {
            joint.position = joint.localTranslation;
            joint.rotation = joint.orientation * joint.localRotation;
            joint.scale = joint.localScale;
            joint.computed = false;
        }
        for (u32 j = 0; j < joints.size(); ++j)
            Compute(j);
    }
};

void SkinningMatrices(benchmark::State& state)
{
    auto* skeleton = static_cast<GFXSkeleton*>(GFXSkeleton::Create());
    // A spine of 16 joints with three 16-joint limbs hanging from it.
    for (u32 j = 0; j < kJoints; ++j) {
        // Joints 16, 32 and 48 start the limbs and hang from spine joints 4, 8 and 12; any other
        // joint but 0 follows the one before it.
        const u32 parent = j == 0 ? kInvalidIndex : (j < 16 ? j - 1 : (j % 16 == 0 ? (j / 16) * 4 : j - 1));
        Quaternion orientation;
        orientation.SetAxisAngle(Vector3(1.0f, 0.0f, 0.0f), 0.02f * f32(j));
        skeleton->AddJoint(String(("J" + std::to_string(j)).c_str()), Vector3(0.1f, 1.0f, 0.0f), orientation,
                           Vector3(1.0f, 1.0f, 1.0f),
                           parent == kInvalidIndex ? 0 : GFXSkeleton::ComputeJointKey(String(("J" + std::to_string(parent)).c_str())));
    }
    GFXSkinningData* ours = CORVANE_NEW(GFXSkinningData, MemoryCategory::Meshes, skeleton);
    Reference reference;
    reference.joints.resize(kJoints);
    for (u32 j = 0; j < kJoints; ++j) {
        const GFXSkeleton::Joint& bind = skeleton->GetJointAt(j);
        Reference::Joint& r = reference.joints[j];
        r.parent = ours->GetJoint(j).iParent;
        r.orientation = ToGlm(bind.qOrientation);
        // Inverted once here, outside the timed loop, so the reference does not pay for it per
        // round.
        r.bindRotationInverse = glm::inverse(ToGlm(bind.qBindRotation));
        r.bindTranslation = ToGlm(bind.vBindTranslation);
        r.localTranslation = ToGlm(bind.vTranslation);
        r.localScale = ToGlm(bind.vScale);
    }
    double bestOurs = 1e30, bestReference = 1e30;
    for (auto _ : state) {
        for (int pass = 0; pass < kPasses; ++pass) {
            auto start = std::chrono::steady_clock::now();
            for (int round = 0; round < kRounds; ++round) {
                // Nothing else in this loop asks for the matrices, so their recomputation counts
                // only as far as it happens within these calls.
                ours->Lock(GFXSkinningData::kLockWrite);
                for (u32 j = 0; j < kJoints; ++j)
                    ours->GetJoint(j).qLocalRotation = Local(j, round);
                ours->SetDirty();
                ours->Unlock();
            }
            const double oursTime = Seconds(start);
            start = std::chrono::steady_clock::now();
            for (int round = 0; round < kRounds; ++round) {
                for (u32 j = 0; j < kJoints; ++j)
                    reference.joints[j].localRotation = ToGlm(Local(j, round));
                reference.Run();
            }
            const double referenceTime = Seconds(start);
            // Makes the compiler treat the joints as used, so it cannot drop the reference's work.
            benchmark::DoNotOptimize(reference.joints.data());
            bestOurs = oursTime < bestOurs ? oursTime : bestOurs;
            bestReference = referenceTime < bestReference ? referenceTime : bestReference;
        }
    }
    static bool printed = false;
    if (!printed) {
        printed = true;
        float difference = 0.0f;
        // Both sides stopped at round 1999, so they hold the same pose. Elements are matched by
        // flat index, which relies on both matrices having the same memory layout.
        for (u32 j = 0; j < kJoints; ++j)
            for (u32 k = 0; k < 16; ++k)
                difference = std::fmax(difference,
                                       std::fabs(ours->GetJoint(j).mSkinMatrix.m[k] - (&reference.joints[j].skin[0][0])[k]));
        std::printf("skin matrices differ by at most %.2g\n", double(difference));
        std::printf("ratio skinning_matrices_64_joints_vs_glm %.3f\n", bestOurs / bestReference);
    }
    ours->Release();
    skeleton->Release();
}

} // namespace

BENCHMARK(SkinningMatrices)->Iterations(3)->Unit(benchmark::kMillisecond);
