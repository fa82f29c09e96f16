/*
 * Tests how AI models are saved, loaded, refused and charged to the game budget, and how their
 * script code reaches Lua. A test composes a model file, either byte by byte with Body or through
 * AIModelBuilder, writes it under a fresh data folder and loads it through the kernel's resource
 * factory. It then looks at the model's tables and at the warnings gathered by the fixture's log
 * callback. The fixture restarts the kernel around each of its tests, since kernel, log and budget
 * are shared by the process. Models obtained from Load are counted references that the test
 * releases.
 */
#include "../SceneSupport/TestFiles.h"
#include "AIModelBuilder.h"
#include "PackWriter.h"
#include "ResourceWriter.h"

#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIScriptAPI.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPI.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIConstant.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIPackage.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/Kernel/XMLTemplate.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "Lua50/lua50.h"
#include "Lua50/lua50aux.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;
using Corvane::Tools::AIModelBuilder;
using Corvane::Tools::ResourceWriter;

namespace {

using TestFiles::ReadText;

// Little-endian pieces of an ".aim" body.
struct Body {
    // The body alone: WriteModelFile puts the tag and version in front of it.
    std::string bytes;

    Body& U8(u8 value)
    {
        bytes.push_back(char(value));
        return *this;
    }
    Body& U32(u32 value)
    {
        ResourceWriter::AppendU32(bytes, value);
        return *this;
    }
    Body& F32(f32 value)
    {
        // Copies the bits rather than converting the number, so 3.0 is written as 0x40400000.
        u32 bits;
        std::memcpy(&bits, &value, 4);
        return U32(bits);
    }
    Body& Str(const std::string& text)
    {
        ResourceWriter::AppendString(bytes, text);
        return *this;
    }
    Body& Section(const std::function<void(Body&)>& fill)
    {
        // Filled apart from the outer body because the size has to be written before the content.
        // A byte and a float give the size 5, then those five bytes; sections may nest.
        Body inner;
        fill(inner);
        U32(u32(inner.bytes.size()));
        bytes += inner.bytes;
        return *this;
    }
    // A table of sections, one per entry.
    Body& Table(const std::vector<std::function<void(Body&)>>& entries)
    {
        // The count is the number of entries, not bytes; each entry then brings its own size,
        // which lets a reader step over fields it does not know.
        U32(u32(entries.size()));
        for (const auto& entry : entries)
            Section(entry);
        return *this;
    }
};

// Gives the names in the table's own order, so the comparisons also check ordering. Shorter names
// come first: "m", "n", "after".
std::vector<std::string> Keys(const auto& table)
{
    std::vector<std::string> keys;
    for (u32 i = 0; i < table.GetCount(); ++i)
        keys.emplace_back(table.GetKeyAt(i).GetBuffer());
    return keys;
}

class AIModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel = Kernel::GetInstance();
        // Ends whatever an earlier test left running, so that Init starts from nothing.
        kernel->Shutdown();
        ASSERT_TRUE(kernel->Init(1));
        folder = TestFiles::FreshFolder("aimodel");
        kernel->SetDataFolder(String(folder.c_str()));
        Log::SetWarningCallback(&CollectWarning);
        // The list is static and outlives a test; without this, Warned could find a line of the
        // test before.
        Warnings().clear();
    }
    void TearDown() override
    {
        // The callback goes first, so lines logged during the shutdown are not collected; the
        // folder goes last, once the kernel no longer uses it.
        Log::SetWarningCallback(nullptr);
        kernel->Shutdown();
        std::filesystem::remove_all(folder);
    }

    // Static because the log takes a plain function pointer, which can carry no fixture object.
    static std::vector<std::string>& Warnings()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void CollectWarning(u32, const char* text) { Warnings().push_back(text); }
    static bool Warned(const std::string& part)
    {
        for (const std::string& line : Warnings())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::string ModelPath(const std::string& name) const
    {
        return ResourceWriter::ResourcePath(folder, "AIModels/", name, "aim");
    }

    // Model "M" (version 5) of `count` states named from "S<first>" on, the first one initial, and
    // nothing else: none of its entries has a script.
    void WriteStatesModel(int count, int first) const
    {
        // The order of a current body: stored word, variables, functions, states, initial state,
        // handlers. In version 5 a state is its name only; the skip byte comes with version 9.
        Body body;
        body.U32(0);
        body.Table({});
        body.Table({});
        std::vector<std::function<void(Body&)>> states;
        for (int i = 0; i < count; ++i)
            states.push_back([i, first](Body& b) { b.Str("S" + std::to_string(first + i)); });
        body.Table(states);
        body.Str("S" + std::to_string(first));
        body.Table({});
        WriteModelFile("M", 5, body);
    }

    void WriteModelFile(const std::string& name, u8 version, const Body& body) const
    {
        // "QvX" is the tag the loader asks for; DamagedFilesFailCleanly shows that a file with
        // another one is refused.
        ASSERT_TRUE(ResourceWriter::WriteFile(ModelPath(name), ResourceWriter::File("QvX", version, body.bytes)));
    }
    // Null when the model is refused or absent. Otherwise the caller owns a reference and must
    // Release it.
    AIModel* Load(const std::string& name)
    {
        Resource* resource =
            kernel->GetResourceFactory()->GetResource(ResourceType::AIModel, String(name.c_str()), String(), false);
        return static_cast<AIModel*>(resource);
    }

    Kernel* kernel = nullptr;
    std::string folder;
};

// Names ------------------------------------------------------------------------------------

TEST(AIModelNames, ShortNameAndNamespace)
{
    struct Case {
        const char* name;
        const char* shortName;
        const char* nameSpace;
    };
    // The short name is what follows the last slash, and everything before it is one namespace
    // entry: "A/B/Boss" gives the single entry "A/B", not two. A name ending in a slash has an
    // empty short name.
    const Case cases[] = {
        {"Boss", "Boss", nullptr},
        {"Enemies/Boss", "Boss", "Enemies"},
        {"A/B/Boss", "Boss", "A/B"},
        {"Enemies/", "", "Enemies"},
    };
    for (const Case& c : cases) {
        AIModel* model = static_cast<AIModel*>(AIModel::Create());
        model->SetName(String(c.name));
        EXPECT_STREQ(model->GetShortName().GetBuffer(), c.shortName) << c.name;
        EXPECT_EQ(model->GetNamespace().GetCount(), c.nameSpace != nullptr ? 1u : 0u) << c.name;
        if (c.nameSpace != nullptr && model->GetNamespace().GetCount() == 1) {
            EXPECT_STREQ(model->GetNamespace()[0].GetBuffer(), c.nameSpace);
        }
        model->Release();
    }
}

