// A reflecting pool in front of the crates: a mirror (a reflector object with a reflection and
// a refraction render map) and the pool's surface, whose material shows the reflection map at
// the surface's place on the screen.
//   piece Pool [X Z]
#include "DemoPiece.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"

#include <filesystem>
#include <string>

namespace Demo {

// A 128 x 128 render map saved as a named resource; the caller releases it.
static GFXRenderMap* MakeRenderMap(DemoPiece& piece, const char* name)
{
    Kernel* kernel = Kernel::GetInstance();
    std::error_code ignored;
    std::filesystem::create_directories(std::string(kernel->GetDataFolder().GetBuffer()) + "Resources/" +
                                            ResourceFactory::GetTypeFolder(ResourceType::RenderMap),
                                        ignored);
    auto* map = static_cast<GFXRenderMap*>(
        kernel->GetResourceFactory()->CreateNamedResource(ResourceType::RenderMap, String(name), String()));
    if (map == nullptr)
        return nullptr;
    map->SetWidth(128);
    map->SetHeight(128);
    if (!piece.Save(*map)) {
        map->Release();
        return nullptr;
    }
    return map;
}

} // namespace Demo

DEMO_PIECE(Pool)
{
    const f32 x = piece.GetNumber(0, -0.4f), z = piece.GetNumber(1, 2.5f);
    const Vector3 half{0.9f, 0.02f, 0.8f};
    GFXRenderMap* reflection = MakeRenderMap(piece, "PoolReflection");
    GFXRenderMap* refraction = reflection != nullptr ? MakeRenderMap(piece, "PoolRefraction") : nullptr;
    if (refraction == nullptr) {
        if (reflection != nullptr)
            reflection->Release();
        return piece.Fail("cannot make the pool's render maps");
    }
    // The mirror lies on the water; its normal points against its Z axis, so Z is turned down.
    Object* mirror = piece.AddObject(ObjectType::kReflector, "PoolMirror", {x, 2.0f * half.y, z});
    auto* reflector =
        mirror != nullptr ? static_cast<ObjectReflectorAttributes*>(mirror->GetAttributes(ObjectType::kReflector)) : nullptr;
    GFXMaterial* water = reflector != nullptr ? piece.MakeMaterial("Pool", nullptr, 0x9098A8FF, 0x606060FF) : nullptr;
    GFXMesh* mesh = water != nullptr ? piece.MakeBox("Pool", half) : nullptr;
    if (mesh != nullptr) {
        Quaternion flat;
        flat.SetEulerAngles(-kPi * 0.5f, 0.0f, 0.0f);
        mirror->GetTransform().SetRotation(flat, kParentSpace);
        mirror->GetTransform().SetScale({half.x, half.z, 1.0f});
        reflector->SetReflectionRenderMap(reflection);
        reflector->SetRefractionRenderMap(refraction);
        reflector->reflectionClearColor = 0x6F8FBFFF;
        reflector->refractionClearColor = 0x1F3F4FFF;
        reflector->reflectionFarDistance = 50.0f;
        reflector->refractionFarDistance = 50.0f;
        water->SetEffectMap0RenderMap(reflection);
        // A true mirror: the map is read where the surface lies on the screen. The reflection
        // camera's picture is upside down, so V is turned over (1 - v).
        if (water->CreateEffectMap0Modifiers()) {
            GFXMapModifier* onScreen = water->GetEffectMap0Modifiers();
            onScreen->iTexCoordMode = GFXMapModifier::kTexCoordScreen;
            onScreen->iAnimatedMask = GFXMapModifier::kAnimatedScaleV | GFXMapModifier::kAnimatedOffsetV;
            onScreen->oScaleV.base = -1.0f;
            onScreen->oOffsetV.base = 1.0f;
        }
        water->iEmissive = 0x303030FF;
    }
    reflection->Release();
    refraction->Release();
    if (mesh == nullptr || !piece.Save(*water))
        return false;
    // The surface is in neither of its own maps: a map is never drawn while it is sampled.
    Object* surface = piece.AddShape("Pool", mesh, water, {x, half.y, z});
    if (surface == nullptr)
        return false;
    surface->SetFlags(Object::kFlagCannotBeReflected | Object::kFlagCannotBeRefracted, true);
    return true;
}
