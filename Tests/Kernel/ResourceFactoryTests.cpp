#include "../SceneSupport/TestFiles.h"
#include "KernelTestLog.h"
#include "PackWriter.h"
#include "ResourceWriter.h"

#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceRefAdder.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/Kernel/XMLTemplate.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;
using Corvane::Tools::PackWriter;
using Corvane::Tools::ResourceWriter;

namespace {

// A resource class for the types whose real classes live in later subsystems: it records its
// destruction and answers Load and the asynchronous poll as told.
class TestResource : public Resource {
public:
    static inline int destroyed = 0;
    static inline bool loadResult = true;
    static inline int loads = 0;
    // Run inside each Load, as a resource that names others would.
    static inline void (*onLoad)(TestResource& self) = nullptr;

    explicit TestResource(u32 type) : Resource(type) { flags |= kFlagCanBeSaved; }
    ~TestResource() override { ++destroyed; }
    void Release() override { ReleaseReference(this); }
    bool Load() override
    {
        ++loads;
        if (onLoad != nullptr)
            onLoad(*this);
        return loadResult;
    }
    bool Reload() override { return true; }
    bool Save(const String&) override { return true; }
    bool UpdateAsyncLoad() override { return asyncDone; }

    bool asyncDone = true;
};

Resource* CreateTestTexture()
{
    return CORVANE_NEW(TestResource, MemoryCategory::Resources, ResourceType::Texture);
}

Resource* CreateTestMesh()
{
    return CORVANE_NEW(TestResource, MemoryCategory::Resources, ResourceType::Mesh);
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class ResourceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel = Kernel::GetInstance();
        kernel->Shutdown();
        ASSERT_TRUE(kernel->Init(1));
        ASSERT_NE(kernel->GetResourceFactory(), nullptr);
        factory = kernel->GetResourceFactory();
        folder = TestFiles::FreshFolder("resources");
        kernel->SetDataFolder(String(folder.c_str()));
        ResourceFactory::SetCreator(ResourceType::Texture, &CreateTestTexture);
        ResourceFactory::SetCreator(ResourceType::Mesh, &CreateTestMesh);
        TestResource::destroyed = 0;
        TestResource::loadResult = true;
        TestResource::loads = 0;
        TestResource::onLoad = nullptr;
    }

    void TearDown() override
    {
        ResourceFactory::SetCreator(ResourceType::Texture, nullptr);
        ResourceFactory::SetCreator(ResourceType::Mesh, nullptr);
        kernel->Shutdown();
        std::filesystem::remove_all(folder);
    }

    Resource* Get(u32 type, const char* name, const char* profile = "")
    {
        return factory->GetResource(type, String(name), String(profile), false);
    }

    Kernel* kernel = nullptr;
    ResourceFactory* factory = nullptr;
    std::string folder;
    KernelTestLog log;
};

// XML templates through the factory ---------------------------------------------------------

TEST_F(ResourceTest, XMLTemplateIsLoadedOnceAndSharedByTypeAndName)
{
    const std::string text = "<Config level=\"1\">\n  <Item/>\n</Config>\n";
    ASSERT_TRUE(ResourceWriter::WriteFile(ResourceWriter::ResourcePath(folder, "XML/", "Level1/Config", "xml"), text));

    Resource* first = Get(ResourceType::XMLTemplate, "Level1/Config", "Default");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::string(static_cast<XMLTemplate*>(first)->GetText().GetBuffer()), text);
    EXPECT_NE(first->GetFlags() & Resource::kFlagLoaded, 0u);
    EXPECT_EQ(first->GetRefCount(), 1u);
    // The resource-folder stack is back to empty once the load is over.
    EXPECT_TRUE(kernel->GetResourceFolder().IsEmpty());

    // Another profile, same type and name: the same object, one more reference.
    Resource* second = Get(ResourceType::XMLTemplate, "Level1/Config", "Other");
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->GetRefCount(), 2u);
    EXPECT_TRUE(factory->IsResourceLoaded(ResourceType::XMLTemplate, String("Level1/Config"), String()));
    EXPECT_EQ(factory->GetPersistentResourceCount(), 1u);

    second->Release();
    EXPECT_EQ(factory->FindResource(ResourceType::XMLTemplate, String("Level1/Config"), String()), first);
    first->Release();
    EXPECT_EQ(factory->FindResource(ResourceType::XMLTemplate, String("Level1/Config"), String()), nullptr);
    EXPECT_EQ(factory->GetPersistentResourceCount(), 0u);
}

