#pragma once

// A running kernel with the factory's meshes and render maps, textures that need no file, a device whose programmable-path
// switches the test turns on or off, scenes with a camera, and waits for the ocean updater.
#include "../WaitSupport.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectReflectorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Rendering/SceneOceanUpdater.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Maths/IFFTransform.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"
#include "../SceneSupport/ByteWriter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace OceanTestSupport {

using namespace Corvane::EngineCore;
using Bytes = std::vector<u8>;

// A texture that loads without a file: the foam map is only needed by name.
class NamedTexture : public GFXTexture {
public:
    static Resource* Create() { return CORVANE_NEW(NamedTexture, MemoryCategory::Textures); }
    bool Load() override
    {
        GFXTexture::Load();
        return true;
    }
};

inline std::vector<std::string>& Warnings()
{
    static std::vector<std::string> lines;
    return lines;
}

inline void RecordWarning(u32, const char* text) { Warnings().push_back(text); }

inline bool Warned(const std::string& text)
{
    for (const std::string& line : Warnings())
        if (line == text)
            return true;
    return false;
}

// Little-endian bytes of a section body.
struct Writer : ByteWriter<Writer> {};

class OceanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel->Init(1);
        folder = ::testing::TempDir() + "corvane_ocean_" + std::to_string(getpid()) + "/";
        std::filesystem::create_directories(folder);
        kernel->SetDataFolder(String(folder.c_str()));
        ResourceFactory::SetCreator(ResourceType::Mesh, &GFXMesh::Create);
        ResourceFactory::SetCreator(ResourceType::RenderMap, &GFXRenderMap::Create);
        ResourceFactory::SetCreator(ResourceType::Texture, &NamedTexture::Create);
        Warnings().clear();
        Log::SetWarningCallback(&RecordWarning);
        SetShaded(true);
    }
    void TearDown() override
    {
        Log::SetWarningCallback(nullptr);
        kernel->Shutdown();
        // The factory's own creators again, for the tests that follow in this process.
        ResourceFactory::SetCreator(ResourceType::Mesh, &GFXMesh::Create);
        ResourceFactory::SetCreator(ResourceType::RenderMap, &GFXRenderMap::Create);
        ResourceFactory::SetCreator(ResourceType::Texture, &GFXTexture::Create);
        std::filesystem::remove_all(folder);
    }

    // Both programmable-path switches on (per-pixel shading) or off.
    void SetShaded(bool on)
    {
        GFXDevice* device = kernel->GetGFXDevice();
        ASSERT_NE(device, nullptr);
        device->GetCapabilities().bFixedFunction = on ? 0 : 1;
        device->ApplyShadersQuality(0);
        ASSERT_EQ(Scene::IsOceanShaded(), on);
    }

    Object* AddCamera(Scene& scene, const Vector3& position)
    {
        Object* camera = kernel->GetObjectFactory()->CreateObject(ObjectType::kCamera, 0);
        camera->GetTransform().SetTranslation(position, kGlobalSpace);
        EXPECT_TRUE(scene.AddObject(camera));
        scene.SetActiveCamera(camera);
        camera->Release();
        return camera;
    }

    static bool WaitIdle(Scene& scene)
    {
        return WaitSupport::Until([&] { return scene.GetOcean().busy.load() == 0; });
    }

    static GFXMeshSubset* Subset(Scene& scene)
    {
        GFXMeshInstance* instance = scene.GetOcean().meshInstance;
        return instance != nullptr && instance->GetMesh() != nullptr ? instance->GetMesh()->GetSubsetAt(0) : nullptr;
    }

    static GFXVertexBuffer* Vertices(Scene& scene)
    {
        GFXMeshSubset* subset = Subset(scene);
        return subset != nullptr ? subset->GetVertexBuffer() : nullptr;
    }

    // A binary File positioned at the start of the bytes.
    void Fill(File& file, const Bytes& bytes)
    {
        ASSERT_TRUE(file.OpenForSave((folder + "scratch.bin").c_str(), true));
        if (!bytes.empty())
            file.AddData(u32(bytes.size()), bytes.data());
        file.SetPosition(0);
    }

    Bytes Saved(Scene& scene)
    {
        File file;
        EXPECT_TRUE(file.OpenForSave((folder + "saved.bin").c_str(), true));
        scene.SaveOcean(file);
        return Bytes(file.GetData(), file.GetData() + file.GetLength());
    }

    // Reads a section (size word, then the body) as the scene file reader does.
    void Load(Scene& scene, const Bytes& section, u8 version)
    {
        File file;
        Fill(file, section);
        ASSERT_TRUE(file.BeginReadSection());
        scene.LoadOcean(file, version);
        file.EndReadSection();
    }

    static Bytes Sectioned(const Writer& body)
    {
        Writer w;
        w.U32(u32(body.bytes.size()));
        w.Raw(body.bytes);
        return w.bytes;
    }

    Kernel* kernel = Kernel::GetInstance();
    std::string folder;
};

} // namespace OceanTestSupport
