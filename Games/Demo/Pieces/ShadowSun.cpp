// The sun casts shadows: the crates cast them onto the ground, which receives them.
//   piece ShadowSun
// Runs after the Lights, Ground and Crates pieces: it changes what they made (the sun's light
// flags, kept by the scene file, and the two materials, saved again).
#include "DemoPiece.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"

namespace Demo {

// The material of a tagged shape's first subset, or null.
static GFXMaterial* MaterialOf(DemoPiece& piece, const char* tag)
{
    Object* object = piece.GetScene().GetTaggedObject(String(tag));
    auto* shape = object != nullptr ? static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape))
                                    : nullptr;
    GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    return instance != nullptr ? instance->GetMaterial(0) : nullptr;
}

} // namespace Demo

DEMO_PIECE(ShadowSun)
{
    // The light bit that makes a light cast dynamic shadows.
    constexpr u32 kCastsShadows = 0x2;
    Object* sun = piece.GetScene().GetTaggedObject(String("Sun"));
    auto* light = sun != nullptr ? static_cast<ObjectLightAttributes*>(sun->GetAttributes(ObjectType::kLight)) : nullptr;
    if (light == nullptr)
        return piece.Fail("no light tagged 'Sun' (the Lights piece comes first)");
    light->flags |= kCastsShadows;
    GFXMaterial* crate = MaterialOf(piece, "Crate1");
    GFXMaterial* ground = MaterialOf(piece, "Ground");
    if (crate == nullptr || ground == nullptr)
        return piece.Fail("no crate or ground material (the Ground and Crates pieces come first)");
    crate->SetCastsShadows(true);
    ground->SetReceivesShadows(true);
    return piece.Save(*crate) && piece.Save(*ground);
}