TEST_F(ResourceTest, XMLTemplateWithoutFileLoadsEmpty)
{
    Resource* resource = Get(ResourceType::XMLTemplate, "Missing");
    ASSERT_NE(resource, nullptr);
    EXPECT_TRUE(static_cast<XMLTemplate*>(resource)->GetText().IsEmpty());
    EXPECT_NE(resource->GetFlags() & Resource::kFlagLoaded, 0u);
    resource->Release();
}

TEST_F(ResourceTest, XMLTemplateSavesItsExactBytesAndReloadsChangedFiles)
{
    const std::string path = ResourceWriter::ResourcePath(folder, "XML/", "Level1/Config", "xml");
    const std::string text = "<a>\r\n\t\xC3\xA9</a>";
    ASSERT_TRUE(ResourceWriter::WriteFile(path, text));
    Resource* resource = Get(ResourceType::XMLTemplate, "Level1/Config");
    ASSERT_NE(resource, nullptr);

    // The default save path takes the whole name under the data folder's own resource folder.
    std::filesystem::create_directories(folder + "Resources/XML/Level1");
    ASSERT_TRUE(resource->Save(String()));
    EXPECT_EQ(ReadAll(folder + "Resources/XML/Level1/Config.xml"), text);
    const std::string explicitPath = folder + "copy.xml";
    ASSERT_TRUE(resource->Save(String(explicitPath.c_str())));
    EXPECT_EQ(ReadAll(explicitPath), text);
    // A device that takes the open but refuses the bytes: the save must say it failed.
    EXPECT_FALSE(resource->Save(String("/dev/full")));

    ASSERT_TRUE(ResourceWriter::WriteFile(path, "<b/>"));
    EXPECT_TRUE(resource->Reload());
    EXPECT_EQ(std::string(static_cast<XMLTemplate*>(resource)->GetText().GetBuffer()), "<b/>");
    resource->Release();
}

TEST_F(ResourceTest, ResourcesLoadFromAMountedPack)
{
    const std::string text = "<Packed/>";
    const std::string mesh = ResourceWriter::File("QvI", 3, "mesh body");
    PackWriter writer{PackWriter::Options()};
    writer.AddFile("Level1/Resources/XML/Packed.xml", std::vector<std::uint8_t>(text.begin(), text.end()));
    writer.AddFile("Resources/Meshes/Hero.msh", std::vector<std::uint8_t>(mesh.begin(), mesh.end()));
    const std::string packPath = folder + "Game.zpq";
    ASSERT_TRUE(writer.Write(packPath));
    PakFile* pak = CORVANE_NEW(PakFile, MemoryCategory::None);
    ASSERT_TRUE(pak->Open(String(packPath.c_str()), 0, nullptr, String("gam"), nullptr));
    kernel->GetFileManager()->AddPakFile(pak); // the file manager owns it from here
    pak->SetMounted(true);

    Resource* packed = Get(ResourceType::XMLTemplate, "Level1/Packed");
    ASSERT_NE(packed, nullptr);
    EXPECT_EQ(std::string(static_cast<XMLTemplate*>(packed)->GetText().GetBuffer()), text);
    packed->Release();

    Resource* hero = factory->CreateNamedResource(ResourceType::Mesh, String("Hero"), String());
    File file;
    u8 version = 0;
    ASSERT_TRUE(hero->OpenForLoad(file, version, 3));
    EXPECT_EQ(hero->GetHeaderVariant(), 2u);
    file.Close();
    hero->Release();
}

// Resource file header ----------------------------------------------------------------------

struct HeaderCase {
    const char* label;
    std::string bytes;
    bool accepted;
    u32 variant;
};

