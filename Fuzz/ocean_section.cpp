// Feeds the input to the scene's ocean section reader (the first byte chooses the scene file
// version, the rest is the section body), runs one surface update and a few queries on what was
// built, and checks that what was read saves, loads and saves again to the same bytes.

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <unistd.h>

using namespace Corvane::EngineCore;

namespace {

// Foam maps are only needed by name: no file is read for them.
class NamedTexture : public GFXTexture {
public:
    static Resource* Create() { return CORVANE_NEW(NamedTexture, MemoryCategory::Textures); }
    bool Load() override { return true; }
};

void Setup()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    Log::Enable(0);
    Kernel* kernel = Kernel::GetInstance();
    kernel->Init(1);
    kernel->SetDataFolder(String("/nonexistent-ocean-fuzz/"));
    ResourceFactory::SetCreator(ResourceType::Mesh, &GFXMesh::Create);
    ResourceFactory::SetCreator(ResourceType::RenderMap, &GFXRenderMap::Create);
    ResourceFactory::SetCreator(ResourceType::Texture, &NamedTexture::Create);
    GFXDevice* device = kernel->GetGFXDevice();
    device->GetCapabilities().bFixedFunction = 0;
    device->ApplyShadersQuality(0);
    // Large grids are the tests' business; small ones keep the fuzzer fast.
    Scene::SetMaxOceanGridSize(64);
}

// Loads a size-prefixed section holding `body` into a fresh scene with a camera.
void LoadSection(Scene& scene, const uint8_t* body, u32 size, u8 version)
{
    File file;
    if (!file.OpenForSave("/dev/null", true))
        return;
    file.AddData(4, &size);
    if (size != 0)
        file.AddData(size, body);
    file.SetPosition(0);
    if (file.BeginReadSection())
        scene.LoadOcean(file, version);
    file.EndReadSection();
}

std::vector<u8> Save(Scene& scene)
{
    File file;
    if (!file.OpenForSave("/dev/null", true))
        return {};
    scene.SaveOcean(file);
    return std::vector<u8>(file.GetData(), file.GetData() + file.GetLength());
}

void Exercise(Scene& scene)
{
    if (!scene.HasOcean())
        return;
    Object* camera = Kernel::GetInstance()->GetObjectFactory()->CreateObject(ObjectType::kCamera, 0);
    if (camera == nullptr)
        return;
    camera->GetTransform().SetTranslation(Vector3(3.5f, 2.0f, -1.25f), kGlobalSpace);
    scene.AddObject(camera);
    scene.SetActiveCamera(camera);
    camera->Release();
    scene.UpdateOcean(0.25f);
    for (int i = 0; i < 20000 && scene.GetOcean().busy.load() != 0; ++i)
        usleep(100);
    scene.UpdateOcean(0.25f);
    const SceneOcean& o = scene.GetOcean();
    const f32 reach = o.unitSize * f32(o.gridSize);
    for (f32 t : {-1.0f, -0.49f, 0.0f, 0.3f, 0.499f, 1.0f}) {
        volatile f32 height = scene.GetOceanHeight(o.position.x + t * reach, o.position.z - t * reach);
        volatile f32 normal = scene.GetOceanNormal(o.position.x - t * reach, o.position.z + t * reach).y;
        (void)height;
        (void)normal;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    if (size < 1 || size > 0x10000)
        return 0;
    const u8 version = u8(31 + data[0] % 14);
    std::vector<u8> first;
    {
        Scene scene;
        LoadSection(scene, data + 1, u32(size - 1), version);
        Exercise(scene);
        first = Save(scene);
    }
    // The newest layout written from what was read reads back to the same bytes.
    if (first.size() < 4)
        return 0;
    Scene again;
    LoadSection(again, first.data() + 4, u32(first.size() - 4), Scene::kFileVersion);
    if (Save(again) != first)
        abort();
    return 0;
}
