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

inline std::vector<std::string>& Lines()
{
    static std::vector<std::string> lines;
    return lines;
}

inline void RecordMessage(u32, const char* text) { Lines().push_back(std::string("M ") + text); }
inline void RecordWarning(u32, const char* text) { Lines().push_back(std::string("W ") + text); }

inline bool Logged(const std::string& line)
{
    for (const std::string& entry : Lines())
        if (entry == line)
            return true;
    return false;
}

using TestFiles::ReadWholeFile;

inline void WriteWholeFile(const std::string& path, const Bytes& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Little-endian bytes; Section wraps what a function writes in a size-prefixed section.
struct Writer {
    Bytes bytes;
    Writer& U8(std::uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    Writer& U16(std::uint16_t v) { return U8(std::uint8_t(v)).U8(std::uint8_t(v >> 8)); }
    Writer& U32(std::uint32_t v) { return U16(std::uint16_t(v)).U16(std::uint16_t(v >> 16)); }
    Writer& F32(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }
    Writer& Str(const std::string& text)
    {
        U32(std::uint32_t(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    Writer& Raw(const Bytes& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    template <typename Fill>
    Writer& Section(Fill fill)
    {
        Writer inner;
        fill(inner);
        return U32(std::uint32_t(inner.bytes.size())).Raw(inner.bytes);
    }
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