TEST_F(ResourceTest, HeaderAcceptsTheThreeTagsAndRefusesOthers)
{
    using W = ResourceWriter;
    const HeaderCase cases[] = {
        {"QvX", W::File("QvX", 4, "body"), true, 3},
        {"QvI", W::File("QvI", 4, "body"), true, 2},
        {"QvP", W::File("QvP", 4, ""), true, 1},
        {"tag with its zero", W::File(std::string("QvX\0", 4), 4, ""), false, 0},
        {"other letters", W::File("QvY", 4, ""), false, 0},
        {"lower case", W::File("qvx", 4, ""), false, 0},
        {"short tag", W::File("Qv", 4, ""), false, 0},
        {"no version byte", W::Header("QvX", 4).substr(0, 7), false, 0},
        {"huge tag length", std::string("\xFF\xFF\xFF\x7F", 4) + "QvX", false, 0},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(W::WriteFile(W::ResourcePath(folder, "Meshes/", "Hero", "msh"), c.bytes));
        Resource* mesh = factory->CreateNamedResource(ResourceType::Mesh, String("Hero"), String());
        ASSERT_NE(mesh, nullptr);
        mesh->SetHeaderVariant(0);
        log.Clear();
        File file;
        u8 version = 0;
        EXPECT_EQ(mesh->OpenForLoad(file, version, 4), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(mesh->GetHeaderVariant(), c.variant);
            EXPECT_EQ(version, 4);
        } else {
            EXPECT_TRUE(log.Contains("Trying to load corrupted resource file 'Hero'"));
        }
        file.Close();
        mesh->Release();
    }
}

TEST_F(ResourceTest, NewerVersionWarnsButLoadsAndEmptyOrMissingFilesFail)
{
    const std::string path = ResourceWriter::ResourcePath(folder, "Meshes/", "Hero", "msh");
    ASSERT_TRUE(ResourceWriter::WriteFile(path, ResourceWriter::File("QvX", 9, "")));
    Resource* mesh = factory->CreateNamedResource(ResourceType::Mesh, String("Hero"), String());
    File file;
    u8 version = 0;
    EXPECT_TRUE(mesh->OpenForLoad(file, version, 5));
    EXPECT_EQ(version, 9);
    EXPECT_TRUE(log.Contains("Trying to load resource file 'Hero' which has been saved in a more recent format"));
    file.Close();

    ASSERT_TRUE(ResourceWriter::WriteFile(path, ""));
    EXPECT_FALSE(mesh->OpenForLoad(file, version, 5));

    // A missing file is one error naming the resource as the game wrote it, not the path looked at.
    static std::vector<std::string> errors;
    errors.clear();
    Log::SetErrorCallback([](u32, const char* text) { errors.emplace_back(text); });
    std::filesystem::remove(path);
    EXPECT_FALSE(mesh->OpenForLoad(file, version, 5));
    Log::SetErrorCallback(nullptr);
    EXPECT_EQ(errors, (std::vector<std::string>{"Resource 'Hero' not found: the game's packs hold no file of that name"}));
    EXPECT_FALSE(log.Contains(path));
    mesh->Release();
}

TEST_F(ResourceTest, SavedHeaderKeepsTheVariantItWasReadWith)
{
    const std::string path = ResourceWriter::ResourcePath(folder, "Meshes/", "Hero", "msh");
    ASSERT_TRUE(ResourceWriter::WriteFile(path, ResourceWriter::File("QvP", 2, "")));
    Resource* read = factory->CreateNamedResource(ResourceType::Mesh, String("Hero"), String());
    File file;
    u8 version = 0;
    ASSERT_TRUE(read->OpenForLoad(file, version, 2));
    file.Close();
    const std::string readBack = folder + "read.msh";
    ASSERT_TRUE(read->OpenForSave(file, 7, String(readBack.c_str())));
    file.Close();
    EXPECT_EQ(ReadAll(readBack), ResourceWriter::Header("QvP", 7));

    Resource* fresh = factory->CreateTemporaryResource(ResourceType::Mesh);
    const std::string freshPath = folder + "fresh.msh";
    ASSERT_TRUE(fresh->OpenForSave(file, 7, String(freshPath.c_str())));
    file.Close();
    EXPECT_EQ(ReadAll(freshPath), ResourceWriter::Header("QvX", 7));
    read->Release();
    fresh->Release();
}

TEST_F(ResourceTest, ResourceThatCannotBeSavedIsRefusedWhateverThePath)
{
    Resource* mesh = factory->CreateNamedResource(ResourceType::Mesh, String("Hero"), String());
    mesh->ClearFlags(Resource::kFlagCanBeSaved);
    File file;
    const std::string path = folder + "x.msh";
    EXPECT_FALSE(mesh->OpenForSave(file, 1, String(path.c_str())));
    EXPECT_FALSE(mesh->OpenForSave(file, 1, String()));
    EXPECT_EQ(log.Count("Trying to save a resource that cannot be saved"), 2u);
    mesh->Release();
}

// Paths -------------------------------------------------------------------------------------

