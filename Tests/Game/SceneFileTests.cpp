/*
 * Checks how a Scene is written to and read back from its binary file: round trips, hand-built old
 * or short files, damaged input, and what a load charges to the game budget. Tests fill a scene,
 * save it and load the file into a second Scene, so that any state found there came from the file.
 * Others assemble the bytes with Writer and put them where Load looks for a scene of that name.
 * The log lines and the GameBudget and Memory counters outlive a single Scene, so tests that
 * measure them take a baseline first, use inner scopes to destroy scenes before comparing, and
 * call Reset after SetLimit.
 */
#include "SceneTestsSupport.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSensorAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/SceneLightmapManager.h"
#include "EngineCore/HighLevel/Scene/SceneSectorManager.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <algorithm>

using namespace Corvane::EngineCore;
using namespace SceneTestsSupport;

namespace {

class SceneFile : public SceneTest {
protected:
    // The caller owns the reference it gets and must Release it after handing the texture to a
    // scene or an object.
    Resource* Texture(const char* name)
    {
        return kernel->GetResourceFactory()->GetResource(ResourceType::Texture, String(name), String(), false);
    }

    // A scene with settings, maps, objects of several kinds, tags and a camera.
    void Populate(Scene& scene)
    {
        scene.SetBloomIntensity(1.5f);
        scene.SetColorContrast(2.0f);
        scene.SetAmbientOcclusionSampleCount(24.0f);
        scene.GetEnvironment().fogDensity = 0.25f;
        scene.GetEnvironment().fogColor = 0x10203040;
        scene.GetEnvironment().screenSizeFactors[2] = 0.125f;
        scene.GetEnvironment().bloomMode = 2;
        scene.SetDynamicShadowsMode(1);
        Resource* sky = Texture("Sky");
        scene.SetSkyBoxTopFaceMap(static_cast<GFXTexture*>(sky));
        scene.SetBackgroundMap(2, sky);
        scene.SetBackgroundMapUVScale(2, {2.0f, 3.0f});
        sky->Release();

        Object* camera = AddAt(scene, ObjectType::kCamera, {0, 2, -5});
        // The active camera and the "Eye" tag below name the same object, which lets a test check
        // after a load that both still lead to one camera.
        scene.SetActiveCamera(camera);
        Object* sensor = AddAt(scene, ObjectType::kSensor, {1, 0, 0});
        u32 index;
        static_cast<ObjectSensorAttributes*>(sensor->GetAttributes(ObjectType::kSensor))->AddSensor(index);
        Object* group = NewObject(ObjectType::kGroup);
        Object* child = NewObject(ObjectType::kLight);
        // The light enters the scene only through its group, so the child has to be attached
        // before AddObject. With the camera, the sensor and the group it makes up the 4 objects
        // that a save counts.
        static_cast<ObjectGroupAttributes*>(group->GetAttributes(ObjectType::kGroup))->AddChild(child, false, -1);
        child->Release();
        ASSERT_TRUE(scene.AddObject(group));
        group->Release();
        // The high bit in this ID marks a runtime object. It goes into the scene but is left out
        // of the saved count, like the transient one below.
        Object* runtime = NewObject(0, 0x80000010u);
        ASSERT_TRUE(scene.AddObject(runtime));
        runtime->Release();
        Object* transient = AddAt(scene, 0, {});
        transient->SetFlags(Object::kFlagUsedByUser, true);
        // Tags refer to objects by ID, so these calls come after both objects have joined the
        // scene.
        ASSERT_TRUE(scene.SetObjectTag("Eye", camera->GetID()));
        ASSERT_TRUE(scene.SetObjectTag("Trigger", sensor->GetID()));
    }

