/*
 * Lets a test start from a freshly started kernel, put one attribute record through a file on disk
 * and inspect the bytes, the loaded fields or the warnings that result. Hand-built or saved bytes
 * go into Load, which writes them out and has the attributes read them back; Save takes the
 * opposite path, so the two chain into a round trip. The warning list and the resource creators
 * outlive a single test, so the fixture sets them up before the test body and resets them around
 * it. Objects and resources made through the fixture are released in its teardown, before the
 * kernel shuts down.
 */
#pragma once

// A started kernel with the graphics stand-in resources registered, objects carrying the real
// attribute kinds, and helpers that move one attribute's record through a real file.
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXTextureClip.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "../SceneSupport/NamedResource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>


// Resources that load without a file: these tests only need them by name.
using NamedTexture =
    NamedResource<Corvane::EngineCore::GFXTexture, Corvane::EngineCore::MemoryCategory::Textures, true>;
using NamedMovie = NamedResource<Corvane::EngineCore::MOVMovie, Corvane::EngineCore::MemoryCategory::Movies>;
using NamedMesh = NamedResource<Corvane::EngineCore::GFXMesh, Corvane::EngineCore::MemoryCategory::Meshes>;
using NamedParticleSystem =
    NamedResource<Corvane::EngineCore::GFXParticleSystem, Corvane::EngineCore::MemoryCategory::Particles>;
using NamedRenderMap = NamedResource<Corvane::EngineCore::GFXRenderMap, Corvane::EngineCore::MemoryCategory::Textures>;
using NamedPolygonTrail =
    NamedResource<Corvane::EngineCore::GFXPolygonTrail, Corvane::EngineCore::MemoryCategory::Trails>;
using NamedMaterial =
    NamedResource<Corvane::EngineCore::GFXMaterial, Corvane::EngineCore::MemoryCategory::Resources, true>;
using NamedTextureClip =
    NamedResource<Corvane::EngineCore::GFXTextureClip, Corvane::EngineCore::MemoryCategory::Textures, true>;
using NamedPixelMap =
    NamedResource<Corvane::EngineCore::GFXPixelMap, Corvane::EngineCore::MemoryCategory::Textures, true>;

namespace AttributeTestsSupport {

using namespace Corvane::EngineCore;
using Bytes = std::vector<u8>;

// The function-local static gives source files that include this header one shared list, built on
// first use. It survives from test to test, which is why SetUp empties it.
inline std::vector<std::string>& Warnings()
{
    static std::vector<std::string> lines;
    return lines;
}

// The text is copied into a string, so an entry stays valid after the caller's buffer is gone;
// text must not be null.
inline void CollectWarning(u32 /*category*/, const char* text)
{
    Warnings().push_back(text);
}

// Matches a substring, so a test can name just the stable part of a message. With no warnings
// collected the result is false, whatever the text.
inline bool Warned(const std::string& text)
{
    for (const std::string& line : Warnings())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

// Little-endian record bytes written by hand, for old versions and malformed input.
class RecordBuilder {
public:
    // Like the other numeric writers, this copies the value's bytes as they lie in memory, so the
    // output is little-endian when the host is.
    RecordBuilder& U8(u8 v) { return Raw(&v, 1); }
    RecordBuilder& U16(u16 v) { return Raw(&v, 2); }
    RecordBuilder& U32(u32 v) { return Raw(&v, 4); }
    RecordBuilder& F32(f32 v) { return Raw(&v, 4); }
    RecordBuilder& Vec(f32 x, f32 y, f32 z) { return F32(x).F32(y).F32(z); }
    // Writes a u32 length and then the characters with no terminator: "Maps/Old" becomes 8, 0, 0,
    // 0 and eight characters, 12 bytes in total. An empty string is just four zero bytes.
    RecordBuilder& Str(const std::string& s)
    {
        U32(u32(s.size()));
        return Raw(s.data(), u32(s.size()));
    }
    RecordBuilder& Raw(const void* data, u32 size)
    {
        const u8* p = static_cast<const u8*>(data);
        bytes.insert(bytes.end(), p, p + size);
        return *this;
    }
    // The content so far wrapped in a section (its u32 size first).
    Bytes Section() const
    {
        Bytes out;
        // The size leaves out its own four bytes: a builder holding one F32 gives a size of 4 and
        // a section of 8 bytes. The builder itself is unchanged and can be extended afterwards.
        const u32 size = u32(bytes.size());
        out.insert(out.end(), reinterpret_cast<const u8*>(&size), reinterpret_cast<const u8*>(&size) + 4);
        out.insert(out.end(), bytes.begin(), bytes.end());
        return out;
    }

    // Public so that a test can pass the bytes without the size prefix from Section, for instance
    // when it writes a wrong size by hand.
    Bytes bytes;
};

class AttributeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel = Kernel::GetInstance();
        // The kernel is a singleton, so whatever an earlier user left running is shut down before
        // Init starts it anew.
        kernel->Shutdown();
        ASSERT_TRUE(kernel->Init(1));
        RegisterStandIns(true);
        Warnings().clear();
        // Installed last, after the list is cleared, so messages from starting the kernel do not
        // satisfy a later Warned check.
        Log::SetWarningCallback(&CollectWarning);
    }

