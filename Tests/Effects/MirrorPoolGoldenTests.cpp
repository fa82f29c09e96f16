// mirror-pool: a reflector's reflection and refraction passes drawn by the frame into its render
// maps, and a pool whose two halves show the two maps, on Mesa's OpenGL ES 2.0.
#include "EffectsTestSupport.h"
#include "SceneFrameSupport.h"
#include "../Renderer/RenderMapTestSupport.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Rendering/RendererReflectionUpdater.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

#include <string>

using namespace SceneFrameSupport;

namespace {

class MirrorPool : public SceneFrame {
protected:
    GFXRenderMap* Map() { return RenderMapTestSupport::SizedMap("Pool", 64, 64); }

    // The mirror plane y = 0 faces up. Above it a red box and a green one that is not reflected;
    // below it a blue box and a yellow one that is not refracted. The pool's left half shows
    // the reflection map, its right half the refraction map; the pool itself is in neither.
    void Build(const Vector3& eye)
    {
        reflectorObject = Add(ObjectType::kReflector, {0.0f, 0.0f, 0.0f});
        Quaternion flat;
        // The mirror's normal points against its Z axis: Z turned down, the normal up.
        flat.SetEulerAngles(-kPi * 0.5f, 0.0f, 0.0f);
        reflectorObject->GetTransform().SetRotation(flat, kParentSpace);
        reflectorObject->GetTransform().SetScale({2.0f, 2.0f, 2.0f});
        reflector = static_cast<ObjectReflectorAttributes*>(reflectorObject->GetAttributes(ObjectType::kReflector));
        ASSERT_NE(reflector, nullptr);
        GFXRenderMap* reflection = Map();
        GFXRenderMap* refraction = Map();
        reflector->SetReflectionRenderMap(reflection);
        reflector->SetRefractionRenderMap(refraction);
        reflector->reflectionClearColor = 0x3050A0FF;
        reflector->refractionClearColor = 0x104030FF;

        GFXMaterial* left = UnlitMaterial(0xFFFFFFFF);
        left->SetEffectMap0RenderMap(reflection);
        GFXMaterial* right = UnlitMaterial(0xFFFFFFFF);
        right->SetEffectMap0RenderMap(refraction);
        reflection->Release();
        refraction->Release();
        const u32 poolFlags = Object::kFlagCannotBeReflected | Object::kFlagCannotBeRefracted;
        AddBox({1.0f, 0.02f, 2.0f}, left, {-1.0f, -0.02f, 0.0f})->SetFlags(poolFlags, true);
        AddBox({1.0f, 0.02f, 2.0f}, right, {1.0f, -0.02f, 0.0f})->SetFlags(poolFlags, true);
        AddBox({0.4f, 0.4f, 0.4f}, UnlitMaterial(0xE03020FF), {-0.6f, 1.0f, 0.0f});
        AddBox({0.3f, 0.3f, 0.3f}, UnlitMaterial(0x30D040FF), {0.8f, 1.0f, -0.8f})
            ->SetFlags(Object::kFlagCannotBeReflected, true);
        AddBox({0.4f, 0.4f, 0.4f}, UnlitMaterial(0x3040E0FF), {0.6f, -1.0f, 0.0f});
        AddBox({0.3f, 0.3f, 0.3f}, UnlitMaterial(0xE0D030FF), {-0.8f, -1.0f, 0.8f})
            ->SetFlags(Object::kFlagCannotBeRefracted, true);
        AddCamera(eye, {0.0f, 0.0f, 0.0f});
        Settle();
    }

    Object* reflectorObject = nullptr;
    ObjectReflectorAttributes* reflector = nullptr;
};

TEST_F(MirrorPool, ReflectionAndRefractionMapsOnThePool)
{
    Build({0.0f, 3.0f, 4.0f});
    // The second frame: the maps then hold what this frame's passes drew over last frame's.
    Frame();
    const std::vector<u8> pixels = Frame();
    RendererReflectionUpdater& updater = renderer->GetReflectionUpdater();
    ASSERT_EQ(updater.GetReflectorCount(), 1u);
    EXPECT_EQ(updater.GetReflectorAt(0), reflectorObject);
    // Both passes drew through the maps' own render-to-texture objects.
    EXPECT_NE(reflector->GetReflectionRenderMap()->GetRenderTargetObject(), 0u);
    EXPECT_NE(reflector->GetRefractionRenderMap()->GetRenderTargetObject(), 0u);
    // The passes own their fog only while they draw.
    EXPECT_FALSE(renderer->IsReflectionPass());
    EXPECT_FALSE(renderer->IsRefractionPass());
    EXPECT_EQ(GLES2TestSupport::CompareGolden("mirror-pool", kFrameSize, kFrameSize, pixels), "");
}

// A camera exactly on the mirror plane, or below it, draws neither pass: the maps are never
// given a render-to-texture object.
TEST_F(MirrorPool, NoPassForACameraOnOrBehindThePlane)
{
    Build({0.0f, 0.0f, 4.0f});
    for (const f32 height : {0.0f, -2.0f}) {
        camera->GetTransform().SetTranslation({0.0f, height, 4.0f}, kGlobalSpace);
        camera->GetTransform().LookAt({0.0f, height, 0.0f}, {0.0f, 1.0f, 0.0f}, kGlobalSpace, 1.0f);
        Settle();
        Frame();
        Frame();
        if (height == 0.0f) {
            EXPECT_EQ(renderer->GetReflectionUpdater().GetReflectorCount(), 1u);
        }
        EXPECT_EQ(reflector->GetReflectionRenderMap()->GetRenderTargetObject(), 0u) << height;
        EXPECT_EQ(reflector->GetRefractionRenderMap()->GetRenderTargetObject(), 0u) << height;
    }
    // Just above the plane both passes draw.
    camera->GetTransform().SetTranslation({0.0f, 0.01f, 4.0f}, kGlobalSpace);
    Settle();
    Frame();
    Frame();
    EXPECT_NE(reflector->GetReflectionRenderMap()->GetRenderTargetObject(), 0u);
    EXPECT_NE(reflector->GetRefractionRenderMap()->GetRenderTargetObject(), 0u);
}

} // namespace