    std::string Saved(Scene& scene, const std::string& name)
    {
        const std::string path = folder + name;
        // EXPECT rather than ASSERT, because a GoogleTest ASSERT returns without a value and
        // cannot be used in a function that returns one. A failed save is reported and the path
        // still comes back.
        EXPECT_TRUE(scene.Save(String(path.c_str())));
        return path;
    }
};

TEST_F(SceneFile, PathFollowsTheLoadNameDirectory)
{
    Scene scene;
    scene.SetName("Forest");
    EXPECT_EQ(std::string(scene.BuildFilePath().GetBuffer()), folder + "Scenes/Forest.scn");
    // The load name takes over from the name. Its directory part goes before "Scenes/" and its
    // last part becomes the file name, so "Night/Forest" gives "Night/Scenes/Forest.scn".
    scene.SetLoadName("Night/Forest");
    EXPECT_EQ(std::string(scene.BuildFilePath().GetBuffer()), folder + "Night/Scenes/Forest.scn");
}

TEST_F(SceneFile, SaveLoadSaveIsByteIdentical)
{
    Scene original;
    original.SetName("Forest");
    Populate(original);
    // A loaded scene is sectorized; so is this one, or its load would add the sectors.
    ASSERT_TRUE(original.GetSectorManager()->Sectorize());
    ASSERT_TRUE(original.Save(String()));
    EXPECT_TRUE(Logged("M Saved scene 'Forest' ( 4 objects )")) << "runtime and transient objects are not counted";
    const Bytes first = ReadWholeFile(ScenePath("Forest"));
    // Guards the index below: byte 7, the last of the 8 header bytes, holds the version.
    ASSERT_GT(first.size(), 8u);
    EXPECT_EQ(first[7], 44) << "written at the newest version";

    Scene loaded;
    loaded.SetName("Forest");
    ASSERT_TRUE(loaded.Load(false));
    EXPECT_TRUE(loaded.IsLoaded());
    EXPECT_EQ(loaded.GetObjectCount(), 4u);
    ASSERT_NE(loaded.GetTaggedObject("Eye"), nullptr);
    EXPECT_EQ(loaded.GetActiveCamera(), loaded.GetTaggedObject("Eye"));
    // The ID itself is stored, not assigned anew on load. Tags and the active camera depend on
    // that to find their objects.
    EXPECT_EQ(loaded.GetTaggedObject("Eye")->GetID(), original.GetTaggedObject("Eye")->GetID());
    EXPECT_EQ(loaded.GetEnvironment().fogColor, 0x10203040u);
    EXPECT_EQ(loaded.GetEnvironment().ambientOcclusionSampleCount, 24.0f);
    // Populate never sets this field, so the check covers a value that the scene had from the
    // start.
    EXPECT_EQ(loaded.GetEnvironment().potentiallyOccludedObjectMaxSize, 9999.0f);
    EXPECT_EQ(loaded.GetDynamicShadowsMode(), 1);
    ASSERT_NE(loaded.GetSkyBoxTopFaceMap(), nullptr);
    EXPECT_EQ(loaded.GetBackgroundSlot(2).uvScale.y, 3.0f);

    // Written under another file name, so that the first file stays as it was. Equal bytes show
    // that loading lost, added and reordered nothing that a save writes.
    const Bytes second = ReadWholeFile(Saved(loaded, "again.scn"));
    EXPECT_EQ(first, second);
}

TEST_F(SceneFile, ExplicitSaveLogsNothingAndAFailedWriteFails)
{
    Scene scene;
    scene.SetName("Quiet");
    Populate(scene);
    // Drops what building the scene may have logged, so the emptiness check sees only the lines of
    // the explicit save.
    Lines().clear();
    Saved(scene, "quiet.scn");
    EXPECT_TRUE(Lines().empty());
    EXPECT_FALSE(scene.Save("/dev/full")) << "the device takes the open but refuses the bytes";
    EXPECT_TRUE(Logged("W Could not write scene file '/dev/full'"));

    // The check is on the scene's name, not on the path: a scene without a name is refused even
    // when the caller gives a complete path.
    Scene unnamed;
    EXPECT_FALSE(unnamed.Save(String((folder + "x.scn").c_str())));
    EXPECT_TRUE(Logged("W Trying to save a scene file an empty file name"));
}

TEST_F(SceneFile, AnExplicitSaveKeepsTheLightmaps)
{
    Scene scene;
    scene.SetName("Lit");
    Object* wall = AddAt(scene, ObjectType::kShape, {});
    auto* mesh = static_cast<GFXMesh*>(GFXMesh::Create());
    // The mesh is built by hand with bounds and one subset, since the lightmap coordinates and the
    // material below are both attached to subset 0.
    mesh->SetBoundingBox(Box{{-1, -1, -1}, {1, 1, 1}});
    mesh->AddSubset();
    auto* shape = static_cast<ObjectShapeAttributes*>(wall->GetAttributes(ObjectType::kShape));
    shape->CreateMeshInstance(mesh);
    mesh->Release();
    // Lightmap coordinates on subset 0, drawn with a lightmapped material.
    GFXVertexBuffer* uvs = GFXVertexBuffer::Create(GFXMeshInstance::kLightmapUVBufferFormat, GFXVertexBuffer::kUsageStatic, 0, 1);
    shape->GetMeshInstance()->SetSubsetLightmapUVBuffer(0, uvs);
    uvs->Release();
    auto* material = static_cast<GFXMaterial*>(GFXMaterial::Create());
    material->SetStaticLighting(true);
    material->SetStaticLightingMode(3);
    shape->GetMeshInstance()->SetSubsetMaterial(0, material);
    material->Release();
    // A 2 x 2 luminance map takes one byte for each pixel, hence 4 bytes. The values differ from
    // one another.
    const std::uint8_t pixels[4] = {0xA1, 0xB2, 0xC3, 0xD4};
    ASSERT_TRUE(scene.GetLightmapManager()->SetObjectLightmap(wall->GetID(), SceneLightmapManager::kKindLuminance, 2, 2,
                                                              pixels, 4));
    const Bytes bytes = ReadWholeFile(Saved(scene, "lit.scn"));
    // Checked after the save: writing the lightmaps into a file must not take them out of the
    // manager.
    EXPECT_EQ(scene.GetLightmapManager()->GetObjectCount(), 1u) << "the scene still has its lightmap";
    // The lightmap section: version, one entry, then the object's record with its pixel count.
    Writer record;
    // These fields make 1 + 4 + 4 + 1 + 2 + 2 + 4 = 18 bytes. The whole run is searched for,
    // because the section's offset depends on the sections before it.
    record.U8(2).U32(1).U32(wall->GetID()).U8(SceneLightmapManager::kKindLuminance).U16(2).U16(2).U32(4);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), record.bytes.begin(), record.bytes.end()), bytes.end())
        << "and the file holds its pixels";
}

