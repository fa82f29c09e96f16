/*
 * Writes model files into a data folder of the test's own, loads them through the model factory
 * and checks the bytes, the reference counts and the warnings. Some files come from saving a
 * model; others are put together byte by byte, to stand for old versions, damaged data or chains
 * of models that name each other. The factory keeps its models registered by name while they are
 * referenced, so a test that wants a file read again first releases the model. Further tests cover
 * the game budget, the list of referenced resources, and look-ups by name among many models.
 */
#include "ObjectTestsSupport.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>

using namespace Corvane::EngineCore;
using namespace ObjectTestsSupport;

namespace {

constexpr u32 kGroup = 1;
constexpr u32 kShape = 4;

std::vector<std::string> warnings;

// A data folder of its own for each test.
class ObjectModelFile : public ObjectTest {
protected:
    void SetUp() override
    {
        ObjectTest::SetUp();
        folder = std::filesystem::path(TempPath("models_data"));
        // Files of an earlier test or run would otherwise be found by name and loaded.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder / "Models");
        std::filesystem::create_directories(folder / "Sub" / "Models");
        // The data folder belongs to the kernel, not to the test, so the old one is kept for
        // TearDown to put back.
        previousFolder = Kernel::GetInstance()->GetDataFolder();
        Kernel::GetInstance()->SetDataFolder(String(folder.string().c_str()));
        warnings.clear();
        Log::SetWarningCallback([](u32, const char* text) { warnings.emplace_back(text); });
    }
    void TearDown() override
    {
        // The callback and the folder are global state and are put back before the base fixture
        // takes down what it built.
        Log::SetWarningCallback(nullptr);
        Kernel::GetInstance()->SetDataFolder(previousFolder);
        ObjectTest::TearDown();
    }

    std::string ModelPath(const std::string& relative) const { return (folder / relative).string(); }

    std::filesystem::path folder;
    String previousFolder;
};

// Builds a 15-byte header and puts the given bytes behind it: the tag's length (3) in four bytes,
// the three tag characters, four zero bytes, then the version in four. The version's low byte
// therefore sits at offset 11, which the tests read back.
std::vector<u8> ModelFileBytes(u8 version, const char* tag, const std::vector<u8>& afterHeader)
{
    std::vector<u8> bytes = {3, 0, 0, 0};
    bytes.insert(bytes.end(), tag, tag + 3);
    const u8 header[] = {0, 0, 0, 0, version, 0, 0, 0};
    bytes.insert(bytes.end(), header, header + sizeof(header));
    bytes.insert(bytes.end(), afterHeader.begin(), afterHeader.end());
    return bytes;
}

void Append32(std::vector<u8>& bytes, u32 value)
{
    // Copies the value as it lies in memory, which gives the files' low-byte-first order on a
    // little-endian machine.
    const u8* p = reinterpret_cast<const u8*>(&value);
    bytes.insert(bytes.end(), p, p + 4);
}

TEST_F(ObjectModelFile, SaveLoadSaveRoundTrip)
{
    ObjectModel* model = modelFactory->CreateObjectModel(ObjectType::kShape);
    model->SetName("Crate");
    model->SetHeaderKind(2);
    model->SetStoredValue(0xABCD);
    Fake(model->GetTemplate(), kShape)->value = 17;
    model->GetTemplate()->SetID(55);
    // No path is given, so the file's place comes from the model's name: Models/Crate.mdo.
    ASSERT_TRUE(model->Save(String()));
    const std::vector<u8> first = ReadWholeFile(ModelPath("Models/Crate.mdo"));
    // After the 15 header bytes come the size of the resource list section (4), its count (0) and
    // the stored value 0xABCD, low byte first. The third tag letter goes with the header kind.
    const std::vector<u8> header = {3, 0, 0, 0, 'Q', 'v', 'I', 0, 0, 0, 0, 6, 0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0,
                                    0xCD, 0xAB, 0, 0};
    ASSERT_GT(first.size(), header.size());
    EXPECT_EQ(std::vector<u8>(first.begin(), first.begin() + long(header.size())), header);
    // Saving resets the template's ID, so the 55 set above is gone from the object as well.
    EXPECT_EQ(model->GetTemplate()->GetID(), 0u);
    EXPECT_EQ(model->GetTemplate()->GetModel(), model);
    // This device opens like a file and refuses the data written to it, so a Save that only looked
    // at the opening would wrongly report success.
    EXPECT_FALSE(model->Save(String("/dev/full"))) << "a device that refuses the bytes fails the save";
    model->Release();
    // With the last reference gone the model is no longer registered, so the look-up below has to
    // read the file.
    EXPECT_EQ(modelFactory->GetModelCount(), 0u);

    ObjectModel* loaded = modelFactory->GetObjectModel("Crate", "");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetHeaderKind(), 2);
    EXPECT_EQ(loaded->GetStoredValue(), 0xABCDu);
    EXPECT_EQ(loaded->GetState(), 1);
    EXPECT_EQ(Fake(loaded->GetTemplate(), kShape)->value, 17u);
    EXPECT_EQ(loaded->GetTemplate()->GetModel(), loaded);
    // The second look-up hands out the registered model with one more reference; that is why it is
    // released twice at the end.
    EXPECT_EQ(modelFactory->GetObjectModel("Crate", ""), loaded);
    EXPECT_EQ(loaded->GetRefCount(), 2u);
    EXPECT_EQ(modelFactory->GetObjectModel("crate", ""), nullptr) << "names are compared exactly";