TEST_F(ResourceTest, LoadAndSavePathsFollowTheName)
{
    struct PathCase {
        const char* name;
        const char* loadPath;
        const char* savePath;
    };
    const PathCase cases[] = {
        {"Hero", "Resources/Meshes/Hero.msh", "Resources/Meshes/Hero.msh"},
        {"Level1/Hero", "Level1/Resources/Meshes/Hero.msh", "Resources/Meshes/Level1/Hero.msh"},
        {"Level1/", "Level1/Resources/Meshes/Level1/.msh", "Resources/Meshes/Level1/.msh"},
    };
    for (const PathCase& c : cases) {
        Resource* mesh = factory->CreateTemporaryResource(ResourceType::Mesh);
        mesh->SetName(String(c.name));
        EXPECT_EQ(std::string(mesh->GetLoadPath(nullptr, false).GetBuffer()), folder + c.loadPath) << c.name;
        EXPECT_EQ(std::string(mesh->GetDefaultSavePath().GetBuffer()), folder + c.savePath) << c.name;
        mesh->Release();
    }
    Resource* mesh = factory->CreateTemporaryResource(ResourceType::Mesh);
    mesh->SetName(String("A/B"));
    EXPECT_EQ(std::string(mesh->GetLoadPath("bin", true).GetBuffer()), folder + "A/Resources/Meshes/B.bin");
    mesh->Release();
}

TEST_F(ResourceTest, NamesThatLeaveTheDataFolderAreRefused)
{
    struct NameCase {
        const char* name;
        bool inside;
    };
    const NameCase cases[] = {
        {"Hero", true},         {"Level1/../Hero", true}, {"./a/./b", true},     {"../Hero", false},
        {"a/../../Hero", false}, {"/etc/passwd", false},  {"..\\Hero", false},  {"a/..", true},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(Resource::IsNameInsideDataFolder(String(c.name)), c.inside) << c.name;

    EXPECT_EQ(Get(ResourceType::XMLTemplate, "../../outside"), nullptr);
    EXPECT_TRUE(log.Contains("Bad resource file name: '../../outside'"));
    Resource* temporary = factory->CreateTemporaryResource(ResourceType::XMLTemplate);
    temporary->SetName(String("../escape"));
    EXPECT_FALSE(temporary->Save(String()));
    EXPECT_FALSE(std::filesystem::exists(folder + "Resources/escape.xml"));
    temporary->Release();
}

// A name longer than a path names no file: it is refused before any look-up or load, with one
// line, while one of the longest path's length still loads.
TEST_F(ResourceTest, ANameLongerThanAPathIsRefusedBeforeAnyLoad)
{
    const struct {
        u32 bytes;
        bool loads;
    } cases[] = {{File::kMaxPathLength, true}, {File::kMaxPathLength + 1, false}, {10u << 20, false}};
    for (const auto& c : cases) {
        log.Clear();
        TestResource::loads = 0;
        const std::string name(c.bytes, 'n');
        Resource* texture = Get(ResourceType::Texture, name.c_str());
        EXPECT_EQ(texture != nullptr, c.loads) << c.bytes;
        EXPECT_EQ(TestResource::loads, c.loads ? 1 : 0) << c.bytes;
        if (texture != nullptr)
            texture->Release();
        EXPECT_EQ(log.Count("more than the 1023 a path may hold"), c.loads ? 0u : 1u) << c.bytes;
    }
}

// Factory -----------------------------------------------------------------------------------

TEST_F(ResourceTest, ExtensionsMapToTypesCaseSensitively)
{
    struct ExtensionCase {
        const char* extension;
        u32 type;
        bool warns;
    };
    const ExtensionCase cases[] = {
        {"tga", 1, false}, {"png", 1, false}, {"TGA", 0, false}, {"lub", 5, false}, {"xml", 6, false},
        {"aim", 8, false}, {"pmp", 24, false}, {"abc", 0, false}, {"tgax", 0, true}, {"", 0, true},
    };
    for (const ExtensionCase& c : cases) {
        log.Clear();
        EXPECT_EQ(ResourceFactory::GetTypeFromExtension(String(c.extension)), c.type) << c.extension;
        EXPECT_EQ(log.Contains(std::string("Invalid file extension ( '") + c.extension + "' )"), c.warns)
            << c.extension;
    }
    EXPECT_EQ(ResourceFactory::GetPreloadOrder(ResourceType::HUDTemplate), 0u);
    EXPECT_EQ(ResourceFactory::GetPreloadOrder(ResourceType::Texture), 22u);
    EXPECT_EQ(ResourceFactory::GetPreloadOrder(7), 255u);
    EXPECT_EQ(ResourceFactory::GetPreloadOrder(99), 255u);
}

TEST_F(ResourceTest, TemporaryNamesCountAcrossTypesAndRenamedOnesAreFound)
{
    Resource* first = factory->CreateTemporaryResource(ResourceType::Mesh);
    Resource* second = factory->CreateTemporaryResource(ResourceType::XMLTemplate);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::string(first->GetName().GetBuffer()), "<Temporary resource> #0");
    EXPECT_EQ(std::string(second->GetName().GetBuffer()), "<Temporary resource> #1");
    EXPECT_EQ(factory->GetTemporaryResourceCount(), 2u);

    second->SetName(String("Renamed"));
    EXPECT_EQ(factory->FindResource(ResourceType::XMLTemplate, String("Renamed"), String()), second);
    // Found by its own type only: another type's class would be handed a template.
    EXPECT_EQ(factory->FindResource(ResourceType::Mesh, String("Renamed"), String()), nullptr);
    // Copies go through a file copy, which this platform does not do.
    EXPECT_EQ(factory->CopyResource(ResourceType::XMLTemplate, String("Renamed"), String("Renamed")), nullptr);
    EXPECT_EQ(factory->CopyResource(ResourceType::XMLTemplate, String("Renamed"), String("Copy")), nullptr);
    first->Release();
    second->Release();
    EXPECT_EQ(factory->GetTemporaryResourceCount(), 0u);
}