TEST_F(SceneFile, ResourceListDropsTheImportMarker)
{
    Scene scene;
    scene.SetName("Marked");
    Object* holder = AddAt(scene, 0, {});
    Resource* rock = Texture("@@ImPOrT@@Textures/Rock");
    // A resource kept by an object is what puts an entry in the scene's resource list. Nothing
    // else in this scene names a texture, so the entry for the rock comes first.
    holder->AddKeptResource(rock);
    rock->Release();
    const Bytes bytes = ReadWholeFile(Saved(scene, "marked.scn"));
    // Header (8 bytes), section size, count, then the first entry: type and name.
    ASSERT_GT(bytes.size(), 8u + 4 + 4 + 1 + 4);
    // The header takes bytes 0 to 7, the section size 8 to 11 and the count 12 to 15, so the type
    // is byte 16, the name's length starts at 17 and its characters at 21.
    EXPECT_EQ(bytes[16], ResourceType::Texture);
    const std::string expected = "Textures/Rock";
    std::uint32_t length;
    // Copied rather than read through a pointer, because offset 17 is not aligned for a 32-bit
    // integer.
    std::memcpy(&length, &bytes[17], 4);
    ASSERT_EQ(length, expected.size());
    EXPECT_EQ(std::string(bytes.begin() + 21, bytes.begin() + 21 + length), expected);
}