TEST(AIModelNames, EngineHandlersAndScriptIdentifiers)
{
    // Names of engine events are matched exactly, including case: "oninit" counts as a custom
    // handler. An empty name counts as custom too.
    EXPECT_FALSE(AIModel::IsCustomHandlerName(String("onInit")));
    EXPECT_FALSE(AIModel::IsCustomHandlerName(String("onApplicationHasResumed")));
    EXPECT_TRUE(AIModel::IsCustomHandlerName(String("oninit")));
    EXPECT_TRUE(AIModel::IsCustomHandlerName(String("onHit")));
    EXPECT_TRUE(AIModel::IsCustomHandlerName(String()));

    for (const char* good : {"a", "_x1", "onEnterFrame", "Z9_"})
        EXPECT_TRUE(AIModel::IsValidScriptName(String(good))) << good;
    // Script names end up in Lua source, so keywords, punctuation, quotes and bytes outside ASCII
    // are refused along with a leading digit.
    for (const char* bad : {"", "1a", "a-b", "a b", "end", "nil", "x=os.exit()", "a.b", "a\"b", "\xC3\xA9"})
        EXPECT_FALSE(AIModel::IsValidScriptName(String(bad))) << bad;
    // The second argument is the longest length allowed, itself included: four letters pass a
    // limit of 4, five do not.
    EXPECT_TRUE(AIModel::IsValidScriptName(String("abcd"), 4));
    EXPECT_FALSE(AIModel::IsValidScriptName(String("abcde"), 4));
}

// The model file -----------------------------------------------------------------------------


TEST_F(AIModelTest, NewestVersionSavesAndLoadsByteIdentically)
{
    // The template must be on the disk before the factory is asked for "Menu" below, and it is
    // needed again when the saved model is loaded.
    ASSERT_TRUE(ResourceWriter::WriteFile(ResourceWriter::ResourcePath(folder, "XML/", "Menu", "xml"),
                                          "<menu><entry/></menu>"));
    AIModel* model = static_cast<AIModel*>(AIModel::Create());
    model->SetName(String("Hero"));
    model->SetStoredWord(0xA1B2C3D4u);
    // Adds an empty entry and finds it again by name, since AddEmpty is not used for its result;
    // the caller fills the entry through the reference.
    auto addVariable = [&](const char* name) -> AIVariableTemplate& {
        model->GetVariableTemplates().AddEmpty(String(name));
        return *model->GetVariableTemplates().Find(String(name));
    };
    addVariable("nSpeed").value.SetNumberValue(2.5f);
    AIVariableTemplate& label = addVariable("sLabel");
    label.value.SetStringValue(String("hi"));
    label.firstExtraText = "first";
    label.firstExtraByte = 7;
    label.secondExtraByte = 9;
    label.secondExtraText = "second";
    addVariable("bOn").value.SetBooleanValue(true);
    AIVariable elements[2];
    elements[0].SetNumberValue(1.0f);
    elements[1].SetStringValue(String("two"));
    addVariable("tList").value.SetTableValue(elements, 2);
    addVariable("hObject").value.SetType(AIVariable::kTypeObject);
    addVariable("htMap").value.SetType(AIVariable::kTypeHashtable);
    addVariable("xDoc").value.SetType(AIVariable::kTypeXML);
    model->GetVariableTemplates().Find(String("xDoc"))->value.GetXMLValue()->CreateFromString("<a b=\"1\"/>");
    AIVariableTemplate& menu = addVariable("xMenu");
    menu.value.SetType(AIVariable::kTypeXML);
    Resource* xmlTemplate = kernel->GetResourceFactory()->GetResource(ResourceType::XMLTemplate, String("Menu"),
                                                                        String(), false);
    ASSERT_NE(xmlTemplate, nullptr);
    menu.value.GetXMLValue()->CreateFromResource(xmlTemplate);
    // Gives up the test's own reference; the XML value keeps what it needs to save the template's
    // name.
    xmlTemplate->Release();
    addVariable("nothing").value.SetType(AIVariable::kTypeNil);
    model->GetFunctions().AddEmpty(String("jump"));
    model->GetStates().AddEmpty(String("Idle"));
    model->GetStates().AddEmpty(String("Run"));
    model->GetStates().Find(String("Run"))->skipBits = AIState::kSkipOnLoop | AIState::kSkipOnLeave;
    model->SetInitialState(String("Run"));
    model->GetHandlers().AddEmpty(String("onInit"));
    model->GetHandlers().AddEmpty(String("onHit"));
    // The extra bit 0x40 shows that the flags byte is stored whole rather than reduced to the
    // flags with names.
    model->GetHandlers().Find(String("onHit"))->flags = AIHandler::kFlagCustom | 0x40;
    std::filesystem::create_directories(folder + "Resources/AIModels");
    ASSERT_TRUE(model->Save(String()));
    model->Release();
    const std::string first = ReadText(ModelPath("Hero"));
    ASSERT_FALSE(first.empty());
    // Eight bytes are the whole header, tag and version included.
    EXPECT_EQ(first.substr(0, 8), ResourceWriter::Header("QvX", 10)) << "the save writes version 10";

    AIModel* loaded = Load("Hero");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetStoredWord(), 0xA1B2C3D4u);
    EXPECT_STREQ(loaded->GetInitialState().GetBuffer(), "Run");
    EXPECT_EQ(loaded->GetStates().Find(String("Run"))->skipBits, AIState::kSkipOnLoop | AIState::kSkipOnLeave);
    EXPECT_EQ(loaded->GetHandlers().Find(String("onHit"))->flags, AIHandler::kFlagCustom | 0x40);
    const AIVariableTemplate* loadedLabel = loaded->GetVariableTemplates().Find(String("sLabel"));
    ASSERT_NE(loadedLabel, nullptr);
    EXPECT_STREQ(loadedLabel->secondExtraText.GetBuffer(), "second");
    EXPECT_EQ(loadedLabel->firstExtraByte, 7);
    EXPECT_EQ(loaded->GetVariableTemplates().Find(String("tList"))->value.GetTableValue()->GetCount(), 2u);
    const XMLObject* loadedMenu = loaded->GetVariableTemplates().Find(String("xMenu"))->value.GetXMLValue();
    ASSERT_NE(loadedMenu->GetTemplate(), nullptr) << "a template name reloads the template";
    EXPECT_STREQ(loadedMenu->GetTemplate()->GetName().GetBuffer(), "Menu");
    // The second save catches a field that the load drops or alters even when no check above names
    // it, because the two files must match byte for byte.
    const std::string second = folder + "second.aim";
    ASSERT_TRUE(loaded->Save(String(second.c_str())));
    loaded->Release();
    EXPECT_EQ(ReadText(second), first);
}