// Temporary resources leave their list by the place each keeps: in whatever order they go, the
// list is read a few entries per resource (a search of the whole list each was quadratic: 800,000
// runtime meshes took a minute to go at exit), and those left keep the order they were made in.
TEST_F(ResourceTest, TemporaryResourcesLeaveWithoutASearchAndKeepTheirOrder)
{
    constexpr u32 kCount = 20000;
    const u32 keptFirst = kCount / 3;
    const u32 keptSecond = 2 * kCount / 3;
    struct Order {
        const char* name;
        u32 (*nth)(u32 k); // the resource that goes k-th
    };
    const Order orders[] = {
        {"newest first", [](u32 k) { return kCount - 1 - k; }},
        {"oldest first", [](u32 k) { return k; }},
        {"odd ones, then even ones", [](u32 k) { return k < kCount / 2 ? 2 * k + 1 : 2 * (k - kCount / 2); }},
    };
    for (const Order& order : orders) {
        std::vector<Resource*> made;
        for (u32 i = 0; i < kCount; ++i) {
            made.push_back(factory->CreateTemporaryResource(ResourceType::Mesh));
            ASSERT_NE(made.back(), nullptr);
        }
        // Two of one name: the first made is found.
        made[keptSecond]->SetName(String("Kept"));
        made[keptFirst]->SetName(String("Kept"));
        const u64 steps = factory->GetTemporaryListSteps();
        for (u32 k = 0; k < kCount; ++k)
            if (const u32 i = order.nth(k); i != keptFirst && i != keptSecond)
                made[i]->Release();
        EXPECT_LE(factory->GetTemporaryListSteps() - steps, 8ull * kCount) << order.name;
        EXPECT_EQ(factory->GetTemporaryResourceCount(), 2u) << order.name;
        EXPECT_EQ(factory->GetResourceCount(ResourceType::Mesh), 2u) << order.name;
        EXPECT_EQ(factory->FindResource(ResourceType::Mesh, String("Kept"), String()), made[keptFirst]) << order.name;
        made[keptFirst]->Release();
        EXPECT_EQ(factory->FindResource(ResourceType::Mesh, String("Kept"), String()), made[keptSecond]) << order.name;
        made[keptSecond]->Release();
        EXPECT_EQ(factory->GetTemporaryResourceCount(), 0u) << order.name;
    }
}