TEST_F(SceneFile, VersionThreeFilesUpgradeOnLoad)
{
    // The ID is fixed at 4 so that the object can be looked up after the load.
    Object* source = NewObject(ObjectType::kShape, 4);
    File record;
    const std::string recordPath = folder + "record.bin";
    ASSERT_TRUE(record.OpenForSave(recordPath.c_str(), true));
    // The object writes its own record to a separate file, whose bytes are then embedded in the
    // hand-built scene. Close has to come before the read, or buffered bytes could be absent.
    source->Save(record);
    ASSERT_TRUE(record.Close());
    source->Release();
    const Bytes objectRecord = ReadWholeFile(recordPath);

    Writer w;
    w.Header(3);
    w.Section([](Writer& s) { s.F32(0.5f).U32(0xFF332211u); });  // fog
    w.Section([](Writer& s) { s.U32(0xAA445566u); });             // ambient colour
    w.Section([](Writer& s) { s.U32(0x11223344u); });             // background colour
    w.U32(1).Section([&](Writer& s) { s.Raw(objectRecord); });     // first object list
    // A version 3 file has seven object lists in a row. The first holds the one shape, and the
    // other six are written as a zero count each.
    for (int list = 1; list < 7; ++list)
        w.U32(0);
    w.EmptySection(); // closing
    WriteWholeFile(ScenePath("Old"), w.bytes);

    Scene scene;
    scene.SetName("Old");
    ASSERT_TRUE(scene.Load(false));
    EXPECT_EQ(scene.GetEnvironment().fogDensity, 0.5f);
    EXPECT_EQ(scene.GetEnvironment().fogColor, 0xFF332211u);
    EXPECT_EQ(scene.GetEnvironment().ambientColor, 0xAA445566u);
    EXPECT_EQ(scene.GetEnvironment().backgroundColor, 0x11223344u);
    ASSERT_NE(scene.GetObject(4), nullptr);
    EXPECT_TRUE(scene.GetObject(4)->HasKinds(ObjectType::kShape));
    // The test never calls Save, so a changed version byte can only come from Load writing the
    // upgraded file back to the same path.
    const Bytes rewritten = ReadWholeFile(ScenePath("Old"));
    ASSERT_GT(rewritten.size(), 8u);
    EXPECT_EQ(rewritten[7], 44) << "version 6 and older are saved again";
}

TEST_F(SceneFile, AShortSectionKeepsTheFieldsItLacks)
{
    // A version-44 post-effect section of five floats, then the ambient colour section.
    Writer w;
    w.Header(44);
    for (int section = 0; section < 10; ++section) // resource list to ambient occlusion
        w.EmptySection();
    // Five floats are 20 bytes where the full block of eight takes 32. A reader that ignored the
    // section size would take the missing 12 bytes from the sections that follow.
    w.Section([](Writer& s) { s.F32(1).F32(2).F32(3).F32(4).F32(5); });
    w.Section([](Writer& s) { s.U32(0x11223344u); });
    for (int section = 0; section < 4; ++section) // background, sky box, ocean, shadow ambient
        w.EmptySection();
    w.U32(0).U32(0xFFFFFFFFu); // no objects, no camera
    for (int section = 0; section < 7; ++section) // tags, the managers, closing
        w.EmptySection();
    WriteWholeFile(ScenePath("Short"), w.bytes);

    // An untouched scene supplies the expected values of the missing fields, so the test need not
    // repeat the defaults as numbers.
    const Scene fresh;
    Scene scene;
    scene.SetName("Short");
    ASSERT_TRUE(scene.Load(false));
    const f32* values = scene.GetEnvironment().postEffect8;
    // Index 4 is the last float present in the file, and indexes 5 to 7 are those it lacks.
    EXPECT_EQ(values[4], 5.0f);
    for (int i = 5; i < 8; ++i)
        EXPECT_EQ(values[i], fresh.GetEnvironment().postEffect8[i]) << "field " << i + 1;
    // Shows that the reader stopped at the end of the short section and found the next one in its
    // place.
    EXPECT_EQ(scene.GetEnvironment().ambientColor, 0x11223344u);
}

