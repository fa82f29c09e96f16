/*
 * Exercises Script resources: loading compiled chunks from a folder or a pack, saving source text,
 * and reading or changing names inside it. The fixture restarts the Kernel singleton over a fresh
 * data folder for each test. Scripts come either from Get, which loads by name through the
 * resource factory, or from Make, which builds an unnamed one around a source text. In both cases
 * the test must call Release on what it receives, before TearDown shuts the kernel down.
 */
#include "../SceneSupport/TestFiles.h"
#include "AIModelBuilder.h"
#include "PackWriter.h"
#include "ResourceWriter.h"

#include "EngineCore/HighLevel/Scripting/Script.h"
#include "EngineCore/Kernel/FileManager.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

using namespace Corvane::EngineCore;
using Corvane::Tools::AIModelBuilder;
using Corvane::Tools::ResourceWriter;

namespace {

using TestFiles::ReadText;

class ScriptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The kernel is one shared instance that an earlier test may have left running, so it is
        // shut down before Init.
        kernel = Kernel::GetInstance();
        kernel->Shutdown();
        ASSERT_TRUE(kernel->Init(1));
        folder = TestFiles::FreshFolder("script");
        kernel->SetDataFolder(String(folder.c_str()));
    }
    void TearDown() override
    {
        // The kernel goes down first, so it is no longer running when its data folder is deleted.
        kernel->Shutdown();
        std::filesystem::remove_all(folder);
    }

    std::string ScriptPath(const char* name, const char* extension) const
    {
        return ResourceWriter::ResourcePath(folder, "Scripts/", name, extension);
    }

    // Gives null when the resource does not load; the cast keeps null as it is.
    Script* Get(const char* name)
    {
        Resource* resource = kernel->GetResourceFactory()->GetResource(ResourceType::Script, String(name), String(), true);
        return static_cast<Script*>(resource);
    }

    static Script* Make(const char* source)
    {
        Script* script = static_cast<Script*>(Script::Create());
        script->SetSource(String(source));
        return script;
    }

    Kernel* kernel = nullptr;
    std::string folder;
};

TEST_F(ScriptTest, LoadsTheCompiledFileNeverTheSource)
{
    std::string chunk;
    // The chunk and the source beside it assign different values, and a third script has source
    // alone, so a load from the wrong file would show.
    ASSERT_TRUE(AIModelBuilder::CompileChunk("x = 1", "M_Function_f", chunk));
    ASSERT_TRUE(ResourceWriter::WriteFile(ScriptPath("M_Function_f", "lub"), chunk));
    ASSERT_TRUE(ResourceWriter::WriteFile(ScriptPath("M_Function_f", "lua"), "x = 2"));
    ASSERT_TRUE(ResourceWriter::WriteFile(ScriptPath("SourceOnly", "lua"), "x = 3"));

    Script* script = Get("M_Function_f");
    ASSERT_NE(script, nullptr);
    const Buffer& compiled = script->GetCompiled();
    // Compared by length, because a compiled chunk can contain zero bytes that would end a C
    // string early.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(compiled.GetData()), compiled.GetLength()), chunk);
    EXPECT_TRUE(script->GetSource().IsEmpty());

    // Puts a source in place so that Reload has something to discard; afterwards the script again
    // holds just the chunk.
    script->SetSource(String("x = 4"));
    EXPECT_TRUE(script->Reload());
    EXPECT_TRUE(script->GetSource().IsEmpty());
    EXPECT_EQ(script->GetCompiled().GetLength(), chunk.size());
    script->ReleaseCompiled();
    EXPECT_EQ(script->GetCompiled().GetLength(), 0u);
    script->Release();

    EXPECT_EQ(Get("SourceOnly"), nullptr) << "a source without its chunk does not load";
    EXPECT_EQ(Get("../Outside"), nullptr);
}

// A chunk in a pack is judged against the game budget from its entry's declared size, before
// the entry is inflated: "Big" declares 8 MiB over a stream of a few bytes, which a whole inflate
// would find broken instead; a chunk that fits still loads from the pack.
TEST_F(ScriptTest, AChunkPastTheBudgetIsRefusedFromItsDeclaredSize)
{
    std::string chunk;
    ASSERT_TRUE(AIModelBuilder::CompileChunk("x = 1", "Small", chunk));
    const std::vector<std::uint8_t> bytes(chunk.begin(), chunk.end());
    Corvane::Tools::PackWriter writer{Corvane::Tools::PackWriter::Options()};
    writer.AddFile("Resources/Scripts/Small.lub", bytes);
    // The last argument declares 8388608 bytes, although the stream inflates to the same few bytes
    // as Small.
    writer.AddCompressed("Resources/Scripts/Big.lub", Corvane::Tools::PackWriter::CompressZlib(bytes, 9), 8u << 20);
    const std::string packPath = folder + "Scripts.zpq";
    ASSERT_TRUE(writer.Write(packPath));
    PakFile* pak = CORVANE_NEW(PakFile, MemoryCategory::None);
    ASSERT_TRUE(pak->Open(String(packPath.c_str()), 0, nullptr, String("gam"), nullptr));
    kernel->GetFileManager()->AddPakFile(pak); // the file manager owns it from here
    pak->SetMounted(true);

    GameBudget::Reset();
    // The limit is set relative to what is already in use, leaving 1 MiB free: too little for the
    // declared 8 MiB, enough for the small chunk.
    GameBudget::SetLimit(GameBudget::GetUsed() + (1u << 20));
    // The count may not start at zero, so the check below looks for an increase of exactly one.
    const u64 refusals = GameBudget::GetThreadRefusalCount();
    EXPECT_EQ(Get("Big"), nullptr);
    EXPECT_EQ(GameBudget::GetThreadRefusalCount(), refusals + 1);
    EXPECT_EQ(GameBudget::GetThreadLastRefusedBytes(), 8u << 20);
    Script* small = Get("Small");
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->GetCompiled().GetLength(), chunk.size());
    small->Release();
    // Lifts the limit again, since the budget is shared state that later tests would inherit.
    GameBudget::Reset();
}