    const std::string again = ModelPath("again.mdo");
    ASSERT_TRUE(loaded->Save(String(again.c_str())));
    // Byte for byte the same, so nothing in the file was lost or changed by the load.
    EXPECT_EQ(ReadWholeFile(again), first);
    loaded->Release();
    loaded->Release();
}

// Every model counts against the game budget with its record and its template's (an empty one
// made for a name of no file too), a loaded one with what its load took; past the budget none
// is made or loaded, and a model gives back what it held when it goes.
TEST_F(ObjectModelFile, ModelsAreChargedToTheGameBudget)
{
    constexpr u64 kRecords = sizeof(ObjectModel) + sizeof(Object);
    // Usage is compared with this starting value, as the fixture may already have charged
    // something.
    const u64 before = GameBudget::GetUsed();
    ObjectModel* model = modelFactory->CreateObjectModel(ObjectType::kShape);
    ASSERT_NE(model, nullptr);
    // A lower bound only: names and attributes may be charged on top of the two records.
    EXPECT_GE(GameBudget::GetUsed() - before, kRecords);
    model->SetName("Crate");
    ASSERT_TRUE(model->Save(String()));
    model->Release();
    EXPECT_EQ(GameBudget::GetUsed(), before);

    ObjectModel* loaded = modelFactory->GetObjectModel("Crate", "");
    ASSERT_NE(loaded, nullptr);
    EXPECT_GE(GameBudget::GetUsed() - before, kRecords);
    loaded->Release();
    EXPECT_EQ(GameBudget::GetUsed(), before);

    // Half the size of the two records is left, so neither a new model nor the existing file fits.
    GameBudget::SetLimit(before + kRecords / 2);
    EXPECT_EQ(modelFactory->CreateObjectModel(0), nullptr);
    EXPECT_EQ(modelFactory->GetObjectModel("Crate", ""), nullptr);
    // A refused model is not left registered and gives back whatever was charged on the way.
    EXPECT_EQ(modelFactory->GetModelCount(), 0u);
    EXPECT_EQ(GameBudget::GetUsed(), before);
    // The limit is shared by the whole process; left in place it would make later tests fail.
    GameBudget::Reset();
}

TEST_F(ObjectModelFile, FolderPartOfTheNameSelectsTheModelsFolder)
{
    ObjectModel* model = modelFactory->CreateObjectModel(0);
    model->SetName("Tree");
    ASSERT_TRUE(model->Save(String(ModelPath("Sub/Models/Tree.mdo").c_str())));
    model->Release();
    // For loading, Models goes between the folder and the last part of the name; for saving, it
    // goes in front of the whole name. The two paths differ, so the test saves to an explicit path
    // that the load will look at.
    EXPECT_EQ(ObjectModel::BuildLoadPath("Sub/Tree"), String(ModelPath("Sub/Models/Tree.mdo").c_str()));
    EXPECT_EQ(ObjectModel::BuildSavePath("Sub/Tree"), String(ModelPath("Models/Sub/Tree.mdo").c_str()));
    ObjectModel* loaded = modelFactory->GetObjectModel("Sub/Tree", "");
    ASSERT_NE(loaded, nullptr);
    // The model takes the name it was asked for, not the shorter one it was saved under.
    EXPECT_EQ(loaded->GetName(), "Sub/Tree");
    loaded->Release();
    // A name that leaves the data folder never becomes a path.
    EXPECT_EQ(modelFactory->GetObjectModel("../Models/Tree", ""), nullptr);
}