// A model the factory hands out under that name; the caller keeps one reference.
ObjectModel* NamedModel(const char* name)
{
    ObjectModel* model = Kernel::GetInstance()->GetObjectModelFactory()->CreateObjectModel(0);
    model->SetName(String(name));
    return model;
}

TEST_F(SceneFile, ScenesInASubFolderKeepTheirNamesThroughLoadsAndSaves)
{
    // An old file in "Levels/" whose object uses the model "Crate", that is "Levels/Crate".
    ObjectModel* bare = NamedModel("Crate");
    ObjectModel* crate = NamedModel("Levels/Crate");
    Object* source = NewObject(ObjectType::kShape, 4);
    // Saving with the bare model puts the plain name "Crate" in the record, as a file relative to
    // "Levels/" would have it.
    source->SetModel(bare);
    File record;
    const std::string recordPath = folder + "record.bin";
    ASSERT_TRUE(record.OpenForSave(recordPath.c_str(), true));
    source->Save(record);
    ASSERT_TRUE(record.Close());
    source->Release();
    Writer w;
    w.Header(3);
    w.EmptySection().EmptySection().EmptySection(); // fog, ambient colour, background colour
    w.U32(1).Section([&](Writer& s) { s.Raw(ReadWholeFile(recordPath)); });
    for (int list = 1; list < 7; ++list)
        w.U32(0);
    w.EmptySection();
    WriteWholeFile(folder + "Levels/Scenes/Old.scn", w.bytes);

    // The first load rewrites the file; every later load must find the same model.
    for (int load = 0; load < 3; ++load) {
        Scene scene;
        scene.SetName("Levels/Old");
        ASSERT_TRUE(scene.Load(false)) << load;
        ASSERT_NE(scene.GetObject(4), nullptr) << load;
        // Pointers are compared, not names. The reference held in crate keeps that model alive
        // across the loads, so the factory can hand out the same one each time.
        EXPECT_EQ(scene.GetObject(4)->GetModel(), crate) << "load " << load;
        // Saving inside the loop makes each pass read the output of the one before. A prefix added
        // on load but not removed on save would pile up as "Levels/Levels/Crate".
        EXPECT_TRUE(scene.Save(String())) << load;
    }

    // Maps keep their names the same way, through any number of loads and saves.
    Scene scene;
    scene.SetName("Levels/Maps");
    Resource* sky = Texture("Levels/Sky");
    scene.SetSkyBoxTopFaceMap(static_cast<GFXTexture*>(sky));
    scene.SetBackgroundMap(1, sky);
    scene.SetOceanFoamMap(static_cast<GFXTexture*>(sky));
    sky->Release();
    // The ID is kept instead of the pointer, because each loaded scene has its own copy of the
    // object.
    const u32 holder = AddAt(scene, 0, {})->GetID();
    scene.GetObject(holder)->SetModel(crate);
    ASSERT_TRUE(scene.Save(String()));
    for (int load = 0; load < 2; ++load) {
        // The first pass reads the file saved above, the second the one saved at the end of the
        // first pass.
        const Bytes bytes = ReadWholeFile(folder + "Levels/Scenes/Maps.scn");
        // The string is built from both ends of the buffer, so zero bytes in the binary data do
        // not cut the search short.
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()).find("Levels/"), std::string::npos)
            << "names are stored relative to the scene's folder";
        Scene loaded;
        loaded.SetName("Levels/Maps");
        ASSERT_TRUE(loaded.Load(false));
        ASSERT_NE(loaded.GetSkyBoxTopFaceMap(), nullptr);
        EXPECT_STREQ(loaded.GetSkyBoxTopFaceMap()->GetName().GetBuffer(), "Levels/Sky") << load;
        ASSERT_NE(loaded.GetBackgroundSlot(1).map, nullptr);
        EXPECT_STREQ(loaded.GetBackgroundSlot(1).map->GetName().GetBuffer(), "Levels/Sky") << load;
        ASSERT_NE(loaded.GetObject(holder), nullptr);
        EXPECT_EQ(loaded.GetObject(holder)->GetModel(), crate) << load;
        ASSERT_TRUE(loaded.Save(String()));
    }
    bare->Release();
    crate->Release();
}

