#pragma once

// A piece of a demo scene: a source file under Games/Demo/Pieces/ that adds objects and the
// resources they use to the scene being built. The scene file names it on a line of its own,
//   piece NAME [ARGUMENT ...]
// and the build picks up every file of that folder, so a new piece needs no list edited:
//
//   #include "DemoPiece.h"
//   DEMO_PIECE(Lantern)
//   {
//       GFXMesh* mesh = piece.MakeBox("Lantern", {0.2f, 0.4f, 0.2f});
//       ...
//       return piece.AddShape("Lantern", mesh, material, {1.0f, 0.4f, 0.0f}) != nullptr;
//   }
//
// The body and any helpers written inside `namespace Demo` see the engine's names.
// Resources are made as named resources of the engine and written through their own Save
// (textures, which the engine cannot save, as TGA files): they land in the stage the pack is
// made from, under Resources/<type folder>/NAME.<extension>, and the scene file refers to them
// by name.

#include "EngineCore/LowLevel/Core/Maths/Quaternion.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <string>
#include <vector>

namespace Corvane::EngineCore {
class GFXMaterial;
class GFXMesh;
class GFXParticleSystem;
class GFXTexture;
class Object;
class Resource;
class Scene;
} // namespace Corvane::EngineCore

namespace Demo {

using namespace Corvane::EngineCore;

class DemoPiece {
public:
    using Build = bool (*)(DemoPiece& piece);

    DemoPiece(Scene& scene, std::vector<std::string> arguments);
    ~DemoPiece();
    DemoPiece(const DemoPiece&) = delete;
    DemoPiece& operator=(const DemoPiece&) = delete;

    // Runs the piece registered under the name; false with an error when there is none or it fails.
    static bool Run(const std::string& name, Scene& scene, std::vector<std::string> arguments, std::string& error);
    // Called by DEMO_PIECE before main: the registry of pieces by name.
    static bool Register(const char* name, Build build);

    Scene& GetScene() { return scene; }
    // The words after the piece's name in the scene file.
    const std::vector<std::string>& GetArguments() const { return arguments; }
    // The argument at the index read as a number, or the fallback when it is missing or no number.
    f32 GetNumber(u32 index, f32 fallback) const;
    // Records why the piece failed; returns false so that a piece can `return piece.Fail(...)`.
    bool Fail(const std::string& message);
    const std::string& GetError() const { return error; }

    // Objects: made visible at the place, added to the scene and tagged when the tag is not
    // empty. The piece keeps them until the scene has been saved.
    Object* AddObject(u32 kinds, const std::string& tag, const Vector3& at);
    Object* AddShape(const std::string& tag, GFXMesh* mesh, GFXMaterial* material, const Vector3& at,
                     const Quaternion& turn = Quaternion(), const Vector3& scale = Vector3(1.0f, 1.0f, 1.0f));
    // A directional light (range 0) or a point light of that range; colour 0xRRGGBBAA.
    Object* AddLight(const std::string& tag, const Vector3& at, u32 color, f32 range);
    // Turns the object so that it looks at the point, y up.
    static void LookAt(Object& object, const Vector3& target);

    // Resources: each is a named resource saved at once (null and an error when it cannot be).
    // The piece releases them at its end; objects and other resources keep their own references.
    //
    // A box of half sizes h centred on the origin: 24 vertices (a normal per face, texture
    // coordinates 0..uvScale across each face), 36 indices.
    GFXMesh* MakeBox(const std::string& name, const Vector3& half, f32 uvScale = 1.0f);
    // A material lit by the scene's dynamic lights, with the texture (may be null) as its colour map.
    GFXMaterial* MakeMaterial(const std::string& name, GFXTexture* texture, u32 diffuse, u32 ambient = 0x404040FF);
    // An RGB texture of width x height texels, `rgb` holding 3 bytes a texel from the top row down.
    GFXTexture* MakeTexture(const std::string& name, u16 width, u16 height, const std::vector<u8>& rgb);
    // A particle system from settings the caller fills in on the returned resource and then
    // saves with Save (particle systems have many settings and no good defaults for a scene).
    GFXParticleSystem* NewParticleSystem(const std::string& name);
    // Saves a resource made here (or changed since) through its own Save.
    bool Save(Resource& resource);

private:
    Resource* Keep(Resource* resource);

    Scene& scene;
    std::vector<std::string> arguments;
    std::vector<Object*> objects;
    std::vector<Resource*> resources;
    std::string error;
};

} // namespace Demo

// Defines and registers a piece; the body sees `DemoPiece& piece` and the engine's names, and
// returns true when built.
#define DEMO_PIECE(NAME)                                                                             \
    namespace Demo {                                                                                 \
    static bool Build##NAME(DemoPiece& piece);                                                       \
    [[maybe_unused]] static const bool registered##NAME = DemoPiece::Register(#NAME, &Build##NAME);  \
    }                                                                                                \
    bool Demo::Build##NAME(DemoPiece& piece)
