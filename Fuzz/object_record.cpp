// Loads the input as an object record into a pooled object with every attribute kind and
// controller the build has, saves it again and reloads the result: malformed records must
// fail cleanly. A mesh "FuzzMesh" and materials "FuzzLit" and "FuzzShadow" exist by name, so
// that mesh-instance blocks reach their materials, colour and lightmap buffers, and the drawn
// buffers are built from what was loaded. With CORVANE_FUZZ_WRITE_SEED set to a path, the
// target writes a seed record naming them there and exits.

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace Corvane::EngineCore;

// Held for the whole run, with external linkage so that they stay reachable for the exit leak check.
GFXMaterial* gMaterials[2] = {};

namespace {

struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0;
    Buffer saved;
    bool useSaved = false;
};

Input input;

bool TakeInput(void* /*context*/, const String& path, Buffer* destination, u32 /*offset*/, u32 /*length*/)
{
    // Only the record comes from the input; resources it names are simply not found.
    if (!(path == "record"))
        return false;
    if (input.useSaved)
        return destination->AddData(input.saved.GetLength(), input.saved.GetData());
    return destination->AddData(static_cast<u32>(input.size), input.data);
}

GFXMesh* gMesh = nullptr;

// Two subsets of three vertices, the second indexed.
void MakeNamedResources()
{
    ResourceFactory& factory = *Kernel::GetInstance()->GetResourceFactory();
    gMesh = static_cast<GFXMesh*>(factory.CreateNamedResource(ResourceType::Mesh, String("FuzzMesh"), String()));
    for (u32 i = 0; gMesh != nullptr && i < 2; ++i) {
        GFXVertexBuffer* vertices = GFXVertexBuffer::Create(1, GFXVertexBuffer::kUsageStatic, 0, 3);
        GFXMeshSubset* subset = gMesh->AddSubset();
        if (vertices == nullptr || subset == nullptr)
            continue;
        subset->SetVertexBuffer(vertices);
        vertices->Release();
        if (i == 1) {
            GFXIndexBuffer* indices = GFXIndexBuffer::Create(2, GFXIndexBuffer::kUsageStatic, 0, 3);
            if (indices != nullptr) {
                for (u32 j = 0; j < 3; ++j)
                    indices->SetIndex(j, 2 - j);
                subset->SetIndexBuffer(indices);
                indices->Release();
            }
        }
    }
    // Kept alive for the whole run: lookups by name find them.
    auto* lit = static_cast<GFXMaterial*>(factory.CreateNamedResource(ResourceType::Material, String("FuzzLit"), String()));
    gMaterials[0] = lit;
    if (lit != nullptr) {
        lit->SetStaticLighting(true);
        lit->SetStaticLightingMode(2);
        lit->SetUseVertexAlpha(true);
    }
    auto* shadow =
        static_cast<GFXMaterial*>(factory.CreateNamedResource(ResourceType::Material, String("FuzzShadow"), String()));
    gMaterials[1] = shadow;
    if (shadow != nullptr) {
        shadow->iFlags |= GFXMaterial::kFlagCastsShadows | GFXMaterial::kFlagReceivesShadows;
        shadow->SetStaticLighting(true);
        shadow->SetStaticLightingMode(6);
    }
}

void WriteSeed(const char* path)
{
    Object* object = Kernel::GetInstance()->GetObjectFactory()->CreateObject(ObjectType::kShape, 0);
    auto* shape = static_cast<ObjectShapeAttributes*>(object->GetAttributes(ObjectType::kShape));
    shape->CreateMeshInstance(gMesh);
    GFXMeshInstance* instance = shape->GetMeshInstance();
    ResourceFactory& factory = *Kernel::GetInstance()->GetResourceFactory();
    const char* names[2] = {"FuzzLit", "FuzzShadow"};
    for (u32 i = 0; i < 2; ++i) {
        Resource* material = factory.GetResource(ResourceType::Material, String(names[i]), String(), false);
        instance->SetSubsetMaterial(i, static_cast<GFXMaterial*>(material));
        material->Release();
        GFXVertexBuffer* colors = GFXVertexBuffer::Create(GFXMeshInstance::kColorBufferFormat, 0, 0, 3);
        GFXVertexBuffer* uvs = GFXVertexBuffer::Create(GFXMeshInstance::kLightmapUVBufferFormat, 0, 0, 3);
        for (u32 v = 0; v < 3; ++v) {
            colors->SetColor(v, 0x80402010u + v);
            uvs->SetTexCoord(v, {0.5f, f32(v)});
        }
        instance->SetSubsetVertexColorBuffer(i, colors);
        instance->SetSubsetLightmapUVBuffer(i, uvs);
        colors->Release();
        uvs->Release();
    }
    File out;
    if (out.OpenForSave(path, true)) {
        object->Save(out);
        out.Close();
    }
    object->Release();
}

void Setup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    Log::Enable(0);
    // Records are read inside a running engine: its resource and model factories answer lookups.
    Kernel::GetInstance()->Init(1);
    MakeNamedResources();
    if (const char* seed = std::getenv("CORVANE_FUZZ_WRITE_SEED")) {
        WriteSeed(seed);
        std::exit(0);
    }
    static File::Services services;
    services.takeLoadedFile = &TakeInput;
    File::SetServices(&services);
}

// What the renderer builds from a loaded instance: drawn and expanded buffers, culling buffers.
void UseInstance(Object& object)
{
    if ((object.GetKinds() & ObjectType::kShape) == 0)
        return;
    auto* shape = static_cast<ObjectShapeAttributes*>(object.GetAttributes(ObjectType::kShape));
    GFXMeshInstance* instance = shape != nullptr ? shape->GetMeshInstance() : nullptr;
    if (instance == nullptr || instance->GetMesh() == nullptr)
        return;
    for (u32 i = 0; i < instance->GetMesh()->GetSubsetCount() + 1; ++i) {
        instance->GetSubsetVertexBuffer(i);
        instance->BuildSubsetExpandedColorBuffer(i);
        instance->CreateCullingTree(i);
    }
}

void LoadOnce(ObjectFactory& factory)
{
    File file;
    if (!file.OpenForLoad("record", true))
        return;
    Object* object = factory.CreateObject(0, 0);
    if (object == nullptr)
        return;
    object->Load(file);
    file.Close();
    UseInstance(*object);
    if (!input.useSaved) {
        // What was loaded must save and load again.
        File out;
        if (out.OpenForSave("/dev/null", true)) {
            object->Save(out);
            input.saved.RemoveFromStart(input.saved.GetLength());
            input.saved.AddData(out.GetLength(), out.GetData());
            out.Close();
        }
    }
    object->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Setup();
    if (size == 0 || size > (1u << 20))
        return 0;
    ObjectFactory& factory = *Kernel::GetInstance()->GetObjectFactory();
    input.data = data;
    input.size = size;
    input.useSaved = false;
    LoadOnce(factory);
    input.useSaved = true;
    LoadOnce(factory);
    return 0;
}