TEST_F(SceneFile, HeaderChecks)
{
    Scene source;
    source.SetName("Src");
    Populate(source);
    Bytes body = ReadWholeFile(Saved(source, "src.scn"));

    Bytes newer = body;
    // One above 44, the version that a save writes. Such a file still loads, with a warning.
    newer[7] = 45;
    WriteWholeFile(ScenePath("Newer"), newer);
    Scene scene;
    scene.SetName("Newer");
    EXPECT_TRUE(scene.Load(false));
    EXPECT_TRUE(Logged("W Trying to load file '" + ScenePath("Newer") +
                       "' which has been saved in a more recent format..."));

    Bytes badTag = body;
    // Byte 6 belongs to the magic number just before the version byte. A mismatch there refuses
    // the file, unlike a newer version.
    badTag[6] = 'Z';
    WriteWholeFile(ScenePath("Bad"), badTag);
    Scene bad;
    bad.SetName("Bad");
    EXPECT_FALSE(bad.Load(false));
    EXPECT_TRUE(Logged("W Trying to load scene file '" + ScenePath("Bad") + "' with a bad magic number"));

    Scene missing;
    missing.SetName("Missing");
    EXPECT_FALSE(missing.Load(false));
    Scene outside;
    outside.SetName("../../etc/passwd");
    EXPECT_FALSE(outside.Load(false)) << "scene names stay inside the data folder";
}

TEST_F(SceneFile, MalformedFilesFailCleanly)
{
    Scene source;
    source.SetName("Src");
    Populate(source);
    const Bytes body = ReadWholeFile(Saved(source, "src.scn"));

    // Cut the file anywhere, or make a count lie about what follows.
    std::vector<Bytes> broken;
    // Cuts start after the 8-byte header, at 8, 15, 22 and so on. A step of 7 shifts the cut
    // against 4-byte fields, so it falls inside fields as well as between them.
    for (std::size_t size = 8; size < body.size(); size += 7)
        broken.emplace_back(body.begin(), body.begin() + std::ptrdiff_t(size));
    for (std::size_t at = 8; at + 4 <= body.size(); at += 13) {
        Bytes lying = body;
        // Four bytes of 0xFF read as 4294967295 when they land on a size or a count. The step of
        // 13 changes the alignment each time, and the loop condition keeps the write inside the
        // buffer.
        std::memset(&lying[at], 0xFF, 4);
        broken.push_back(lying);
    }
    for (const Bytes& bytes : broken) {
        WriteWholeFile(ScenePath("Broken"), bytes);
        Scene scene;
        scene.SetName("Broken");
        // A load may still succeed, for instance when the overwritten bytes were a plain value.
        // Only a failed one has to leave no objects behind.
        if (!scene.Load(false)) {
            EXPECT_EQ(scene.GetObjectCount(), 0u) << "a failed load leaves an empty scene";
        }
    }
}