// A model named with a folder saves where the kernel loads it from: the folder's own
// Resources/AIModels, not a folder inside the root Resources/AIModels.
TEST_F(AIModelTest, DefaultSaveOfAModelInAFolderIsFoundByItsLoad)
{
    AIModel* model = static_cast<AIModel*>(AIModel::Create());
    model->SetName(String("Enemies/Boss"));
    model->GetVariableTemplates().AddEmpty(String("nLife"));
    model->GetVariableTemplates().Find(String("nLife"))->value.SetNumberValue(30.0f);
    model->GetStates().AddEmpty(String("Idle"));
    model->SetInitialState(String("Idle"));
    std::filesystem::create_directories(folder + "Enemies/Resources/AIModels");
    // The folder part moves in front of Resources: "Enemies/Boss" is saved under
    // Enemies/Resources/AIModels, the path Load then reads.
    EXPECT_EQ(std::string(model->GetDefaultSavePath().GetBuffer()), ModelPath("Enemies/Boss"));
    ASSERT_TRUE(model->Save(String()));
    model->Release();
    EXPECT_TRUE(std::filesystem::exists(ModelPath("Enemies/Boss")));
    EXPECT_FALSE(std::filesystem::exists(folder + "Resources/AIModels/Enemies/Boss.aim"));

    AIModel* loaded = Load("Enemies/Boss");
    ASSERT_NE(loaded, nullptr);
    EXPECT_STREQ(loaded->GetShortName().GetBuffer(), "Boss");
    EXPECT_EQ(loaded->GetVariableTemplates().Find(String("nLife"))->value.GetNumberValue(), 30.0f);
    EXPECT_STREQ(loaded->GetInitialState().GetBuffer(), "Idle");
    loaded->Release();

    AIModel* outside = static_cast<AIModel*>(AIModel::Create());
    // The two dots climb above the data folder, so the save answers false.
    outside->SetName(String("../Boss"));
    EXPECT_FALSE(outside->Save(String())) << "a name that leaves the data folder is never a save path";
    outside->Release();
}

// Versions 1 to 4 hold variables, functions and states in a first group and further variables,
// functions and handlers in a second. The load merges both groups, and a name found in both keeps
// the entry of the first.
TEST_F(AIModelTest, LegacyVersionsLoadIntoOneSetOfTables)
{
    // Builds the writer of one legacy variable. The extra text and byte stand before the value
    // here, while the layouts from 7 on put their extra bytes after it. Captured by copy, as the
    // returned function runs after this one has ended.
    auto legacyVariable = [](const char* name, u32 type, const std::function<void(Body&)>& value) {
        return [=](Body& b) {
            b.Str(name).U32(type).Str("extra").U8(0xEE);
            value(b);
        };
    };
    for (u8 version : {1, 2, 3, 4}) {
        SCOPED_TRACE(int(version));
        Body body;
        // Only version 4 of these has the stored word; for 1 to 3 the model is expected to report
        // 0.
        if (version == 4)
            body.U32(44);
        body.Table({legacyVariable("nBase", 1, [](Body& b) { b.F32(3.0f); })});
        // Base functions: name, a skipped byte, and in version 1 a skipped text.
        body.Table({[&](Body& b) { b.Str("shared").U8(1).Str("old"); }});
        // Four texts follow the state's name in these layouts. None of them ends up in the state,
        // whose skip bits are expected to be 0.
        body.Table({[&](Body& b) { b.Str("Walk").Str("1").Str("2").Str("3").Str("4"); }});
        body.Str("Walk");
        // "nBase" comes a second time with 9.0 so that the check below can tell which entry won:
        // 3.0, the first.
        body.Table({legacyVariable("sMeta", 2, [](Body& b) { b.Str("text"); }),
                    legacyVariable("nBase", 1, [](Body& b) { b.F32(9.0f); })});
        body.Table({[&](Body& b) { b.Str("shared").Str("old"); }, [&](Body& b) { b.Str("meta"); }});
        // A handler's tail differs by version: a text in 1, nothing in 2, a flags byte from 3 on.
        body.Table({[&](Body& b) {
                        b.Str("onInit");
                        if (version == 1)
                            b.Str("old");
                        if (version >= 3)
                            b.U8(0x06);
                    },
                    [&](Body& b) {
                        b.Str("onHit");
                        if (version == 1)
                            b.Str("old");
                        if (version >= 3)
                            b.U8(0);
                    }});
        const std::string name = "Old" + std::to_string(version);
        WriteModelFile(name, version, body);

        AIModel* model = Load(name);
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(model->GetStoredWord(), version == 4 ? 44u : 0u);
        EXPECT_EQ(Keys(model->GetVariableTemplates()), (std::vector<std::string>{"nBase", "sMeta"}));
        EXPECT_EQ(model->GetVariableTemplates().Find(String("nBase"))->value.GetNumberValue(), 3.0f)
            << "the first table's entry stays";
        EXPECT_EQ(Keys(model->GetFunctions()), (std::vector<std::string>{"meta", "shared"}));
        EXPECT_STREQ(model->GetInitialState().GetBuffer(), "Walk");
        EXPECT_EQ(model->GetStates().Find(String("Walk"))->skipBits, 0);
        // Without a flags byte the flags follow from the name: 0 for the engine's onInit, custom
        // for onHit. From version 3 the stored byte is taken as it is, so onHit with a 0 is not
        // marked custom.
        const u8 initFlags = version >= 3 ? 0x06 : 0;
        const u8 hitFlags = version >= 3 ? 0 : AIHandler::kFlagCustom;
        EXPECT_EQ(model->GetHandlers().Find(String("onInit"))->flags, initFlags);
        EXPECT_EQ(model->GetHandlers().Find(String("onHit"))->flags, hitFlags);
        model->Release();
    }
    // No script exists in the folder, so the warnings reveal the names looked for. They carry the
    // group the entry came from: Base for the first, Meta for the second.
    EXPECT_TRUE(Warned("Could not load resource 'Old1_BaseFunction_shared'")) << "legacy script names";
    EXPECT_TRUE(Warned("Old2_MetaHandler_onHit"));
    EXPECT_TRUE(Warned("Old3_BaseState_Walk_onLeave"));
}

TEST_F(AIModelTest, RunModeZeroReadsOldScriptsThroughCopiesUnderTodaysNames)
{
    // The fixture started the kernel with 1 and this test needs 0. The data folder is set again
    // because the restart begins from a fresh kernel.
    kernel->Shutdown();
    ASSERT_TRUE(kernel->Init(0));
    kernel->SetDataFolder(String(folder.c_str()));
    Body body;
    body.U32(0);
    body.Table({});
    body.Table({[&](Body& b) { b.Str("shared").U8(1); }});
    body.Table({});
    body.Str("");
    body.Table({});
    body.Table({});
    body.Table({[&](Body& b) { b.Str("onInit").U8(0); }});
    WriteModelFile("Copied", 4, body);

    AIModel* model = Load("Copied");
    ASSERT_NE(model, nullptr);
    ASSERT_NE(model->GetFunctions().Find(String("shared")), nullptr);
    // This platform cannot copy files, so the copies, and with them the scripts, are missing;
    // the old names are never loaded as they stand.
    EXPECT_EQ(model->GetFunctions().Find(String("shared"))->code.Get(), nullptr);
    EXPECT_EQ(model->GetHandlers().Find(String("onInit"))->code.Get(), nullptr);
    // A warning with an old name would mean that the script was looked up under it instead of
    // through a copy.
    EXPECT_FALSE(Warned("Copied_BaseFunction_shared"));
    EXPECT_FALSE(Warned("Copied_MetaHandler_onInit"));
    model->Release();
}

