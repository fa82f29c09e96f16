#pragma once

// A running kernel whose data folder is a scratch folder of this process, objects made by its
// factory, the log lines the scene writes, and scene-file bytes written by hand.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "../SceneSupport/NamedResource.h"
#include "../SceneSupport/TestFiles.h"
#include "../SceneSupport/ByteWriter.h"
#include "../SceneSupport/CollectedLog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>


// A texture that loads without a file: these tests only need textures by name.
using NamedTexture =
    NamedResource<Corvane::EngineCore::GFXTexture, Corvane::EngineCore::MemoryCategory::Textures, true>;

namespace SceneTestsSupport {

using namespace Corvane::EngineCore;
using Bytes = std::vector<std::uint8_t>;

using CollectedLog::Lines;
using CollectedLog::Logged;
using CollectedLog::RecordMessage;
using CollectedLog::RecordWarning;

using TestFiles::ReadWholeFile;

inline void WriteWholeFile(const std::string& path, const Bytes& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Little-endian bytes; Section wraps what a function writes in a size-prefixed section.
struct Writer : ByteWriter<Writer> {
    Writer& EmptySection() { return U32(0); }
    Writer& Header(std::uint8_t version, const std::string& tag = "QvX") { return Str(tag).U8(version); }
};

class SceneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel->Init(1);
        folder = TestFiles::FreshFolder("scene", "Scenes");
        kernel->SetDataFolder(String(folder.c_str()));
        Lines().clear();
        Log::SetMessageCallback(&RecordMessage);
        Log::SetWarningCallback(&RecordWarning);
        // Textures are stand-ins that load without reading a file.
        ResourceFactory::SetCreator(ResourceType::Texture, &NamedTexture::Create);
    }
    void TearDown() override
    {
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
        kernel->Shutdown();
        ResourceFactory::SetCreator(ResourceType::Texture, nullptr);
        std::filesystem::remove_all(folder);
    }

    // An object of the given kinds with one reference for the caller.
    Object* NewObject(u32 kinds, u32 objectID = 0)
    {
        return kernel->GetObjectFactory()->CreateObject(kinds, objectID);
    }

    // A scene object placed at a point; the scene keeps it alive.
    Object* AddAt(Scene& scene, u32 kinds, const Vector3& position)
    {
        Object* object = NewObject(kinds);
        object->GetTransform().SetTranslation(position, kGlobalSpace);
        EXPECT_TRUE(scene.AddObject(object));
        object->Release();
        return object;
    }

    std::string ScenePath(const std::string& name) const { return folder + "Scenes/" + name + ".scn"; }

    Kernel* kernel = Kernel::GetInstance();
    std::string folder;
};

} // namespace SceneTestsSupport
