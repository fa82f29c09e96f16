// The ocean pass of a view: the scene's ocean mesh drawn at its centre with the ocean material,
// the maps of its reflector, its normal and foam maps and the fog switches of the view.
#include "EngineCore/HighLevel/Rendering/Renderer.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

namespace Corvane::EngineCore {

namespace {

constexpr u32 kOceanMaterial = 2;

// Puts a counted reference into an input slot; null empties it. The new value is referenced before
// the old one is released, so storing the object the slot already holds cannot drop its count to
// zero in between.
template <typename T> void Hold(T*& slot, T* value)
{
    if (value != nullptr)
        value->AddRef();
    if (slot != nullptr)
        slot->Release();
    slot = value;
}

GFXTexture* MapTexture(const GFXRenderMap* map) { return map != nullptr ? map->GetTexture() : nullptr; }

// Writes these states again for each ocean draw, so the result does not depend on what the helper
// material held before. Only the fog state varies.
void SetupOceanMaterial(GFXMaterial& material, bool fog)
{
    material.SetTextureCombineMode(0);
    material.SetEmissive(0x000000FF);
    material.SetAmbient(0x000000FF);
    material.SetDiffuse(0x808080FF);
    material.SetSpecular(0x808080FF);
    material.SetDepthWrite(true);
    material.SetStaticLighting(true);
    material.SetStaticLightingMode(1);
    material.SetEffectMap0AlphaMode(3);
    material.SetFog(fog);
}

} // namespace

// Returns true on every path, including those where nothing is drawn, and ignores the unnamed
// flag.
bool Renderer::DrawOcean(Object* camera, bool)
{
    if (reflectionPass || refractionPass || scene == nullptr || !scene->HasOcean())
        return true;
    SceneOcean& ocean = scene->GetOcean();
    // The instance is used without a null check, so HasOcean has to imply that one exists; its
    // mesh may still be null.
    GFXMesh* mesh = ocean.meshInstance->GetMesh();
    GFXMaterial* material = helperMaterials[kOceanMaterial];
    if (mesh == nullptr || material == nullptr)
        return true;
    GFXDevice::InputDatas& in = device->GetInputs();
    const f32 t = device->fTime;
    device->EnableColorWrite(true);
    device->SetDepthTestAndWrite(true, true);

    const bool S0 = fogSwitches[0] != 0, S1 = fogSwitches[1] != 0, S2 = fogSwitches[2] != 0;
    // Switch 2 alone never turns fog on. Switches 0 and 1 land in the kinds in swapped order, and
    // the third kind needs all three: with 0 and 1 on and 2 off, the kinds are 1, 1, 0.
    in.bFogOn = (ocean.flags & SceneOcean::kFlagFog) != 0 && (S1 || S0) ? 1 : 0;
    in.aFogKinds[0] = S1 ? 1 : 0;
    in.aFogKinds[1] = S0 ? 1 : 0;
    in.aFogKinds[2] = S2 && S1 ? (S0 ? 1 : 0) : 0;

    // The mesh's vertices are relative to the ocean's centre at its mean height.
    Matrix44 world, inverse;
    world.SetTranslation(ocean.position);
    // The world matrix is a pure translation, so its inverse is the negated translation and no
    // general inversion is needed.
    inverse.SetTranslation(ocean.position * -1.0f);
    device->SetWorldMatrix(world, &inverse);

    // The offsets are speed times device time, so they need no state between frames: a speed of
    // 0.05 at time 20 gives 1.0.
    const f32 normalScroll[2] = {t * ocean.normalMapScrollingSpeed.x, t * ocean.normalMapScrollingSpeed.y};
    const f32 foamScroll[2] = {t * ocean.foamMapScrollingSpeed.x, t * ocean.foamMapScrollingSpeed.y};

    // Separate from bFogOn above: the material's fog follows the scene's fog density and ignores
    // the view's switches.
    const bool fog = (ocean.flags & SceneOcean::kFlagFog) != 0 && scene->GetEnvironment().fogDensity > 1e-6f;
    SetupOceanMaterial(*material, fog);
    Hold(in.pMaterial, material);

    GFXTexture* reflection = nullptr;
    GFXTexture* refraction = nullptr;
    // The reflector is optional. Without it, or without one of its maps, the matching texture goes
    // to DrawOcean as null.
    if (ocean.object != nullptr)
        if (auto* reflector =
                static_cast<ObjectReflectorAttributes*>(ocean.object->GetAttributes(ObjectType::kReflector))) {
            reflection = MapTexture(reflector->GetReflectionRenderMap());
            refraction = MapTexture(reflector->GetRefractionRenderMap());
        }
    auto* attributes =
        camera != nullptr ? static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera)) : nullptr;
    // Without camera attributes both clip distances are passed as 0.
    const f32 nearClip = attributes != nullptr ? attributes->GetNearDistance() : 0.0f;
    const f32 farClip = attributes != nullptr ? attributes->GetFarDistance() : 0.0f;
    const bool shadowMode1 = scene->GetDynamicShadowsMode() == 1;

    for (u32 s = 0; s < mesh->GetSubsetCount(); ++s) {
        GFXMeshSubset* subset = mesh->GetSubsetAt(s);
        if (subset == nullptr || subset->GetVertexBuffer() == nullptr)
            continue;
        SetupSubsetSkinning(mesh, ocean.meshInstance, subset);
        GFXVertexBuffer* vertices = subset->GetVertexBuffer();
        device->iPrimitiveType = subset->GetPrimitiveType();
        Hold(in.pVertexBuffer, vertices);
        Hold(in.pIndexBuffer, subset->GetIndexBuffer());
        // Vertex colours sit in the vertex buffer itself, so that buffer may be held by two slots
        // at once, each with its own reference.
        Hold(in.pColorBuffer, vertices->HasAttribute(GFXVertexBuffer::kColor) ? vertices : nullptr);
        // The ocean uses none of these three inputs, so leftovers of an earlier draw are cleared.
        // The casts are needed because Hold deduces its type from both arguments and a bare
        // nullptr has none.
        Hold(in.pTangentBuffer, static_cast<GFXVertexBuffer*>(nullptr));
        Hold(in.pLightMapUVBuffer, static_cast<GFXVertexBuffer*>(nullptr));
        Hold(in.pLightMapTexture, static_cast<RefCounter*>(nullptr));
        device->DrawOcean(ocean.underwaterFogColor, ocean.surfaceColor, reflection, refraction, ocean.normalMap,
                          ocean.depthAttenuationFactor, nearClip, farClip, ocean.normalMapTiling, ocean.foamMapTiling,
                          ocean.wavesAmplitude, ocean.reflectionNoiseScale, normalScroll, ocean.foamMap, foamScroll,
                          ocean.refractionNoiseScale, ocean.fresnelPower, ocean.fresnelBias,
                          ocean.surfaceColorMaxDistance, shadowMode1);
    }
    // The ocean may be destroyed before the next pass binds its own buffers.
    Hold(in.pVertexBuffer, static_cast<GFXVertexBuffer*>(nullptr));
    Hold(in.pIndexBuffer, static_cast<GFXIndexBuffer*>(nullptr));
    // This slot may hold the same buffer as the vertex slot, so both must be emptied before the
    // inputs let go of it.
    Hold(in.pColorBuffer, static_cast<GFXVertexBuffer*>(nullptr));
    // Drops the reference that was taken once before the loop and shared by all subsets.
    Hold(in.pMaterial, static_cast<GFXMaterial*>(nullptr));
    ocean.meshInstance->StampTime();
    return true;
}

} // namespace Corvane::EngineCore