TEST_F(ResourceTest, RefusedLoadsLeaveNothingRegistered)
{
    TestResource::loadResult = false;
    EXPECT_EQ(Get(ResourceType::Mesh, "Broken"), nullptr);
    EXPECT_EQ(TestResource::destroyed, 1);
    EXPECT_EQ(factory->GetPersistentResourceCount(), 0u);
    EXPECT_TRUE(log.Contains("Could not load resource 'Broken'"));

    log.Clear();
    EXPECT_EQ(Get(ResourceType::None, "x"), nullptr);
    EXPECT_TRUE(log.Contains("Could not load resource : unknown file extension"));
    EXPECT_EQ(Get(ResourceType::Mesh, ""), nullptr);
    EXPECT_TRUE(log.Contains("Bad resource file name"));
    EXPECT_EQ(Get(7, "x"), nullptr);
    EXPECT_TRUE(log.Contains("Cannot allocate memory for a resource"));

    log.Clear();
    EXPECT_EQ(factory->GetResource(ResourceType::None, String("x"), String(), true), nullptr);
    EXPECT_TRUE(log.GetLines().empty());

    kernel->RequestShutdown();
    EXPECT_EQ(Get(ResourceType::XMLTemplate, "Late"), nullptr);
    EXPECT_TRUE(log.Contains("Cancelled resource loading because engine will shutdown"));
}

TEST_F(ResourceTest, AFailedNameFailsAtOnceForTheRestOfItsPass)
{
    // A resource that names one broken texture many times, as a texture clip or a bank does.
    TestResource::onLoad = [](TestResource& self) {
        if (self.GetType() != ResourceType::Mesh)
            return;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(Kernel::GetInstance()->GetResourceFactory()->GetResource(ResourceType::Texture, String("Broken"),
                                                                             String(), false),
                      nullptr);
        // The same name of another type is another resource.
        Resource* other = Kernel::GetInstance()->GetResourceFactory()->GetResource(
            ResourceType::XMLTemplate, String("Broken"), String(), false);
        EXPECT_NE(other, nullptr);
        if (other != nullptr)
            other->Release();
    };
    TestResource::loadResult = false;
    EXPECT_EQ(Get(ResourceType::Mesh, "Holder"), nullptr);
    EXPECT_EQ(TestResource::loads, 2); // the holder and the texture once
    EXPECT_EQ(log.Count("Could not load resource 'Broken'"), 1u);
    EXPECT_EQ(log.Count("Could not load resource 'Holder'"), 1u);
    EXPECT_TRUE(log.Contains("4 more references to resources that could not be loaded were refused"));

    // The pass is over: a game that asks again, once the file may be there, gets a new try.
    TestResource::onLoad = nullptr;
    TestResource::loadResult = true;
    Resource* texture = Get(ResourceType::Texture, "Broken");
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(TestResource::loads, 3);
    texture->Release();

    // Passes nest: the outer one keeps the record until it closes.
    TestResource::loadResult = false;
    log.Clear();
    {
        ResourceFactory::LoadPass outer(factory);
        EXPECT_EQ(Get(ResourceType::Texture, "Again"), nullptr);
        EXPECT_EQ(Get(ResourceType::Texture, "Again"), nullptr);
        EXPECT_EQ(TestResource::loads, 4);
        EXPECT_FALSE(log.Contains("were refused"));
    }
    EXPECT_TRUE(log.Contains("1 more references to resources that could not be loaded were refused"));
}

TEST_F(ResourceTest, ManyCheapMissesDoNotCrowdOutAFailureThatReadAFile)
{
    // The mesh's file is there but will not load: each new try reads it again.
    ASSERT_TRUE(ResourceWriter::WriteFile(ResourceWriter::ResourcePath(folder, "Meshes/", "Junk", "msh"), "junk"));
    TestResource::onLoad = [](TestResource& self) {
        if (self.GetType() == ResourceType::Mesh) {
            File file;
            EXPECT_TRUE(self.OpenFileForLoad(file));
        }
    };
    TestResource::loadResult = false;
    ResourceFactory::LoadPass pass(factory);
    const u32 cheap = ResourceFactory::kMaxRememberedFailures;
    for (u32 i = 0; i <= cheap; ++i)
        EXPECT_EQ(Get(ResourceType::Texture, ("Missing" + std::to_string(i)).c_str()), nullptr);
    EXPECT_EQ(Get(ResourceType::Mesh, "Junk"), nullptr);
    EXPECT_EQ(Get(ResourceType::Mesh, "Junk"), nullptr);
    EXPECT_EQ(TestResource::loads, int(cheap) + 2);
    // Past the cap a cheap miss is tried again; the ones before it are not.
    EXPECT_EQ(Get(ResourceType::Texture, ("Missing" + std::to_string(cheap)).c_str()), nullptr);
    EXPECT_EQ(Get(ResourceType::Texture, "Missing0"), nullptr);
    EXPECT_EQ(TestResource::loads, int(cheap) + 3);
}