TEST_F(ScriptTest, SaveWritesSourceWithCarriageReturnsCompleted)
{
    // The carriage returns after a and c stand alone and gain a line feed, while the pair after b
    // must not be doubled.
    Script* script = Make("a\rb\r\nc\r");
    script->SetName(String("Saved"));
    std::filesystem::create_directories(folder + "Resources/Scripts");
    ASSERT_TRUE(script->Save(String()));
    EXPECT_EQ(ReadText(folder + "Resources/Scripts/Saved.lua"), "a\r\nb\r\nc\r\n");
    // Save completes the text held in memory too, so it matches the file.
    EXPECT_STREQ(script->GetSource().GetBuffer(), "a\r\nb\r\nc\r\n");

    Script* unnamed = Make("x");
    // With neither a name of its own nor one passed in, there is no file to write and Save reports
    // false.
    EXPECT_FALSE(unnamed->Save(String()));
    unnamed->Release();
    script->Release();

    // The source of a script of a model in a folder goes beside the chunk its load reads.
    Script* handler = Make("function Boss.onHit()\nend\n");
    // The part before the slash becomes a folder ahead of Resources/Scripts. The line feeds in
    // this source have no carriage return and are written unchanged.
    handler->SetName(String("Enemies/Boss_Handler_onHit"));
    std::filesystem::create_directories(folder + "Enemies/Resources/Scripts");
    ASSERT_TRUE(handler->Save(String()));
    EXPECT_EQ(ReadText(folder + "Enemies/Resources/Scripts/Boss_Handler_onHit.lua"), "function Boss.onHit()\nend\n");
    handler->Release();
}

TEST_F(ScriptTest, FunctionNameAndOwner)
{
    struct Case {
        const char* source;
        const char* name;
    };
    // The name runs from after the dot to the opening parenthesis, without trailing spaces.
    // Lacking a parenthesis, as in the fourth row, there is no name.
    const Case cases[] = {
        {"function Hero.onInit ( )\nend", "onInit"},
        {"function Hero.onInit()\nend", "onInit"},
        {"-- x\nfunction Hero.State_onEnter(a, b) end", "State_onEnter"},
        {"function Hero.noParenthesis", ""},
        {"local x = 1", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        Script* script = Make(c.source);
        // Starts filled so that a failed search is seen to empty it.
        String name("stale");
        EXPECT_EQ(script->GetFunctionName(name), c.name[0] != '\0') << c.source;
        EXPECT_STREQ(name.GetBuffer(), c.name) << c.source;
        script->Release();
    }

    // Only the owner in the first function changes, from Hero to Villain; the spacing and the
    // second function stay as they were.
    Script* script = Make("function Hero.onInit ( )\nend\nfunction Hero.other ( ) end");
    ASSERT_TRUE(script->SetFunctionOwner(String("Villain")));
    EXPECT_STREQ(script->GetSource().GetBuffer(), "function Villain.onInit ( )\nend\nfunction Hero.other ( ) end");
    script->Release();
    // The last source does have a function, but no owner before a dot, so there is nothing to
    // replace.
    for (const char* source : {"", "local x", "function f()"}) {
        Script* other = Make(source);
        EXPECT_FALSE(other->SetFunctionOwner(String("Villain"))) << source;
        other->Release();
    }
}

TEST_F(ScriptTest, CollectIdentifiersKeepsNulEndedWordsWithinBounds)
{
    Script* script = Make("");
    const std::string letters70(70, 'q');
    // The lengths 7 and 15 are given because the literals contain zero bytes, at which a plain
    // conversion would stop.
    std::string bytes = std::string("hud\0ab\0", 7) + letters70 + std::string("\0my_name\0\x01x\x02yz\0", 15);
    script->GetCompiled().AddData(u32(bytes.size()), bytes.data());

    StringHashTable<u32> words;
    words.Add(String("hud"), 7u);
    // Words shorter than 3 letters, such as ab, stay out, and the run of 70 letters is entered
    // with 64.
    EXPECT_EQ(script->CollectIdentifiers(3, 64, words), 4u);
    u32 index;
    EXPECT_TRUE(words.SearchIndex(String("hud"), index));
    EXPECT_EQ(words.GetValueAt(index), 7u) << "an existing word keeps its value";
    EXPECT_FALSE(words.SearchIndex(String("ab"), index));
    EXPECT_TRUE(words.SearchIndex(String(std::string(64, 'q').c_str()), index));
    EXPECT_TRUE(words.SearchIndex(String("myname"), index)) << "'_' never enters a word";
    EXPECT_TRUE(words.SearchIndex(String("xyz"), index)) << "other bytes neither end nor enter a word";
    script->Release();
}

} // namespace