TEST_F(AIModelTest, VersionedFieldsOfCurrentLayouts)
{
    // One variable of the given type with the bytes of its value, then the extra fields from 7.
    auto file = [](u8 version, u32 type, const std::function<void(Body&)>& value) {
        // Writes one body for the version asked. The second variable, "next", follows the one
        // under test: it reads 8.0 only if the reader starts it at the right byte, whatever it
        // made of the first value.
        Body body;
        body.U32(5);
        body.Table({[=](Body& b) {
                        b.Str("v").U32(type).Str("");
                        value(b);
                        if (version >= 7)
                            b.U8(1).U8(2).Str("tail");
                    },
                    [](Body& b) { b.Str("next").U32(1).Str("").F32(8.0f).U8(0).U8(0).Str(""); }});
        // The text after the name is a field the loader does not know. The section's size lets it
        // pass over the text and still read the states that follow.
        body.Table({[](Body& b) { b.Str("f").Str("field of a newer format"); }});
        body.Table({[=](Body& b) {
            b.Str("S");
            // Below version 9 a state has no skip byte, so the expected skip bits are 0.
            if (version >= 9)
                b.U8(0x05);
        }});
        body.Str("Missing");
        body.Table({[](Body& b) { b.Str("onHit").U8(0x02); }});
        return body;
    };
    // One table element: a count of 1, then a section of five bytes, the type byte and the float
    // 6.0.
    auto element = [](Body& b) { b.U32(1).Section([](Body& e) { e.U8(1).F32(6.0f); }); };
    struct Case {
        u8 version;
        u32 type;
        std::function<void(Body&)> value;
        u32 elements;
        u8 skipBits;
    };
    // Rows on either side of a layout change. A table has no bytes for its value in 5 and brings
    // its elements in 6; an XML value has none in 7 and brings its text in 8. The last row covers
    // the skip byte of version 9, here 0x05.
    const Case cases[] = {
        {5, AIVariable::kTypeTable, [](Body&) {}, 0, 0},
        {6, AIVariable::kTypeTable, element, 1, 0},
        {7, AIVariable::kTypeXML, [](Body&) {}, 0, 0},
        {8, AIVariable::kTypeXML, [](Body& b) { b.Str("<x/>"); }, 0, 0},
        {9, AIVariable::kTypeHashtable, [](Body& b) { b.U32(0); }, 0, 0x05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.version));
        const std::string name = "V" + std::to_string(c.version);
        WriteModelFile(name, c.version, file(c.version, c.type, c.value));
        AIModel* model = Load(name);
        ASSERT_NE(model, nullptr);
        const AIVariable& value = model->GetVariableTemplates().Find(String("v"))->value;
        EXPECT_EQ(value.GetType(), c.type);
        if (c.type == AIVariable::kTypeTable) {
            EXPECT_EQ(value.GetTableValue()->GetCount(), c.elements);
        }
        // Of the two XML rows only the one for version 8 holds text, so only there must the
        // document be filled.
        if (c.version == 8) {
            EXPECT_FALSE(value.GetXMLValue()->IsEmpty());
        }
        EXPECT_EQ(model->GetVariableTemplates().Find(String("next"))->value.GetNumberValue(), 8.0f)
            << "the following entry is read from its own section";
        EXPECT_EQ(Keys(model->GetFunctions()), std::vector<std::string>{"f"});
        EXPECT_EQ(model->GetStates().Find(String("S"))->skipBits, c.skipBits);
        EXPECT_TRUE(model->GetInitialState().IsEmpty()) << "an initial state naming no state is emptied";
        EXPECT_EQ(model->GetHandlers().Find(String("onHit"))->flags, 0x02);
        model->Release();
    }
}

// A model whose entries have no scripts logs the first miss as any resource does, then one
// line for the rest with their count and first names, however many entries it has.
TEST_F(AIModelTest, MissingScriptsAreLoggedOnceAModelWithTheirCount)
{
    // Twenty states with three scripts each make 60 misses: one in the factory's usual line and 59
    // in the summary. Numbering from 100 to 119 lets the search for "S1" match every one of them.
    WriteStatesModel(20, 100);
    AIModel* model = Load("M");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetStates().GetCount(), 20u);
    model->Release();
    std::vector<std::string> missing;
    for (const std::string& line : Warnings())
        if (line.find("M_State_S1") != std::string::npos)
            missing.push_back(line);
    ASSERT_EQ(missing.size(), 2u) << ::testing::PrintToString(Warnings());
    EXPECT_EQ(missing[0], "Could not load resource 'M_State_S100_onEnter'");
    // The summary names eight scripts, then three dots. It starts at onLoop because the first line
    // has already named S100's onEnter.
    EXPECT_EQ(missing[1], "AI model 'M' could not load 59 more of its scripts: 'M_State_S100_onLoop', "
                          "'M_State_S100_onLeave', 'M_State_S101_onEnter', 'M_State_S101_onLoop', "
                          "'M_State_S101_onLeave', 'M_State_S102_onEnter', 'M_State_S102_onLoop', "
                          "'M_State_S102_onLeave', ...");
}