// A mesh that opens its file and fails unless it is "Fits" and the game budget takes
// kFitsBytes for it (given back at once).
constexpr u64 kFitsBytes = 2u << 20;

void OpenAndFailUnlessItFits(TestResource& self)
{
    File file;
    TestResource::loadResult = self.OpenFileForLoad(file) && self.GetName() == String("Fits") &&
                               GameBudget::TryCharge(kFitsBytes, "Test mesh");
    if (TestResource::loadResult)
        GameBudget::Release(kFitsBytes);
}

// A name that failed on a pack's entry is not read again while the packs stay as they are: later
// requests fail at once with no line. A loose file and a missing name are tried again at each
// request, a refusal by the game budget once the budget has room for what it asked, and every
// name once a pack is added.
TEST_F(ResourceTest, ANameThatFailedOnAPacksEntryFailsAtOnceUntilThePacksChange)
{
    const auto mount = [this](const char* file, const std::vector<const char*>& names) {
        PackWriter writer{PackWriter::Options()};
        for (const char* name : names) {
            const std::string entry = std::string("Resources/Meshes/") + name + ".msh";
            if (std::string(name) != "Cut") {
                writer.AddFile(entry, std::vector<std::uint8_t>(64, 0));
                continue;
            }
            // Its stored stream ends half-way: each whole read inflates what there is and fails.
            std::vector<std::uint8_t> plain(65536);
            for (std::size_t i = 0; i < plain.size(); ++i)
                plain[i] = std::uint8_t(i * i % 251);
            const std::vector<std::uint8_t> stored = PackWriter::CompressZlib(plain, 9);
            writer.AddCompressed(entry, std::vector<std::uint8_t>(stored.begin(), stored.begin() + stored.size() / 2),
                                 std::uint32_t(plain.size()));
        }
        const std::string packPath = folder + file;
        ASSERT_TRUE(writer.Write(packPath));
        PakFile* pak = CORVANE_NEW(PakFile, MemoryCategory::None);
        ASSERT_TRUE(pak->Open(String(packPath.c_str()), 0, nullptr, String("gam"), nullptr));
        kernel->GetFileManager()->AddPakFile(pak);
        pak->SetMounted(true);
    };
    mount("Game.zpq", {"Junk", "Quiet", "Fits", "Cut"});
    ASSERT_TRUE(ResourceWriter::WriteFile(ResourceWriter::ResourcePath(folder, "Meshes/", "Loose", "msh"), "junk"));
    TestResource::onLoad = &OpenAndFailUnlessItFits;

    // The line of a name read once: the failed load's, or the broken entry's inflate.
    struct Case {
        const char* name;
        int loadsOfTen;
        const char* line;
    };
    for (const Case& c : {Case{"Junk", 1, "Could not load resource 'Junk'"},
                          Case{"Cut", 1, "decompression failed, file has been corrupted"}, Case{"Loose", 10, ""},
                          Case{"Missing", 10, ""}}) {
        SCOPED_TRACE(c.name);
        TestResource::loads = 0;
        log.Clear();
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(Get(ResourceType::Mesh, c.name), nullptr);
        EXPECT_EQ(TestResource::loads, c.loadsOfTen);
        if (c.loadsOfTen == 1) {
            EXPECT_EQ(log.Count(c.line), 1u);
            EXPECT_FALSE(log.Contains("were refused"));
        }
    }

    // A quiet request that failed leaves the line to the first request that is not quiet.
    TestResource::loads = 0;
    log.Clear();
    EXPECT_EQ(factory->GetResource(ResourceType::Mesh, String("Quiet"), String(), true), nullptr);
    EXPECT_FALSE(log.Contains("Quiet"));
    EXPECT_EQ(Get(ResourceType::Mesh, "Quiet"), nullptr);
    EXPECT_EQ(Get(ResourceType::Mesh, "Quiet"), nullptr);
    EXPECT_EQ(log.Count("Could not load resource 'Quiet'"), 1u);
    EXPECT_EQ(TestResource::loads, 1);

    // Refused by the budget: not tried again while the budget has no room for what was refused,
    // however little it frees; tried again once it has.
    GameBudget::Reset();
    GameBudget::SetLimit(GameBudget::GetUsed() + kFitsBytes / 2);
    TestResource::loads = 0;
    EXPECT_EQ(Get(ResourceType::Mesh, "Fits"), nullptr);
    EXPECT_TRUE(factory->IsKnownToFail(ResourceType::Mesh, String("Fits")));
    GameBudget::SetLimit(GameBudget::GetUsed() + kFitsBytes - 1);
    EXPECT_EQ(Get(ResourceType::Mesh, "Fits"), nullptr);
    EXPECT_EQ(TestResource::loads, 1);
    GameBudget::SetLimit(GameBudget::GetUsed() + kFitsBytes);
    Resource* fits = Get(ResourceType::Mesh, "Fits");
    EXPECT_NE(fits, nullptr);
    EXPECT_EQ(TestResource::loads, 2);
    if (fits != nullptr)
        fits->Release();
    GameBudget::Reset();

    // A pack added may hold the name anew: each is tried again once.
    mount("More.zpq", {"Other"});
    TestResource::loads = 0;
    log.Clear();
    EXPECT_FALSE(factory->IsKnownToFail(ResourceType::Mesh, String("Junk")));
    EXPECT_EQ(Get(ResourceType::Mesh, "Junk"), nullptr);
    EXPECT_EQ(Get(ResourceType::Mesh, "Junk"), nullptr);
    EXPECT_EQ(TestResource::loads, 1);
    EXPECT_EQ(log.Count("Could not load resource 'Junk'"), 1u);
}

