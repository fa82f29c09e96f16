#include "DemoPiece.h"

#include "ImageWriter.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

namespace Demo {

namespace {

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
    std::error_code ignored;
    std::filesystem::create_directories(DataFolder() + "Resources/" + ResourceFactory::GetTypeFolder(type), ignored);
}

} // namespace

DemoPiece::DemoPiece(Scene& target, std::vector<std::string> words) : scene(target), arguments(std::move(words)) {}

DemoPiece::~DemoPiece()
{
    for (Object* object : objects)
        object->Release();
    for (Resource* resource : resources)
        resource->Release();
}

bool DemoPiece::Register(const char* name, Build build)
{
    return Registry().emplace(name, build).second;
}

bool DemoPiece::Run(const std::string& name, Scene& scene, std::vector<std::string> arguments, std::string& error)
{
    const auto found = Registry().find(name);
    if (found == Registry().end()) {
        error = "no piece named '" + name + "' (pieces are the files of Games/Demo/Pieces)";
        return false;
    }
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
    if (mesh == nullptr) {
        Fail("shape '" + tag + "' has no mesh");
        return nullptr;
    }
    Object* object = AddObject(ObjectType::kShape, tag, at);
    if (object == nullptr)
        return nullptr;
    auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
    if (!shape->CreateMeshInstance(mesh)) {
        Fail("cannot give shape '" + tag + "' its mesh");
        return nullptr;
    }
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
    light->type = range > 0.0f ? ObjectLightAttributes::kTypePoint : ObjectLightAttributes::kTypeDirectional;
    light->flags = ObjectLightAttributes::kFlagDynamic | ObjectLightAttributes::kFlagActive;
    light->color = color;
    if (range > 0.0f)
        light->rangeFactor = range;
    return object;
}

void DemoPiece::LookAt(Object& object, const Vector3& target)
{
    object.GetTransform().LookAt(target, Vector3(0.0f, 1.0f, 0.0f), kGlobalSpace, 1.0f);
}

Resource* DemoPiece::Keep(Resource* resource)
{
    if (resource != nullptr)
        resources.push_back(resource);
    return resource;
}

bool DemoPiece::Save(Resource& resource)
{
    return resource.Save(String()) || Fail(std::string("cannot save resource '") + resource.GetName().GetBuffer() + "'");
}

GFXMesh* DemoPiece::MakeBox(const std::string& name, const Vector3& h, f32 uvScale)
{
    MakeFolderOf(ResourceType::Mesh);
    auto* mesh = static_cast<GFXMesh*>(Keep(Kernel::GetInstance()->GetResourceFactory()->CreateNamedResource(
        ResourceType::Mesh, String(name.c_str()), String())));
    GFXMeshSubset* subset = mesh != nullptr ? mesh->AddSubset() : nullptr;
    GFXVertexBuffer* vertices = GFXVertexBuffer::Create(1, GFXVertexBuffer::kUsageStatic, 0, 24);
    GFXIndexBuffer* indices = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 36);
    bool built = subset != nullptr && vertices != nullptr && indices != nullptr &&
                 vertices->Lock(GFXVertexBuffer::kLockWrite) && indices->Lock(GFXIndexBuffer::kLockWrite);
    if (built) {
        // Each face: its normal n and two axes u, v with u x v = n, so that the corners run
        // counter-clockwise seen from outside.
        const Vector3 faces[6][3] = {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                                     {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
                                     {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}}};
        const f32 corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (u32 f = 0; f < 6; ++f) {
            const Vector3& n = faces[f][0];
            const Vector3& u = faces[f][1];
            const Vector3& v = faces[f][2];
            for (u32 c = 0; c < 4; ++c) {
                const f32 a = corners[c][0], b = corners[c][1];
                vertices->SetPosition(4 * f + c, {h.x * (n.x + a * u.x + b * v.x), h.y * (n.y + a * u.y + b * v.y),
                                                  h.z * (n.z + a * u.z + b * v.z)});
                vertices->SetNormal(4 * f + c, n);
                vertices->SetTexCoord(4 * f + c, {uvScale * 0.5f * (1.0f + a), uvScale * 0.5f * (1.0f - b)});
            }
            const u32 order[6] = {0, 1, 2, 0, 2, 3};
            for (u32 i = 0; i < 6; ++i)
                indices->SetIndex(6 * f + i, 4 * f + order[i]);
        }
        vertices->Unlock();
        indices->Unlock();
        subset->SetVertexBuffer(vertices);
        subset->SetIndexBuffer(indices);
        subset->SetBoundingBox(Box{{-h.x, -h.y, -h.z}, {h.x, h.y, h.z}});
        mesh->UpdateBoundingBoxFromSubsets(false);
    }
    if (vertices != nullptr)
        vertices->Release();
    if (indices != nullptr)
        indices->Release();
    if (!built) {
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
    material->SetDynamicLighting(true);
    material->iDiffuse = diffuse;
    material->iAmbient = ambient;
    return Save(*material) ? material : nullptr;
}

GFXTexture* DemoPiece::MakeTexture(const std::string& name, u16 width, u16 height, const std::vector<u8>& rgb)
{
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
    for (std::size_t i = 0; i < rgb.size(); i += 3)
        image.data.insert(image.data.end(), {rgb[i + 2], rgb[i + 1], rgb[i]});
    const ImageWriter::Bytes bytes = ImageWriter::MakeTGA(image);
    MakeFolderOf(ResourceType::Texture);
    const std::string path = DataFolder() + "Resources/" + ResourceFactory::GetTypeFolder(ResourceType::Texture) + name + ".tga";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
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
    return system;
}

} // namespace Demo