// Each missing script costs a search of every pack and of the disk: past the limit of names that
// cannot be had, a model's other scripts are not looked up, and one more line counts them.
TEST_F(AIModelTest, ScriptsPastTheMissingLimitAreNotLookedUp)
{
    // 400 states ask for 1200 scripts. The first 1024 misses are looked up, one logged alone and
    // 1023 in the summary, and the remaining 1200 - 1024 = 176 are only counted.
    WriteStatesModel(400, 1000);
    AIModel* model = Load("M");
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->GetStates().GetCount(), 400u) << "the states load without their scripts";
    model->Release();
    std::vector<std::string> lines;
    for (const std::string& line : Warnings())
        if (line.find("AI model 'M'") != std::string::npos)
            lines.push_back(line);
    // The line for the first miss does not contain "AI model 'M'", so the filter leaves the
    // summary and the count of scripts not looked up.
    ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(Warnings());
    EXPECT_EQ(lines[0].rfind("AI model 'M' could not load 1023 more of its scripts: ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], "AI model 'M': 176 scripts not looked up past 1024 that could not be had");
}

TEST_F(AIModelTest, DuplicateAndUnusableNamesAreRefused)
{
    Body body;
    body.U32(0);
    // Each value is different, so a check on the number shows which of two equal names was kept.
    // The refused names stand between good ones to show that one bad entry does not end the table.
    body.Table({[](Body& b) { b.Str("n").U32(1).Str("").F32(1.0f).U8(0).U8(0).Str(""); },
                [](Body& b) { b.Str("n").U32(1).Str("").F32(2.0f).U8(0).U8(0).Str(""); },
                [](Body& b) { b.Str("x=1 os.exit()").U32(1).Str("").F32(3.0f).U8(0).U8(0).Str(""); },
                [](Body& b) { b.Str("end").U32(0).Str("").U8(0).U8(0).Str(""); },
                [](Body& b) { b.Str("after").U32(1).Str("").F32(4.0f).U8(0).U8(0).Str(""); },
                // Names before the last in name order, and a repeat after them: still the first kept.
                [](Body& b) { b.Str("m").U32(1).Str("").F32(5.0f).U8(0).U8(0).Str(""); },
                [](Body& b) { b.Str("after").U32(1).Str("").F32(6.0f).U8(0).U8(0).Str(""); }});
    body.Table({[](Body& b) { b.Str("go"); }, [](Body& b) { b.Str("go"); }, [](Body& b) { b.Str("../../x"); },
                [](Body& b) { b.Str("fa"); }});
    // Both state names fail, one for its quotes and one for its 100 letters, so the table ends up
    // empty while the tables after it still load.
    body.Table({[](Body& b) { b.Str("A\"..error()..\"").U8(0); }, [](Body& b) { b.Str(std::string(100, 's')).U8(0); }});
    body.Str("");
    body.Table({[](Body& b) { b.Str("onHit").U8(2); }, [](Body& b) { b.Str("onA").U8(1); },
                [](Body& b) { b.Str("onHit").U8(4); }});
    WriteModelFile("Dup", 10, body);
    AIModel* model = Load("Dup");
    ASSERT_NE(model, nullptr);
    // Table order, not file order: "m" was written after "after" but sorts before it.
    EXPECT_EQ(Keys(model->GetVariableTemplates()), (std::vector<std::string>{"m", "n", "after"}));
    EXPECT_EQ(model->GetVariableTemplates().Find(String("n"))->value.GetNumberValue(), 1.0f);
    EXPECT_EQ(model->GetVariableTemplates().Find(String("after"))->value.GetNumberValue(), 4.0f);
    EXPECT_EQ(model->GetVariableTemplates().Find(String("m"))->value.GetNumberValue(), 5.0f);
    EXPECT_EQ(Keys(model->GetFunctions()), (std::vector<std::string>{"fa", "go"}));
    EXPECT_EQ(model->GetStates().GetCount(), 0u) << "a state name must fit the glue lines";
    EXPECT_EQ(Keys(model->GetHandlers()), (std::vector<std::string>{"onA", "onHit"}));
    // The first "onHit" carried 2 and the second 4; 2 shows that the repeat did not overwrite the
    // flags.
    EXPECT_EQ(model->GetHandlers().Find(String("onHit"))->flags, 2);
    EXPECT_EQ(model->GetHandlers().Find(String("onA"))->flags, 1);
    EXPECT_TRUE(Warned("refuses the name 'x=1 os.exit()'"));
    model->Release();

    // The body is one that loads under a good name, so the name alone causes the refusal. A single
    // folder is allowed, as "Enemies/Boss" shows below, but two are not, and each part must be an
    // identifier.
    for (const char* badModel : {"Bad-Name", "A/B/Boss", "end", "Enemies/9Lives"}) {
        WriteModelFile(badModel, 10, body);
        EXPECT_EQ(Load(badModel), nullptr) << badModel;
    }
    WriteModelFile("Enemies/Boss", 10, body);
    AIModel* namespaced = Load("Enemies/Boss");
    ASSERT_NE(namespaced, nullptr);
    namespaced->Release();
}

// A model holds its record and each entry of the game budget from its load until it goes, the
// same again after a reload; past the budget it does not load, with the budget's line alone, and
// holds nothing.
TEST_F(AIModelTest, AModelHoldsItsRecordAndEntriesOfTheGameBudget)
{
    GameBudget::Reset();
    Body body;
    body.U32(0);
    body.Table({[](Body& b) { b.Str("n").U32(1).Str("").F32(1.0f).U8(0).U8(0).Str(""); },
                [](Body& b) { b.Str("t").U32(1).Str("").F32(2.0f).U8(0).U8(0).Str(""); }});
    body.Table({[](Body& b) { b.Str("go"); }});
    body.Table({[](Body& b) { b.Str("Idle").U8(0); }});
    body.Str("Idle");
    body.Table({[](Body& b) { b.Str("onInit").U8(0); }, [](Body& b) { b.Str("onHit").U8(2); }});
    WriteModelFile("Held", 10, body);
    WriteModelFile("Refused", 10, body);

    // Measured before the load, so the later comparisons do not depend on what the process already
    // holds.
    const u64 before = GameBudget::GetUsed();
    AIModel* model = Load("Held");
    ASSERT_NE(model, nullptr);
    const u64 held = model->GetBudgetBytes();
    // The record, then five entries of at least their name's record each.
    EXPECT_GE(held, AIModel::GetRecordBytes(4) + 5 * sizeof(String));
    EXPECT_GE(GameBudget::GetUsed() - before, held) << "the variables' values count beside it";
    const u64 loaded = GameBudget::GetUsed();
    // The same file gives the same entries, so neither the model's share nor the total may move; a
    // difference would mean that a reload keeps or loses bytes.
    ASSERT_TRUE(model->Reload());
    EXPECT_EQ(model->GetBudgetBytes(), held);
    EXPECT_EQ(GameBudget::GetUsed(), loaded) << "a reload takes again what it gave back";

    // Room for the record but not for the entries: the load fails part-way and gives all back.
    Warnings().clear();
    // 7 is the length of "Refused". Eight bytes beyond the record are too few for an entry, so the
    // load gets past the record and fails among the tables.
    GameBudget::SetLimit(loaded + AIModel::GetRecordBytes(7) + 8);
    EXPECT_EQ(Load("Refused"), nullptr);
    // Back to the total from before the attempt: a load that fails part-way must return the record
    // and any entry already taken.
    EXPECT_EQ(GameBudget::GetUsed(), loaded);
    EXPECT_TRUE(Warned("AI model of ")) << "the budget's line";
    EXPECT_FALSE(Warned("Could not load resource")) << "no line of the factory's beside it";
    // A model of a longer name, the same entries, once there is room.
    GameBudget::SetLimit(loaded + 2 * held);
    WriteModelFile("Roomier", 10, body);
    AIModel* roomier = Load("Roomier");
    ASSERT_NE(roomier, nullptr);
    // "Roomier" has seven letters and "Held" four, and the entries are equal, so the two shares
    // differ only by the record's size for the longer name.
    EXPECT_EQ(roomier->GetBudgetBytes(), held + AIModel::GetRecordBytes(7) - AIModel::GetRecordBytes(4));
    roomier->Release();
    model->Release();
    // Lifts the limit, which would otherwise still hold in the tests that run after this one.
    GameBudget::Reset();
}

TEST_F(AIModelTest, DamagedFilesFailCleanly)
{
    // One entry of every kind, so that the cuts below fall inside each sort of table.
    ASSERT_TRUE(AIModelBuilder("Cut")
                    .Variable("n", [] { AIVariable v; v.SetNumberValue(1.0f); return v; }())
                    .Variable("t", [] {
                        AIVariable e[2];
                        e[0].SetStringValue(String("x"));
                        AIVariable v;
                        v.SetTableValue(e, 2);
                        return v;
                    }())
                    .Function("f", "")
                    .State("S", "", "", "")
                    .InitialState("S")
                    .Handler("onInit", "")
                    .Write(folder));
    const std::string whole = ReadText(ModelPath("Cut"));
    ASSERT_GT(whole.size(), 40u);
    // Tries every shorter length, from an empty file to one byte short of whole, so each field is
    // cut at each of its bytes.
    for (size_t length = 0; length < whole.size(); ++length) {
        ASSERT_TRUE(ResourceWriter::WriteFile(ModelPath("Cut"), whole.substr(0, length)));
        AIModel* model = Load("Cut");
        if (model != nullptr)
            model->Release();
        // From 8 bytes on the header is whole and a model is returned, however little of the
        // tables could be read. The pointer is only compared with null here, as the reference has
        // already been released.
        EXPECT_EQ(model != nullptr, length >= 8) << "only a file without a whole header fails; length " << length;
    }

    // Lying counts and section sizes.
    const std::vector<Body> lies = {
        Body().U32(0).U32(0x7FFFFFFFu),
        Body().U32(0).U32(1).U32(0xFFFFFFF0u).Str("n").U32(1),
        Body().U32(0).U32(1).Section([](Body& b) { b.Str("t").U32(4).Str("").U32(0xFFFFFFFFu); }),
        Body().U32(0).U32(0).U32(0).U32(0xFFFFFFFFu).Str("S"),
    };
    for (size_t i = 0; i < lies.size(); ++i) {
        SCOPED_TRACE(i);
        WriteModelFile("Lie", 10, lies[i]);
        AIModel* model = Load("Lie");
        ASSERT_NE(model, nullptr);
        // No body holds more than one variable, so a higher count would mean entries made up from
        // the false numbers.
        EXPECT_LE(model->GetVariableTemplates().GetCount(), 1u);
        model->Release();
    }
    EXPECT_TRUE(Warned("passes the end"));

    ASSERT_TRUE(ResourceWriter::WriteFile(ModelPath("Tag"), ResourceWriter::File("ABC", 10, "")));
    EXPECT_EQ(Load("Tag"), nullptr);
    EXPECT_EQ(Load("Absent"), nullptr);
}

// A model file holds its tables and at most 64 KiB more: on the disk it is judged once read; a
// compressed pack entry from its declared size and first bytes, before the rest is inflated (the
// large entry's stream is damaged at its very end, which a whole inflate would report).
TEST_F(AIModelTest, BytesPastTheTablesAreRefused)
{
    ASSERT_TRUE(AIModelBuilder("Tables").Variable("n", [] { AIVariable v; v.SetNumberValue(1.0f); return v; }())
                    .Function("f", "")
                    .State("S", "", "", "")
                    .InitialState("S")
                    .Handler("onInit", "")
                    .Write(folder));
    const std::string model = ReadText(ModelPath("Tables"));
    // 64 << 10 is 65536, the number of bytes allowed after the tables; the cases sit exactly on it
    // and one byte past it.
    const u32 slack = 64u << 10;
    // The model's bytes followed by zeros, ready to be compressed. Adding none to the tables
    // themselves keeps the model readable up to the same point.
    auto padded = [&model](size_t zeros) {
        std::vector<std::uint8_t> bytes(model.begin(), model.end());
        bytes.resize(bytes.size() + zeros, 0);
        return bytes;
    };
    using Corvane::Tools::PackWriter;
    PackWriter writer{PackWriter::Options()};
    // The declared size is that of the inflated entry, tables plus 65536, and so still within the
    // limit.
    writer.AddCompressed("Resources/AIModels/PackedEdge.aim", PackWriter::CompressZlib(padded(slack), 9),
                         static_cast<u32>(model.size()) + slack);
    std::vector<std::uint8_t> damaged = PackWriter::CompressZlib(padded(16u << 20), 9);
    // A zlib stream ends with its checksum, so flipping the last byte harms only that. An inflate
    // to the end would report it, while reading the first bytes does not.
    damaged.back() ^= 0xFF;
    writer.AddCompressed("Resources/AIModels/PackedPast.aim", damaged, static_cast<u32>(model.size()) + (16u << 20));
    const std::string packPath = folder + "/Models.zpq";
    ASSERT_TRUE(writer.Write(packPath));
    PakFile* pak = CORVANE_NEW(PakFile, MemoryCategory::None);
    ASSERT_TRUE(pak->Open(String(packPath.c_str()), 0, nullptr, String("gam"), nullptr));
    kernel->GetFileManager()->AddPakFile(pak); // the file manager owns it from here
    // Done before any load, so that the two Packed cases can be found in the pack.
    pak->SetMounted(true);

    // The names steer the loop: "Disk" cases are written to the data folder with their trailing
    // zeros, the others come from the pack, and "Past" marks those for which the refusal line is
    // expected.
    const struct {
        const char* name;
        size_t trailing; // zeros after the tables, on the disk
        bool loads;
    } cases[] = {
        {"DiskEdge", slack, true},
        {"DiskPast", slack + 1, false},
        {"PackedEdge", 0, true},
        {"PackedPast", 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Warnings().clear();
        if (std::string(c.name).rfind("Disk", 0) == 0) {
            ASSERT_TRUE(ResourceWriter::WriteFile(ModelPath(c.name), model + std::string(c.trailing, '\0')));
        }
        AIModel* loaded = Load(c.name);
        EXPECT_EQ(loaded != nullptr, c.loads);
        if (loaded != nullptr)
            loaded->Release();
        const bool refused = std::string(c.name).find("Past") != std::string::npos;
        EXPECT_EQ(Warned("refused: its file holds"), refused);
        // For PackedPast this shows that the refusal came before the damaged end of the stream was
        // inflated.
        EXPECT_FALSE(Warned("decompression"));
    }
}

// Models with code ---------------------------------------------------------------------------

const char* const kHeroHandlerFail = "function Hero.onFail ( )\n  local missing = nil\n  missing ( )\nend\n";

// The common model of the tests below, which rely on its details: "jump" names hud.setText and
// kTextAlignLeft for the dependency scan, onFail raises an error, onNothing has no code, and Walk
// has an onLoop script that its skip bit turns off.
void WriteHero(const std::string& folder)
{
    AIVariable speed;
    speed.SetNumberValue(1.5f);
    std::string error;
    ASSERT_TRUE(AIModelBuilder("Hero")
                    .Variable("nSpeed", speed)
                    .Function("jump", "function Hero.jump ( )\n  hud.setText ( kTextAlignLeft )\nend\n")
                    .Handler("onInit", "function Hero.onInit ( )\nend\n")
                    .Handler("onFail", kHeroHandlerFail)
                    .Handler("onNothing", "")
                    .State("Walk", "function Hero.Walk_onEnter ( )\nend\n", "function Hero.Walk_onLoop ( )\nend\n",
                           "function Hero.Walk_onLeave ( )\nend\n", AIState::kSkipOnLoop)
                    .InitialState("Walk")
                    .Write(folder, &error))
        << error;
}

// Runs a chunk that defines a member of the global table Hero, then calls that member; the
// error message the call raises.
std::string RunAndCall(const Buffer& chunk, const char* member)
{
    lua50_State* L = lua50_open();
    // The chunk assigns into Hero, as in "function Hero.onFail", which needs the table to exist
    // already. No library is opened, so the code can use only the bare language.
    lua50_pushstring(L, "Hero");
    lua50_newtable(L);
    lua50_settable(L, LUA50_GLOBALSINDEX);
    std::string message;
    // The name "ignored" does not appear in messages: a precompiled chunk carries its own source
    // name. The second call runs the chunk, which only defines the member; the member itself is
    // called further down.
    if (lua50L_loadbuffer(L, reinterpret_cast<const char*>(chunk.GetData()), chunk.GetLength(), "ignored") != 0 ||
        lua50_pcall(L, 0, 0, 0) != 0) {
        message = std::string("load: ") + lua50_tostring(L, -1);
    } else {
        lua50_pushstring(L, "Hero");
        lua50_gettable(L, LUA50_GLOBALSINDEX);
        lua50_pushstring(L, member);
        // Leaves the member on top of the stack with the Hero table under it, which is where the
        // call expects its function.
        lua50_gettable(L, -2);
        if (lua50_pcall(L, 0, 0, 0) != 0)
            message = lua50_tostring(L, -1);
    }
    // The message was copied into a std::string before this; Lua's own text dies with the state.
    lua50_close(L);
    return message;
}

TEST_F(AIModelTest, BuilderWritesAModelThatLoadsWithItsChunks)
{
    WriteHero(folder);
    AIModel* model = Load("Hero");
    ASSERT_NE(model, nullptr);
    EXPECT_STREQ(model->GetInitialState().GetBuffer(), "Walk");
    EXPECT_EQ(model->GetVariableTemplates().Find(String("nSpeed"))->value.GetNumberValue(), 1.5f);
    EXPECT_EQ(model->GetHandlers().Find(String("onInit"))->flags, 0);
    EXPECT_EQ(model->GetHandlers().Find(String("onFail"))->flags, AIHandler::kFlagCustom);
    // An empty code text makes the builder add the no-code flag beside the custom one.
    EXPECT_EQ(model->GetHandlers().Find(String("onNothing"))->flags, AIHandler::kFlagCustom | AIHandler::kFlagNoCode);
    const AIState* walk = model->GetStates().Find(String("Walk"));
    ASSERT_NE(walk->onLoop.Get(), nullptr);
    EXPECT_GT(walk->onLoop.Get()->GetCompiled().GetLength(), 0u);

    Array<Script*> scripts;
    ASSERT_TRUE(model->CollectScripts(scripts));
    std::vector<std::string> names;
    for (Script* script : scripts)
        names.emplace_back(script->GetName().GetBuffer());
    // States come first, then functions, then handlers, in table order. Walk's onLoop is left out
    // because of its skip bit, and onNothing because it has no script.
    EXPECT_EQ(names, (std::vector<std::string>{"Hero_State_Walk_onEnter", "Hero_State_Walk_onLeave",
                                               "Hero_Function_jump", "Hero_Handler_onFail", "Hero_Handler_onInit"}));

    Array<ResourceRef> references;
    EXPECT_TRUE(model->SearchReferencedResources(ResourceType::Script, references, false));
    // Six is the five scripts above plus Walk's skipped onLoop.
    EXPECT_EQ(references.GetCount(), 6u) << "skipped state parts are listed too";
    EXPECT_FALSE(model->SearchReferencedResources(ResourceType::AIModel, references, false));
    // A search for a type the model does not refer to answers false and leaves the array as it
    // was.
    EXPECT_EQ(references.GetCount(), 6u);

    // The chunk names turn run-time errors into the model's own names.
    const Buffer& failing = model->GetHandlers().Find(String("onFail"))->code.Get()->GetCompiled();
    EXPECT_EQ(RunAndCall(failing, "onFail").rfind("[Handler] Hero.onFail (line 3): ", 0), 0u)
        << RunAndCall(failing, "onFail");

    model->ReleaseCompiledCode();
    EXPECT_EQ(model->GetStateBits() & AIModel::kStateCompiledCodeReleased, AIModel::kStateCompiledCodeReleased);
    EXPECT_EQ(walk->onEnter.Get()->GetCompiled().GetLength(), 0u);
    EXPECT_EQ(walk->onLoop.Get()->GetCompiled().GetLength(), 0u) << "skip bits do not matter to the release";
    // Releasing twice is allowed; the second call finds nothing left to free.
    model->ReleaseCompiledCode();
    model->Release();
}

// Registration releases the compiled bytes; a registration after a runtime reset reads them
// again, so the new Lua state gets the model's code.
TEST_F(AIModelTest, RegistrationAfterARuntimeResetBringsTheCodeBack)
{
    WriteHero(folder);
    AIScriptAPI api;
    Game* game = CORVANE_NEW(Game, MemoryCategory::None);
    kernel->SetCurrentGame(game);
    // The kernel holds the game from the line above, so the test can drop its own reference and
    // still use the pointer until SetCurrentGame(nullptr) at the end.
    game->Release();
    AIRuntime* runtime = game->GetAIRuntime();
    runtime->SetScriptAPI(&api);
    AIModel* model = Load("Hero");
    ASSERT_NE(model, nullptr);
    // The test has not registered the model: with a current game, loading it does so, which also
    // frees the compiled bytes as the next check shows.
    ASSERT_TRUE(runtime->IsAIModelRegistered(model));
    EXPECT_NE(model->GetStateBits() & AIModel::kStateCompiledCodeReleased, 0u);

    // Reads the type of one field of a global table. A global that is no table yields nil without
    // being indexed, which would raise an error outside any protected call. Both paths leave the
    // Lua stack as they found it.
    auto fieldType = [runtime](const char* table, const char* field) {
        lua50_State* L = runtime->GetLuaState();
        lua50_getglobal(L, table);
        int type = LUA50_TNIL;
        if (lua50_type(L, -1) == LUA50_TTABLE) {
            lua50_pushstring(L, field);
            lua50_gettable(L, -2);
            type = lua50_type(L, -1);
            lua50_pop(L, 1);
        }
        lua50_pop(L, 1);
        return type;
    };
    // The first round sees the code registered by the load, the second the code registered after
    // the reset. Reinitialize empties the Lua state, so the functions of round two can only come
    // from bytes read again.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(fieldType("Hero", "jump"), LUA50_TFUNCTION) << round;
        EXPECT_EQ(fieldType("Hero", "onInit"), LUA50_TFUNCTION) << round;
        ASSERT_TRUE(runtime->Reinitialize());
        EXPECT_FALSE(runtime->IsAIModelRegistered(model));
        ASSERT_TRUE(runtime->RegisterAIModel(model));
    }
    // The loop ends with a registration, so the bytes that were read again have been released
    // again.
    EXPECT_NE(model->GetStateBits() & AIModel::kStateCompiledCodeReleased, 0u);
    model->Release();
    kernel->SetCurrentGame(nullptr);
}

// The platform layer copies no file, so a copy stops at its first step.
TEST_F(AIModelTest, CopyToStopsWhenTheModelFileCannotBeCopied)
{
    WriteHero(folder);
    AIModel* model = Load("Hero");
    ASSERT_NE(model, nullptr);
    // The first name is no identifier and the second is a good one, yet both copies answer false.
    EXPECT_FALSE(model->CopyTo(String("Bad-Copy")));
    EXPECT_FALSE(model->CopyTo(String("Hero2")));
    // The failed copy must leave nothing under the new name, neither a script nor a model file.
    EXPECT_FALSE(std::filesystem::exists(ResourceWriter::ResourcePath(folder, "Scripts/", "Hero2_Handler_onInit", "lub")));
    EXPECT_FALSE(std::filesystem::exists(ModelPath("Hero2")));
    model->Release();
}

TEST_F(AIModelTest, ChunkCompilerNamesChunksAfterTheirFile)
{
    // The file name decides the chunk name: Hero_Function_fail is reported as "[Function]
    // Hero.fail".
    const std::string source = folder + "Hero_Function_fail.lua";
    const std::string output = folder + "out.lub";
    ASSERT_TRUE(ResourceWriter::WriteFile(source, "function Hero.fail ( ) local f = nil f ( ) end\n"));
    // The single quotes keep paths with spaces in one piece when the shell splits the command.
    const std::string command = std::string("'") + CORVANE_K7ZLUAC + "' -o '" + output + "' '" + source + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    const std::string chunk = ReadText(output);
    Buffer buffer;
    buffer.AddData(u32(chunk.size()), chunk.data());
    EXPECT_EQ(RunAndCall(buffer, "fail").rfind("[Function] Hero.fail (line 1): ", 0), 0u) << RunAndCall(buffer, "fail");

    ASSERT_TRUE(ResourceWriter::WriteFile(source, "function (\n"));
    // The tool's error text goes to /dev/null, since this failure is expected and would only
    // clutter the test's output.
    EXPECT_NE(std::system((command + " 2>/dev/null").c_str()), 0) << "a compile error fails the tool";
}

// Package rows for the dependency scan.
const ScriptAPIFunction kHudFunctions[] = {
    {"setText", nullptr, "", "", "", false, nullptr},
    {"getText", nullptr, "", "", "", false, nullptr},
};
// The same name as the first public row, so the test can tell by address which of the two rows the
// scan picked.
const ScriptAPIFunction kHudDeprecated[] = {{"setText", nullptr, "", "", "Deprecated", true, nullptr}};
const ScriptAPIConstant kHudConstants[] = {{"kTextAlignLeft", 1, 1.0f, nullptr, false},
                                           {"kTextAlignRight", 1, 2.0f, nullptr, false}};

// Counts and arrays must agree: the scan asks for rows up to the count, and the accessors do no
// range check.
class HudPackage : public ScriptAPIPackage {
public:
    const char* GetScriptName() const override { return "hud"; }
    u32 GetPublicFunctionCount() const override { return 2; }
    const ScriptAPIFunction* GetPublicFunctionAt(u32 i) const override { return &kHudFunctions[i]; }
    u32 GetPublicConstantCount() const override { return 2; }
    const ScriptAPIConstant* GetPublicConstantAt(u32 i) const override { return &kHudConstants[i]; }
    u32 GetDeprecatedFunctionCount() const override { return 1; }
    const ScriptAPIFunction* GetDeprecatedFunctionAt(u32 i) const override { return &kHudDeprecated[i]; }
};

// Named in a chunk, but none of its rows is; and a name too short to be a dependency.
class NamedOnlyPackage : public ScriptAPIPackage {
public:
    // Keeps the pointer, not a copy, so the name must outlive the package; the tests pass string
    // literals.
    explicit NamedOnlyPackage(const char* packageName) : scriptName(packageName) {}
    const char* GetScriptName() const override { return scriptName; }
    u32 GetPublicFunctionCount() const override { return 1; }
    // This is getText, which no chunk of Hero contains. The package name "Hero" does occur in
    // them, so only the row's absence keeps it out of the result.
    const ScriptAPIFunction* GetPublicFunctionAt(u32) const override { return &kHudFunctions[1]; }

private:
    const char* scriptName;
};

TEST_F(AIModelTest, DependenciesComeFromTheWordsOfTheChunks)
{
    WriteHero(folder);
    AIModel* model = Load("Hero");
    ASSERT_NE(model, nullptr);
    // The packages are declared before the registry that points to them, so they are destroyed
    // after it.
    HudPackage hud;
    NamedOnlyPackage local("Hero");
    NamedOnlyPackage shortName("ai");
    ScriptAPI registry;
    registry.AddPackage(&shortName);
    registry.AddPackage(&local);
    registry.AddPackage(&hud);

    EXPECT_TRUE(model->BuildAPIDependencies(&registry));
    // Only words found in the chunks are listed: setText and kTextAlignLeft occur in "jump", while
    // getText and kTextAlignRight do not. The key joins the package name and the row's name,
    // though the chunk writes the constant without "hud.".
    EXPECT_EQ(Keys(model->GetAPIFunctionsUsed()), std::vector<std::string>{"hud.setText"});
    EXPECT_EQ(model->GetAPIFunctionsUsed().GetValueAt(0).function, &kHudDeprecated[0])
        << "the deprecated row is met first";
    EXPECT_EQ(model->GetAPIFunctionsUsed().GetValueAt(0).package, &hud);
    EXPECT_EQ(Keys(model->GetAPIConstantsUsed()), std::vector<std::string>{"hud.kTextAlignLeft"});

    // A null registry still answers true and clears the earlier result, so no stale rows stay
    // behind.
    EXPECT_TRUE(model->BuildAPIDependencies(nullptr));
    EXPECT_EQ(model->GetAPIFunctionsUsed().GetCount(), 0u);
    // Fills the tables again, so that their being empty after the release is the release's effect
    // and not left over from the null registry.
    model->BuildAPIDependencies(&registry);
    model->ReleaseCompiledCode();
    EXPECT_TRUE(model->BuildAPIDependencies(&registry));
    EXPECT_EQ(model->GetAPIFunctionsUsed().GetCount(), 0u) << "released chunks yield no words";
    EXPECT_EQ(model->GetAPIConstantsUsed().GetCount(), 0u);
    model->Release();
}

TEST_F(AIModelTest, BuilderRefusesNamesThatAreNotIdentifiers)
{
    std::string error;
    // Each attempt breaks one rule: a variable name with a space, a model name with a hyphen after
    // its folder, and function code that does not compile.
    EXPECT_FALSE(AIModelBuilder("Hero").Variable("bad name", AIVariable()).Write(folder, &error));
    EXPECT_NE(error.find("not a script identifier"), std::string::npos);
    EXPECT_FALSE(AIModelBuilder("Bad/Na-me").Write(folder, &error));
    EXPECT_FALSE(AIModelBuilder("Hero").Function("f", "function (").Write(folder, &error));
    // Two of the refused builds were for "Hero", so the path must still be free: a refusal leaves
    // no model file.
    EXPECT_FALSE(std::filesystem::exists(ModelPath("Hero")));
}

} // namespace