    void TearDown() override
    {
        Log::SetWarningCallback(nullptr);
        // Attributes can hold references to resources, so objects go first; the fixture's own
        // resource references follow, and the kernel they came from is shut down last.
        for (Object* object : objects)
            object->Release();
        objects.clear();
        for (Resource* resource : resources)
            resource->Release();
        resources.clear();
        RegisterStandIns(false);
        kernel->Shutdown();
    }

    // SetCreator is static, so a replacement stays in force beyond this fixture. Passing false
    // puts the engine's own creators back, including one that a test replaced by itself.
    static void RegisterStandIns(bool on)
    {
        ResourceFactory::SetCreator(ResourceType::Texture, on ? &NamedTexture::Create : &GFXTexture::Create);
        ResourceFactory::SetCreator(ResourceType::Mesh, on ? &NamedMesh::Create : &GFXMesh::Create);
        ResourceFactory::SetCreator(ResourceType::Material, on ? &NamedMaterial::Create : &GFXMaterial::Create);
        ResourceFactory::SetCreator(ResourceType::ParticleSystem, on ? &NamedParticleSystem::Create : &GFXParticleSystem::Create);
        ResourceFactory::SetCreator(ResourceType::Movie, on ? &NamedMovie::Create : &MOVMovie::Create);
        ResourceFactory::SetCreator(ResourceType::TextureClip, on ? &NamedTextureClip::Create : &GFXTextureClip::Create);
        ResourceFactory::SetCreator(ResourceType::PolygonTrail, on ? &NamedPolygonTrail::Create : &GFXPolygonTrail::Create);
        ResourceFactory::SetCreator(ResourceType::RenderMap, on ? &NamedRenderMap::Create : &GFXRenderMap::Create);
        ResourceFactory::SetCreator(ResourceType::PixelMap, on ? &NamedPixelMap::Create : &GFXPixelMap::Create);
    }

    // An object released at the end of the test.
    Object* NewObject(u32 kinds)
    {
        Object* object = ObjectFactory::GetInstance()->CreateObject(kinds, 0);
        EXPECT_NE(object, nullptr);
        objects.push_back(object);
        return object;
    }

    template <typename Kind>
    Kind* NewAttributes(u32 kind)
    {
        // The cast is unchecked, so Kind must be the attribute class that belongs to kind. The
        // object owns the attributes, and the pointer is good until TearDown releases that object.
        return static_cast<Kind*>(NewObject(kind)->GetAttributes(kind));
    }

    // A named resource of the stand-in kind, held until the end of the test.
    template <typename Kind>
    Kind* Named(u32 type, const char* name)
    {
        Resource* resource = kernel->GetResourceFactory()->GetResource(type, String(name), String(), false);
        EXPECT_NE(resource, nullptr);
        // The fixture keeps the reference it got here, which tests that compare reference counts
        // must include: a resource nobody else holds stands at 1.
        resources.push_back(resource);
        return static_cast<Kind*>(resource);
    }

    static std::string TempPath(const char* what)
    {
        // Uses the running test's name, so it must be called while a test runs. In ScreenSize,
        // "in.bin" gives a file name ending in corvane_attributes_ScreenSize_in.bin.
        return ::testing::TempDir() + "corvane_attributes_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" + what;
    }

    static Bytes Save(ObjectAttributes& attributes)
    {
        const std::string path = TempPath("out.bin");
        File file;
        EXPECT_TRUE(file.OpenForSave(path.c_str(), true));
        attributes.Save(file);
        // Closed before the file is read back, so that buffered output has reached it.
        file.Close();
        std::ifstream in(path, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    // Loads one attribute record; reports where the cursor ended.
    static bool Load(ObjectAttributes& attributes, const Bytes& bytes, u8 version, u32* consumed = nullptr)
    {
        const std::string path = TempPath("in.bin");
        {
            // The inner block ends the stream's life, which flushes and closes the file before it
            // is opened for loading.
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        }
        File file;
        if (!file.OpenForLoad(path.c_str(), true))
            return false;
        const bool loaded = attributes.Load(file, version);
        // Filled in even when the load fails, but left untouched when the file could not be
        // opened.
        if (consumed != nullptr)
            *consumed = file.GetCursor();
        file.Close();
        return loaded;
    }

    Kernel* kernel = nullptr;
    std::vector<Object*> objects;
    std::vector<Resource*> resources;
};

} // namespace AttributeTestsSupport