TEST_F(ObjectModelFile, OldVersionsLoadAndVersionTwoIsRewritten)
{
    // Body of a version 2 file. The fields marked as ignored still have to be there, since the
    // reader steps over them to reach the template section.
    std::vector<u8> v2;
    Append32(v2, 9);           // ignored
    Append32(v2, 77);          // stored value
    Append32(v2, 2);           // ignored String
    v2.push_back('x');
    v2.push_back('y');
    for (int i = 0; i < 4; ++i) // Vector3 and f32, ignored
        Append32(v2, 0);
    Append32(v2, 0);           // empty template section
    WriteWholeFile(ModelPath("Models/Old.mdo"), ModelFileBytes(2, "QvP", v2));

    ObjectModel* model = modelFactory->GetObjectModel("Old", "");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetStoredValue(), 77u);
    // The tag ending in P reads back as header kind 1.
    EXPECT_EQ(model->GetHeaderKind(), 1);
    EXPECT_EQ(model->GetTemplate()->GetKinds(), 0u);
    const std::vector<u8> rewritten = ReadWholeFile(ModelPath("Models/Old.mdo"));
    // Guards the fixed offsets below: 4 and 6 are the first and last tag letters, 11 the version.
    ASSERT_GT(rewritten.size(), 11u);
    EXPECT_EQ(rewritten[4], 'Q');
    EXPECT_EQ(rewritten[6], 'P');
    EXPECT_EQ(rewritten[11], 6);
    model->Release();

    // Version 5 has another body: an empty resource list section, the stored value and an empty
    // template section.
    std::vector<u8> v5;
    Append32(v5, 0);
    Append32(v5, 5);
    Append32(v5, 0);
    WriteWholeFile(ModelPath("Models/Five.mdo"), ModelFileBytes(5, "QvX", v5));
    model = modelFactory->GetObjectModel("Five", "");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetStoredValue(), 5u);
    EXPECT_EQ(ReadWholeFile(ModelPath("Models/Five.mdo"))[11], 5) << "only versions 1 and 2 are rewritten";
    model->Release();
}

