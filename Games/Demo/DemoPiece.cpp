/*
 * Keeps a table of build functions by name and gives the one asked for a short-lived helper that
 * fills the scene. The helper makes resources under the data folder and objects that use them, and
 * holds references to both until it is destroyed at the end of the run. Failures travel as a null
 * or false result, with the reason in one shared error string that the run hands to its caller.
 * Meshes and materials are saved as they are made, so their settings must be in place before that.
 */
#include "DemoPiece.h"

#include "ImageWriter.h"
#include "SceneMeshes.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

namespace Demo {

namespace {

// The map is a function-local static, built on first use, because pieces register from static
// initialisers in other source files, whose order against this one is not fixed.
std::map<std::string, DemoPiece::Build>& Registry()
{
    static std::map<std::string, DemoPiece::Build> pieces;
    return pieces;
}

std::string DataFolder()
{
    return Kernel::GetInstance()->GetDataFolder().GetBuffer();
}

// Resources are saved under folders the engine does not make.
void MakeFolderOf(u32 type)
{
    // A failure here is dropped on purpose: if the folder is really missing, the write that
    // follows fails and reports it. The paths are joined without a separator, so the data folder
    // must end with one.
    std::error_code ignored;
    std::filesystem::create_directories(DataFolder() + "Resources/" + ResourceFactory::GetTypeFolder(type), ignored);
}

} // namespace

DemoPiece::DemoPiece(Scene& target, std::vector<std::string> words) : scene(target), arguments(std::move(words)) {}

DemoPiece::~DemoPiece()
{
    // Drops the references this piece holds. Objects that failed after being listed and resources
    // that failed to build are released here too, which is why the error paths below do not
    // release them.
    for (Object* object : objects)
        object->Release();
    for (Resource* resource : resources)
        resource->Release();
}

bool DemoPiece::Register(const char* name, Build build)
{
    // emplace leaves an existing entry alone, so with a duplicate name the first piece stays and
    // the result is false.
    return Registry().emplace(name, build).second;
}

bool DemoPiece::Run(const std::string& name, Scene& scene, std::vector<std::string> arguments, std::string& error)
{
    const auto found = Registry().find(name);
    if (found == Registry().end()) {
        error = "no piece named '" + name + "' (pieces are the files of Games/Demo/Pieces)";
        return false;
    }
    // Lives only for this call: its destructor drops the references on success and failure alike,
    // so the error text is copied out before returning.
    DemoPiece piece(scene, std::move(arguments));
    if (found->second(piece))
        return true;
    error = "piece '" + name + "': " + (piece.GetError().empty() ? std::string("failed") : piece.GetError());
    return false;
}

f32 DemoPiece::GetNumber(u32 index, f32 fallback) const
{
    if (index >= arguments.size())
        return fallback;
    char* end = nullptr;
    const f32 value = std::strtof(arguments[index].c_str(), &end);
    // The whole word must be a number: "2.5" gives 2.5, while "2.5m" stops at the m and gives the
    // fallback. An empty word converts nothing, so end stays at its start and the fallback is used
    // as well.
    return end != nullptr && *end == '\0' && end != arguments[index].c_str() ? value : fallback;
}

bool DemoPiece::Fail(const std::string& message)
{
    error = message;
    return false;
}

Object* DemoPiece::AddObject(u32 kinds, const std::string& tag, const Vector3& at)
{
    Object* object = Kernel::GetInstance()->GetObjectFactory()->CreateObject(kinds, 0);
    if (object == nullptr || !scene.AddObject(object)) {
        // Not listed in objects yet, so the destructor would miss it and it has to be released
        // here.
        if (object != nullptr)
            object->Release();
        Fail("cannot add object '" + tag + "'");
        return nullptr;
    }
    objects.push_back(object);
    object->SetFlags(Object::kFlagVisible, true);
    object->GetTransform().SetTranslation(at, kGlobalSpace);
    if (!tag.empty() && !scene.SetObjectTag(String(tag.c_str()), object->GetID())) {
        Fail("cannot tag object '" + tag + "'");
        return nullptr;
    }
    return object;
}

Object* DemoPiece::AddShape(const std::string& tag, GFXMesh* mesh, GFXMaterial* material, const Vector3& at,
                            const Quaternion& turn, const Vector3& scale)
{
    // Checked before anything is added, so a mesh that failed to build leaves no empty object in
    // the scene.
    if (mesh == nullptr) {
        Fail("shape '" + tag + "' has no mesh");
        return nullptr;
    }
    Object* object = AddObject(ObjectType::kShape, tag, at);
    // AddObject has already recorded the reason; another Fail would overwrite it.
    if (object == nullptr)
        return nullptr;
    auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
    if (!shape->CreateMeshInstance(mesh)) {
        Fail("cannot give shape '" + tag + "' its mesh");
        return nullptr;
    }
    // One material covers the whole mesh, so it is set on every subset.
    for (u32 i = 0; i < mesh->GetSubsetCount(); ++i)
        shape->GetMeshInstance()->SetSubsetMaterial(i, material);
    object->GetTransform().SetRotation(turn, kGlobalSpace);
    object->GetTransform().SetScale(scale);
    return object;
}

Object* DemoPiece::AddLight(const std::string& tag, const Vector3& at, u32 color, f32 range)
{
    Object* object = AddObject(ObjectType::kLight, tag, at);
    if (object == nullptr)
        return nullptr;
    auto* light = static_cast<ObjectLightAttributes*>(object->GetAttributes(ObjectType::kLight));
    // Zero or a negative range makes a directional light, and its scale is left alone; a range of
    // 5 makes a point light scaled to (5, 5, 5).
    light->type = range > 0.0f ? ObjectLightAttributes::kTypePoint : ObjectLightAttributes::kTypeDirectional;
    light->flags = ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive;
    light->color = color;
    // A scene file keeps no range: a point light reaches as far as its object's scale says.
    if (range > 0.0f)
        object->GetTransform().SetScale(Vector3(range, range, range));
    return object;
}

void DemoPiece::LookAt(Object& object, const Vector3& target)
{
    object.GetTransform().LookAt(target, Vector3(0.0f, 1.0f, 0.0f), kGlobalSpace, 1.0f);
}

// Takes null as well and passes it through, so a factory call can be wrapped directly and its
// result tested afterwards.
Resource* DemoPiece::Keep(Resource* resource)
{
    if (resource != nullptr)
        resources.push_back(resource);
    return resource;
}

bool DemoPiece::Save(Resource& resource)
{
    // Fail returns false, so the expression is true only when the save worked, and the message is
    // built only when it did not.
    return resource.Save(String()) || Fail(std::string("cannot save resource '") + resource.GetName().GetBuffer() + "'");
}

GFXMesh* DemoPiece::MakeBox(const std::string& name, const Vector3& h, f32 uvScale)
{
    MakeFolderOf(ResourceType::Mesh);
    auto* mesh = static_cast<GFXMesh*>(Keep(Kernel::GetInstance()->GetResourceFactory()->CreateNamedResource(
        ResourceType::Mesh, String(name.c_str()), String())));
    // Texture rows run down each face, as the demo's images are drawn.
    if (mesh == nullptr || !Corvane::Tools::SceneMeshes::AddBox(*mesh, h, {.uvScale = uvScale, .rowsDown = true})) {
        Fail("cannot build mesh '" + name + "'");
        return nullptr;
    }
    return Save(*mesh) ? mesh : nullptr;
}

GFXMaterial* DemoPiece::MakeMaterial(const std::string& name, GFXTexture* texture, u32 diffuse, u32 ambient)
{
    MakeFolderOf(ResourceType::Material);
    auto* material = static_cast<GFXMaterial*>(Keep(Kernel::GetInstance()->GetResourceFactory()->CreateNamedResource(
        ResourceType::Material, String(name.c_str()), String())));
    if (material == nullptr) {
        Fail("cannot make material '" + name + "'");
        return nullptr;
    }
    if (texture != nullptr)
        material->SetEffectMap0Texture(texture);
    // These settings come before Save so that the written file holds them.
    material->SetDynamicLighting(true);
    material->iDiffuse = diffuse;
    material->iAmbient = ambient;
    return Save(*material) ? material : nullptr;
}

GFXTexture* DemoPiece::MakeTexture(const std::string& name, u16 width, u16 height, const std::vector<u8>& rgb)
{
    // A 4 x 2 texture needs exactly 24 bytes. The check also guarantees that the loop below, which
    // steps by three, never reads past the end.
    if (width == 0 || height == 0 || rgb.size() != std::size_t(width) * height * 3) {
        Fail("texture '" + name + "' needs 3 bytes for each of its texels");
        return nullptr;
    }
    auto* texture = static_cast<GFXTexture*>(Keep(Kernel::GetInstance()->GetResourceFactory()->CreateNamedResource(
        ResourceType::Texture, String(name.c_str()), String())));
    if (texture == nullptr) {
        Fail("cannot make texture '" + name + "'");
        return nullptr;
    }
    // The engine reads textures but writes none: the file is a TGA of the texels, top row first.
    ImageWriter::TGAImage image;
    image.width = width;
    image.height = height;
    image.topFirst = true;
    // TGA stores blue first, so red and blue change places: the texel 255, 128, 0 is written as 0,
    // 128, 255.
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        image.data.insert(image.data.end(), {rgb[i + 2], rgb[i + 1], rgb[i]});
    const ImageWriter::Bytes bytes = ImageWriter::MakeTGA(image);
    MakeFolderOf(ResourceType::Texture);
    const std::string path = DataFolder() + "Resources/" + ResourceFactory::GetTypeFolder(ResourceType::Texture) + name + ".tga";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // One test covers opening, writing and flushing, since a stream that failed earlier stays
    // failed.
    if (!out.flush()) {
        Fail("cannot write " + path);
        return nullptr;
    }
    return texture;
}

GFXParticleSystem* DemoPiece::NewParticleSystem(const std::string& name)
{
    MakeFolderOf(ResourceType::ParticleSystem);
    auto* system = static_cast<GFXParticleSystem*>(Keep(Kernel::GetInstance()->GetResourceFactory()->CreateNamedResource(
        ResourceType::ParticleSystem, String(name.c_str()), String())));
    if (system == nullptr)
        Fail("cannot make particle system '" + name + "'");
    // Not saved yet, unlike the other resources: the caller fills in the settings and then calls
    // Save. Null means the error is already recorded.
    return system;
}

} // namespace Demo
