#include "ToolProcess.h"

#include "AIModelBuilder.h"

#include "EngineCore/Kernel/Kernel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Corvane::EngineCore::Kernel;
using Corvane::Tools::AIModelBuilder;
using namespace ToolTest;

namespace {

class AIModelBuilderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Kernel::GetInstance()->Shutdown();
        ASSERT_TRUE(Kernel::GetInstance()->Init(1));
        WriteText(data + "Games/Demo.gam", "kept");
    }
    void TearDown() override { Kernel::GetInstance()->Shutdown(); }

    Folder folder;
    const std::string data = folder / "Stage/";
};

// A model is built beside the data folder and moved in only once all of it is written: a
// failure part way leaves neither the chunks written before it nor a staging folder behind.
TEST_F(AIModelBuilderTest, FailedBuildWritesNothing)
{
    std::string error;
    EXPECT_FALSE(AIModelBuilder("Hero")
                     .Handler("onInit", "function Hero.onInit ( ) end")
                     .Handler("onBroken", "function Hero.onBroken ( ")
                     .Write(data, &error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(FilesUnder(folder.Path()), std::vector<std::string>{"Stage/Games/Demo.gam"});
}

TEST_F(AIModelBuilderTest, SuccessfulBuildLandsInTheDataFolderOnly)
{
    std::string error;
    ASSERT_TRUE(AIModelBuilder("Hero")
                    .Handler("onInit", "function Hero.onInit ( ) end")
                    .State("Idle", "function Hero.Idle_onEnter ( ) end", "", "")
                    .Write(data, &error))
        << error;
    const std::vector<std::string> files = FilesUnder(folder.Path());
    EXPECT_EQ(files.size(), 4u) << "the game file, the model, the handler's and the state's chunks";
    for (const std::string& file : files)
        EXPECT_EQ(file.rfind("Stage/", 0), 0u) << file;
}

// Whether a piece's source defines the function the engine calls. A source whose top level the
// bare check cannot run (engine packages, an endless loop) is not refused on a guess.
TEST(AIModelBuilderDefinitionTest, TellsOnlyWhatItCanRun)
{
    using Definition = AIModelBuilder::Definition;
    const struct {
        const char* source;
        Definition answer;
    } cases[] = {
        {"function Hero.onInit ( ) end", Definition::Defined},
        {"Hero.onInit = function ( ) end", Definition::Defined},
        {"function Hero.oninit ( ) end", Definition::Missing},
        {"function Villain.onInit ( ) end", Definition::Missing},
        {"Hero.onInit = 3", Definition::Missing},
        {"", Definition::Missing},
        {"local speed = math.sin ( 30 )\nfunction Hero.onInit ( ) end", Definition::Unknown},
        {"while true do end", Definition::Unknown},
        {"Hero = nil", Definition::Unknown},
    };
    for (const auto& test : cases)
        EXPECT_EQ(AIModelBuilder::DefinesMember(test.source, "Hero", "onInit"), test.answer) << test.source;
}

} // namespace