// An object of a scene's file counts against the game budget as a runtime object does: a file
// of more objects than the budget holds does not load, says where it stopped, and gives back
// everything it took.
TEST_F(SceneFile, ObjectsOfTheFileCountAgainstTheGameBudget)
{
    constexpr u32 kCount = 2000;
    {
        Scene crowd;
        crowd.SetName("Crowd");
        for (u32 i = 0; i < kCount; ++i)
            AddAt(crowd, 0, {float(i), 0, 0});
        ASSERT_TRUE(crowd.Save(String()));
    }
    // Taken once the crowd is destroyed, so the baseline holds none of its objects.
    const u64 before = GameBudget::GetUsed();
    {
        Scene whole;
        whole.SetName("Crowd");
        ASSERT_TRUE(whole.Load(false));
        EXPECT_EQ(whole.GetObjectCount(), kCount);
        // A lower bound: each object costs at least its own size, and names, attributes or list
        // entries may add to it.
        EXPECT_GE(GameBudget::GetUsed() - before, u64(kCount) * sizeof(Object));
    }
    EXPECT_EQ(GameBudget::GetUsed(), before);
    // Room for 500 bare objects, while the load above was shown to charge for at least 2000, so
    // this one must run out partway.
    GameBudget::SetLimit(before + 500 * sizeof(Object));
    {
        Scene cut;
        cut.SetName("Crowd");
        EXPECT_FALSE(cut.Load(false));
        EXPECT_EQ(cut.GetObjectCount(), 0u);
    }
    // Lifts the limit for whatever runs next. The used amount is compared afterwards, so the
    // failed load must have returned its charges.
    GameBudget::Reset();
    EXPECT_EQ(GameBudget::GetUsed(), before);
    u32 stops = 0;
    for (const std::string& line : Lines())
        stops += line.find("Scene file objects not loaded past object ") != std::string::npos ? 1 : 0;
    // The log was not cleared, so this covers both loads: none from the complete one, and a single
    // line from the one cut short, not one for each object left out.
    EXPECT_EQ(stops, 1u);
}

// What loading one more object of a file holds (its blocks' bytes, the allocator's header beside
// each block, its entries in the scene's lists) is what it charges, at least: measured between
// scenes of kFew and kMany such objects, so that what every load holds cancels out.
TEST_F(SceneFile, ALoadedObjectChargesItsBlocksWithTheirHeaders)
{
    constexpr u32 kFew = 500;
    constexpr u32 kMany = 1500;
    // Objects of several kinds, each kind's attributes a block of its own.
    constexpr u32 kKinds = ObjectType::kCamera | ObjectType::kLight | ObjectType::kSfx | ObjectType::kSensor |
                           ObjectType::kOccluder | ObjectType::kReflector | ObjectType::kProjector;
    struct Held {
        u64 charged;
        u64 heap;
        u64 blocks;
    };
    auto load = [&](u32 count) {
        const std::string name = "Sensors" + std::to_string(count);
        {
            Scene crowd;
            crowd.SetName(String(name.c_str()));
            for (u32 i = 0; i < count; ++i) {
                Object* object = AddAt(crowd, kKinds, {float(i), 0, 0});
                auto* sensors = static_cast<ObjectSensorAttributes*>(object->GetAttributes(ObjectType::kSensor));
                u32 index;
                // Four sensors give each object storage beyond its fixed attributes, which the
                // charge has to cover too.
                for (u32 k = 0; k < 4; ++k)
                    sensors->AddSensor(index);
            }
            EXPECT_TRUE(crowd.Save(String()));
        }
        Scene whole;
        whole.SetName(String(name.c_str()));
        // The baselines are read after the scene has its name, so the differences hold only what
        // Load took.
        const u64 charged = GameBudget::GetUsed();
        const u32 heap = Memory::GetTotalMemoryUsed();
        const u32 blocks = Memory::GetAllocationCount();
        EXPECT_TRUE(whole.Load(false));
        EXPECT_EQ(whole.GetObjectCount(), count);
        // The result is computed while the scene still exists; its destructor runs afterwards and
        // gives the memory back.
        return Held{GameBudget::GetUsed() - charged, u64(Memory::GetTotalMemoryUsed() - heap),
                    u64(Memory::GetAllocationCount() - blocks)};
    };
    // A first small load takes what the first load of a scene takes once.
    load(10);
    const Held few = load(kFew);
    const Held many = load(kMany);
    // With a fixed cost F and b blocks an object, the loads hold F + 500b and F + 1500b. The
    // difference of 1000b divided by 1000 leaves b.
    const u64 blocksEach = (many.blocks - few.blocks) / (kMany - kFew);
    // The 16 is the allocator's header for each block, added here because the heap figure is
    // compared with a charge that includes it.
    const u64 heldEach = (many.heap - few.heap) / (kMany - kFew) + blocksEach * 16;
    const u64 chargedEach = (many.charged - few.charged) / (kMany - kFew);
    // Makes sure that the measurement saw separate blocks; with none counted, the header part of
    // the next check would prove nothing.
    EXPECT_GE(blocksEach, 2u);
    EXPECT_GE(chargedEach, heldEach) << blocksEach << " blocks an object";
}