TEST_F(ObjectModelFile, BadFilesAreRefusedButTheModelStaysRegistered)
{
    struct Case {
        const char* name;
        std::vector<u8> bytes;
        const char* warning;
    };
    // A well-formed start, followed by a template section that claims 0x7FFFFFFF bytes with none
    // behind it.
    std::vector<u8> lyingTemplate;
    Append32(lyingTemplate, 0);
    Append32(lyingTemplate, 1);
    Append32(lyingTemplate, 0x7FFFFFFF);
    // A null warning means only that the text is not checked for that case.
    const Case cases[] = {
        {"Magic", ModelFileBytes(6, "QvZ", {0, 0, 0, 0}), "Trying to load a model file with a bad magic number"},
        {"Zero", ModelFileBytes(0, "QvX", {0, 0, 0, 0}), "Trying to load a model with an unknown file version number"},
        {"Cut", ModelFileBytes(6, "QvX", {0, 0}), nullptr},
        {"Lying", ModelFileBytes(6, "QvX", lyingTemplate), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteWholeFile(ModelPath(std::string("Models/") + c.name + ".mdo"), c.bytes);
        warnings.clear();
        ObjectModel* model = modelFactory->GetObjectModel(c.name, "");
        ASSERT_NE(model, nullptr);
        // A refused file still gives a usable model: it has a template, just one without any
        // kinds.
        EXPECT_EQ(model->GetTemplate()->GetKinds(), 0u);
        if (c.warning != nullptr) {
            ASSERT_FALSE(warnings.empty());
            EXPECT_EQ(warnings[0], c.warning);
        }
        model->Release();
    }
    EXPECT_EQ(modelFactory->GetModelCount(), 0u);
    warnings.clear();
    // With no file at all there is no model either, and exactly one warning. This is the
    // difference from a file that exists but is bad.
    EXPECT_EQ(modelFactory->GetObjectModel("Missing", ""), nullptr);
    EXPECT_EQ(warnings, std::vector<std::string>{"Cannot load object model 'Missing'"});
}

TEST_F(ObjectModelFile, LoopingTemplateChildIsCutOnSave)
{
    ObjectModel* model = modelFactory->CreateObjectModel(ObjectType::kGroup);
    model->SetName("Loop");
    Object* child = factory->CreateObject(0, 0);
    Object* other = factory->CreateObject(0, 0);
    ObjectModel* otherModel = modelFactory->CreateObjectModel(0);
    // The child in the template refers to the very model that holds it, so loading the file would
    // lead back to itself. The second child refers to another model and serves as the control.
    child->SetModel(model);
    other->SetModel(otherModel);
    Fake(model->GetTemplate(), kGroup)->children = {child, other};
    warnings.clear();
    ASSERT_TRUE(model->Save(String(ModelPath("loop.mdo").c_str())));
    // The link is cut in the live object, not just in the file; the harmless one is left alone.
    EXPECT_EQ(child->GetModel(), nullptr);
    EXPECT_EQ(other->GetModel(), otherModel);
    EXPECT_EQ(warnings, std::vector<std::string>{"Model 'Loop' had an integrity problem (looping references): fixed."});
    // The template outlives both children here, so its list is emptied before they are released
    // and keeps no pointers to them.
    Fake(model->GetTemplate(), kGroup)->children.clear();
    child->Release();
    other->Release();
    otherModel->Release();
    model->Release();
}

TEST_F(ObjectModelFile, SaveWithoutTemplateFails)
{
    // Made directly, without the factory, the model has no template object to write.
    ObjectModel* bare = CORVANE_NEW(ObjectModel, MemoryCategory::Objects);
    bare->SetName("Bare");
    warnings.clear();
    EXPECT_FALSE(bare->Save(String(ModelPath("bare.mdo").c_str())));
    EXPECT_EQ(warnings, std::vector<std::string>{"Trying to save model 'Bare' without default object"});
    bare->Release();
}

TEST_F(ObjectModelFile, ReferencedResourceListIsReadWithoutTheTemplate)
{
    std::vector<u8> list;
    std::vector<u8> section;
    // The section starts with its count; each entry is a type byte, a four-byte name length and
    // the name. Its size here is 4 + 3 * (1 + 4 + 4) = 31 bytes.
    Append32(section, 3);
    for (const char* name : {"Rock", "Rock", "Moss"}) {
        section.push_back(1);
        Append32(section, 4);
        section.insert(section.end(), name, name + 4);
    }
    Append32(list, u32(section.size()));
    list.insert(list.end(), section.begin(), section.end());
    Append32(list, 0);
    Append32(list, 0);
    WriteWholeFile(ModelPath("list.mdo"), ModelFileBytes(6, "QvX", list));

    File file;
    ASSERT_TRUE(file.OpenForLoad(ModelPath("list.mdo").c_str(), true));
    // An arbitrary place inside the file. The reader finds the list by itself and must put the
    // cursor back, which the check for 7 shows.
    file.SetPosition(7);
    Array<ResourceRef> references;
    EXPECT_TRUE(ObjectModel::ReadReferencedResourceList(file, references));
    EXPECT_EQ(file.GetCursor(), 7u);
    // Three entries are stored, but the second "Rock" is a repeat and is dropped.
    ASSERT_EQ(references.GetCount(), 2u);
    EXPECT_EQ(references[1].name, "Moss");
    file.Close();

    // A count the section cannot hold reads only what is there.
    std::memset(list.data() + 4, 0xFF, 4);
    WriteWholeFile(ModelPath("list.mdo"), ModelFileBytes(6, "QvX", list));
    ASSERT_TRUE(file.OpenForLoad(ModelPath("list.mdo").c_str(), true));
    Array<ResourceRef> capped;
    EXPECT_TRUE(ObjectModel::ReadReferencedResourceList(file, capped));
    EXPECT_EQ(capped.GetCount(), 2u);
    file.Close();
}

// A long list of distinct names, some repeated and some already held, is read in one pass: the
// repeats are dropped, the first-seen order kept, in a time far below a search per entry.
TEST_F(ObjectModelFile, LongReferencedResourceListKeepsFirstSeenEntriesInTime)
{
    constexpr u32 kDistinct = 80000;
    const auto nameOf = [](u32 i) {
        char text[8];
        // Five hex digits hold every index below 80000 (0x13880), so all names differ and have the
        // same length.
        std::snprintf(text, sizeof text, "%05X", i);
        return std::string(text);
    };
    std::vector<u8> section;
    // The count covers the two extra entries put in after the loop.
    Append32(section, kDistinct + 2);
    const auto put = [&section](u8 type, const std::string& name) {
        section.push_back(type);
        Append32(section, u32(name.size()));
        section.insert(section.end(), name.begin(), name.end());
    };
    for (u32 i = 0; i < kDistinct; ++i)
        put(1, nameOf(i));
    put(1, nameOf(7));  // a repeat
    put(2, nameOf(7));  // the same name of another type is another entry
    std::vector<u8> list;
    Append32(list, u32(section.size()));
    list.insert(list.end(), section.begin(), section.end());
    Append32(list, 0);
    Append32(list, 0);
    WriteWholeFile(ModelPath("long.mdo"), ModelFileBytes(6, "QvX", list));

    File file;
    ASSERT_TRUE(file.OpenForLoad(ModelPath("long.mdo").c_str(), true));
    Array<ResourceRef> references;
    references.Add(ResourceRef(1, String("00003")));  // held before: not added again
    timespec before{};
    // Processor time of this thread alone, so a busy machine does not make the test fail.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    EXPECT_TRUE(ObjectModel::ReadReferencedResourceList(file, references));
    timespec after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    file.Close();
    // A fault limit, many times what the hashed pass takes under the sanitizers.
    EXPECT_LT(double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec) * 1e-9, 5.0);
    // One entry was held before, 79999 distinct names are new and the entry of type 2 is one more:
    // 80001 in all.
    ASSERT_EQ(references.GetCount(), kDistinct + 1);
    // The held entry keeps index 0 and pushes names 0 to 2 up by one. From name 4 on, index and
    // number agree again, because 3 is not added twice.
    EXPECT_EQ(references[0].name, "00003");
    EXPECT_EQ(references[1].name, "00000");
    EXPECT_EQ(references[4].name, "00004");
    EXPECT_EQ(references[kDistinct - 1].name, nameOf(kDistinct - 1).c_str());
    EXPECT_EQ(references[kDistinct].type, 2u);
    EXPECT_EQ(references[kDistinct].name, "00007");
}