TEST_F(ResourceTest, DumpListsEachResourceWithItsLabelAndTotals)
{
    Resource* texture = factory->CreateNamedResource(ResourceType::Texture, String("a"), String());
    ASSERT_NE(texture, nullptr);
    texture->AddRef();
    log.Clear();
    factory->Dump();
    const std::string rule(56, '=');
    const std::vector<std::string> expected = {
        rule,  "Dumping Resource Factory :", rule, "    [000] Textures:       'a' (ref:2)", rule,
        "Total Textures:       1", rule,
    };
    EXPECT_EQ(log.GetLines(), expected);
    texture->Release();
    texture->Release();
}

TEST_F(ResourceTest, AsyncLoadsCompleteOnePerCall)
{
    Resource* textures[3];
    for (Resource*& texture : textures) {
        texture = factory->CreateTemporaryResource(ResourceType::Texture);
        factory->RegisterAsyncLoad(texture);
        factory->RegisterAsyncLoad(texture); // listed once
        EXPECT_EQ(texture->GetRefCount(), 2u);
    }
    static_cast<TestResource*>(textures[0])->asyncDone = false;
    EXPECT_EQ(factory->UpdateAsyncLoads(), 2u);
    EXPECT_EQ(factory->UpdateAsyncLoads(), 1u);
    EXPECT_EQ(factory->UpdateAsyncLoads(), 1u); // the first still decodes
    static_cast<TestResource*>(textures[0])->asyncDone = true;
    EXPECT_EQ(factory->UpdateAsyncLoads(), 0u);
    for (Resource* texture : textures) {
        EXPECT_EQ(texture->GetRefCount(), 1u);
        texture->Release();
    }
}

} // namespace

// A long run of adds, with what a nested search appends between them, takes one pass: no entry
// comes twice, each stays where first seen, far inside the time of a search of the list per add.
TEST(ResourceRefAdder, LongRunsKeepFirstSeenEntriesInTime)
{
    constexpr int kCount = 80000;
    const auto ref = [](int i) { return ResourceRef(ResourceType::Texture, String(("T" + std::to_string(i)).c_str())); };
    const auto processorSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    Array<ResourceRef> list;
    list.Add(ref(0));
    ResourceRefAdder adder(list);
    const double start = processorSeconds();
    int wrong = 0;
    for (int i = 1; i < kCount; ++i) {
        if (i % 2 == 0)
            list.Add(ref(i));  // a nested search's entry
        else
            wrong += adder.Add(ref(i)) ? 0 : 1;
        wrong += adder.Add(ref(i)) ? 1 : 0;
        wrong += adder.Add(ref(i / 2)) ? 1 : 0;
    }
    // A fault limit, many times what the hashed pass takes under the sanitizers.
    EXPECT_LT(processorSeconds() - start, 5.0);
    EXPECT_EQ(wrong, 0);
    ASSERT_EQ(list.GetCount(), u32(kCount));
    for (int i = 0; i < kCount; ++i)
        if (!(list[u32(i)] == ref(i))) {
            ADD_FAILURE() << "entry " << i << " is " << list[u32(i)].name.GetBuffer();
            break;
        }
}