// A load holds the list of its tag records while it makes the tags: the budget has room for it
// beside what the scene keeps, or the scene keeps no tags.
TEST_F(SceneFile, ALoadChargesTheTagListItHoldsWhileItRuns)
{
    constexpr u32 kCount = 2000;
    {
        Scene tagged;
        tagged.SetName("Tagged");
        for (u32 i = 0; i < kCount; ++i) {
            Object* object = AddAt(tagged, 0, {float(i), 0, 0});
            ASSERT_TRUE(tagged.SetObjectTag(String(("tag" + std::to_string(i)).c_str()), object->GetID()));
        }
        ASSERT_TRUE(tagged.Save(String()));
    }
    const u64 before = GameBudget::GetUsed();
    u64 kept = 0;
    {
        Scene whole;
        whole.SetName("Tagged");
        ASSERT_TRUE(whole.Load(false));
        ASSERT_EQ(whole.GetTagCount(), kCount);
        // Read after Load has returned, so it covers what the scene keeps but not the temporary
        // tag list.
        kept = GameBudget::GetUsed() - before;
    }
    EXPECT_EQ(GameBudget::GetUsed(), before);
    struct Case {
        u64 room;
        bool whole;
    };
    // The list holds a record of several words for each tag.
    for (const Case& c : {Case{kept + 64, false}, Case{kept + u64(kCount) * 256, true}}) {
        GameBudget::SetLimit(before + c.room);
        {
            Scene scene;
            scene.SetName("Tagged");
            const bool loaded = scene.Load(false);
            // Either outcome counts as not whole: a load that fails, or one that succeeds without
            // all the tags.
            EXPECT_EQ(loaded && scene.GetTagCount() == kCount, c.whole) << c.room << " bytes of room";
        }
        GameBudget::Reset();
        EXPECT_EQ(GameBudget::GetUsed(), before);
    }
}

// A file of more objects than a load makes in one call does not load, with one warning, before
// it makes any.
TEST_F(SceneFile, AFilePastTheObjectLimitDoesNotLoad)
{
    constexpr u32 kLimit = 65536;
    {
        Scene crowd;
        crowd.SetName("Throng");
        // The bound is inclusive, so this makes 65537 objects, one more than a load accepts.
        // Adding and saving them still succeeds; the limit applies to loading.
        for (u32 i = 0; i <= kLimit; ++i)
            AddAt(crowd, 0, {});
        ASSERT_TRUE(crowd.Save(String()));
    }
    const u64 before = GameBudget::GetUsed();
    const u32 blocks = Memory::GetAllocationCount();
    Lines().clear();
    {
        Scene scene;
        scene.SetName("Throng");
        EXPECT_FALSE(scene.Load(false));
        EXPECT_EQ(scene.GetObjectCount(), 0u);
        // Far fewer than 65537 allocations, so the count was refused up front instead of objects
        // being made and then freed. The scene is still alive here, so its own blocks are
        // included.
        EXPECT_LT(Memory::GetAllocationCount() - blocks, 1000u) << "no object was made";
    }
    EXPECT_EQ(GameBudget::GetUsed(), before);
    u32 warnings = 0;
    // Searching backwards from position 0 matches only at the start of the line, so this counts
    // warnings and not lines that merely contain the letter.
    for (const std::string& line : Lines())
        warnings += line.rfind("W ", 0) == 0 ? 1 : 0;
    EXPECT_EQ(warnings, 1u);
}

} // namespace