// A model whose template object names the model `next` (none when empty).
std::vector<u8> ModelNamingBytes(const std::string& next)
{
    // The template object's record is built first, because its size has to be written in front of
    // it.
    std::vector<u8> record;
    Append32(record, 0);
    record.insert(record.end(), {10, 0, 0, 0});
    Append32(record, 0);
    Append32(record, 0);
    Append32(record, 0); // empty tag
    Append32(record, 0);
    const float transform[] = {0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    for (float value : transform) {
        u32 bits;
        // Takes the float's bits through memcpy; reading them through a pointer of another type
        // would be undefined in C++.
        std::memcpy(&bits, &value, 4);
        Append32(record, bits);
    }
    // The name is stored as its length and its characters, so an empty one is just a zero length.
    Append32(record, u32(next.size()));
    record.insert(record.end(), next.begin(), next.end());
    Append32(record, 0);
    std::vector<u8> afterHeader;
    Append32(afterHeader, 0);
    Append32(afterHeader, 0);
    Append32(afterHeader, u32(record.size()));
    afterHeader.insert(afterHeader.end(), record.begin(), record.end());
    return ModelFileBytes(10, "QvP", afterHeader);
}

TEST_F(ObjectModelFile, ModelsNamingModelsLoadToABoundedDepth)
{
    constexpr u32 kMax = ObjectModelFactory::kMaxLoadDepth;
    struct Case {
        const char* prefix;
        u32 links;
        bool cycle;
        std::vector<std::string> expected;
    };
    // The first chain is exactly as long as the limit allows. In the second, models 0 to kMax - 1
    // load and number kMax is refused; the one after it is never reached, hence a single warning.
    const Case cases[] = {
        {"Fits", kMax, false, {}},
        {"Deep", kMax + 2, false, {"Model 'Deep" + std::to_string(kMax) + "' not loaded: models nest too deeply"}},
        {"Ring", 3, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        for (u32 i = 0; i < c.links; ++i) {
            const bool last = i + 1 == c.links;
            // The last link names nothing, or model 0 in a ring; each other link names the one
            // after it.
            const std::string next = last && !c.cycle ? "" : c.prefix + std::to_string(last ? 0 : i + 1);
            WriteWholeFile(ModelPath("Models/" + std::string(c.prefix) + std::to_string(i) + ".mdo"),
                           ModelNamingBytes(next));
        }
        warnings.clear();
        ObjectModel* first = modelFactory->GetObjectModel((c.prefix + std::string("0")).c_str(), "");
        // The first model loads even when one further down the chain is refused.
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(warnings, c.expected);
        first->Release();
    }
}

std::vector<std::string> dumped;

TEST_F(ObjectModelFile, DumpListsModels)
{
    ObjectModel* named = modelFactory->CreateObjectModel(0);
    named->SetName("Barrel");
    ObjectModel* unnamed = modelFactory->CreateObjectModel(0);
    unnamed->AddRef();
    dumped.clear();
    Log::SetMessageCallback([](u32, const char* text) { dumped.emplace_back(text); });
    modelFactory->Dump();
    Log::SetMessageCallback(nullptr);
    const std::string rule(60, '=');
    // Models are listed in the order they were made, with their reference counts, and one without
    // a name shows as 'Unknown'.
    EXPECT_EQ(dumped, (std::vector<std::string>{rule, "Dumping Object Model Factory :", rule,
                                                "    [000] 'Barrel' (ref:1)", "    [001] 'Unknown' (ref:2)", rule}));
    unnamed->Release();
    unnamed->Release();
    named->Release();
}

// Models are found by name as a walk of the list in the order they were made found them, and
// a scene naming as many models as it has objects finds each without walking the others.
TEST_F(ObjectTest, ModelsAreFoundByNameAsTheyWereMadeAndInTime)
{
    ObjectModel* first = modelFactory->CreateObjectModel(0);
    first->SetName("Twin");
    ObjectModel* second = modelFactory->CreateObjectModel(0);
    second->SetName("Twin");
    ObjectModel* late = modelFactory->CreateObjectModel(0);
    EXPECT_EQ(modelFactory->FindObjectModel("Twin", ""), first);
    // The model exists but has no name yet; SetName is what makes it findable.
    EXPECT_EQ(modelFactory->FindObjectModel("Late", ""), nullptr);
    late->SetName("Late");
    EXPECT_EQ(modelFactory->FindObjectModel("Late", ""), late);
    first->SetName("Renamed");  // the earlier one leaves the name to the later
    EXPECT_EQ(modelFactory->FindObjectModel("Twin", ""), second);
    first->SetName("Twin");  // and takes it back: it was made first
    EXPECT_EQ(modelFactory->FindObjectModel("Twin", ""), first);
    EXPECT_EQ(modelFactory->FindObjectModel("Renamed", ""), nullptr);
    first->Release();
    // Releasing the earlier twin leaves the name to the later one. A look-up here adds no
    // reference, so a single release is enough.
    EXPECT_EQ(modelFactory->FindObjectModel("Twin", ""), second);
    EXPECT_EQ(modelFactory->FindObjectModel("Late", ""), late);
    EXPECT_EQ(modelFactory->GetModelCount(), 2u);
    second->Release();
    late->Release();
    EXPECT_EQ(modelFactory->FindObjectModel("Twin", ""), nullptr);
    EXPECT_EQ(modelFactory->GetModelCount(), 0u);

    constexpr u32 kCount = 60000;
    const auto name = [](u32 i) { return String(("Models/M" + std::to_string(i)).c_str()); };
    std::vector<ObjectModel*> made;
    for (u32 i = 0; i < kCount; ++i) {
        made.push_back(modelFactory->CreateObjectModel(0));
        made.back()->SetName(name(i));
    }
    timespec before{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    // Mismatches are counted and checked once afterwards, which keeps the test framework's work
    // out of the timed loop.
    u32 wrong = 0;
    for (u32 i = 0; i < kCount; ++i)
        wrong += modelFactory->FindObjectModel(name(i), "") == made[i] ? 0 : 1;
    // Removal is timed too, oldest model first, so the front entry of the creation order goes each
    // time.
    for (ObjectModel* model : made)
        model->Release();
    timespec after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
    // A fault limit, many times what the indexed look-ups and removals take under the sanitizers.
    EXPECT_LT(double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec) * 1e-9, 5.0);
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ(modelFactory->GetModelCount(), 0u);
}

} // namespace
