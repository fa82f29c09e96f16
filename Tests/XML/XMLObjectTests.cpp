/*
 * Exercises XMLObject as the owner of one document that is filled from text, from a file or buffer
 * parsed on a worker, or from a template resource, and is written back as text. A worker parse
 * takes three steps: start it, wait until it no longer runs, then take the tree; until the take,
 * the object shows its former document. A failed parse empties the object, while an empty or null
 * string leaves the document alone. The template access and the budget limit are static state, so
 * the tests that set them also reset them.
 */
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "XMLTestDump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>

using namespace Corvane::EngineCore;

namespace Corvane::EngineCore {
// Stands in for the kernel's resource in these tests.
class Resource {
public:
    // Matches the type kTestAccess accepts; the template test sets 5 on one resource to have it
    // refused.
    int type = 6;
    String text;
    // Starts at 1 for the test's own hold, so 2 means that an XMLObject holds the resource as
    // well.
    int references = 1;
};
} // namespace Corvane::EngineCore

namespace {

// The first function yields the text, or null for a resource of another type; the other two raise
// and lower the count that the template test reads.
const XMLObject::TemplateAccess kTestAccess = {
    [](Resource* resource) -> const String* { return resource->type == 6 ? &resource->text : nullptr; },
    [](Resource* resource) { ++resource->references; },
    [](Resource* resource) { --resource->references; },
};

std::string WriteFile(const char* name, const std::string& bytes)
{
    // The process id keeps test processes that run at the same time from writing each other's
    // files.
    std::string path = testing::TempDir() + std::to_string(getpid()) + "_" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

TEST(XMLObject, CreatesFromTextAndWritesItBack)
{
    XMLObject object;
    EXPECT_TRUE(object.IsEmpty());
    EXPECT_EQ(object.GetReceiveStatus(), XMLObject::kReceivePending);
    ASSERT_TRUE(object.CreateFromString("<r a=\"1\"><b>x&amp;</b></r>"));
    String text;
    ASSERT_TRUE(object.ToString(text));
    // The output is not the input byte for byte: the writer adds CRLF, a tab and a blank after the
    // attribute, and encodes the decoded & again.
    EXPECT_EQ(text, "<r a=\"1\" >\r\n\t<b>x&amp;</b>\r\n</r>");

    Buffer buffer;
    // Bytes already in the buffer show that WriteToBuffer appends instead of replacing.
    buffer.AddData(2, "<<");
    ASSERT_TRUE(object.WriteToBuffer(buffer));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLength()),
              std::string("<<") + text.GetBuffer());

    // Creating again replaces the document; no text changes nothing.
    ASSERT_TRUE(object.CreateFromString("<s/>"));
    EXPECT_FALSE(object.CreateFromString(""));
    EXPECT_FALSE(object.CreateFromString(nullptr));
    EXPECT_EQ(XMLTest::Dump(object.GetDocument()), "s");
    object.Empty();
    EXPECT_TRUE(object.IsEmpty());
}

TEST(XMLObject, AFailedParseLeavesItEmptyWithTheErrorReadable)
{
    XMLObject object;
    ASSERT_TRUE(object.CreateFromString("<keep/>"));
    // XMLDoc::Parse alone keeps an instruction read before the failure, as the parser tests show;
    // the object counts as empty all the same.
    EXPECT_FALSE(object.CreateFromString("<?pi?><r>"));
    EXPECT_TRUE(object.IsEmpty());
    EXPECT_STREQ(object.GetDocument().GetParseInfo().errorMessage.GetBuffer(), "r is not closed.");
    String text("unchanged");
    EXPECT_FALSE(object.ToString(text));
    EXPECT_EQ(text, "unchanged");
    Buffer buffer;
    EXPECT_FALSE(object.WriteToBuffer(buffer));
    EXPECT_EQ(buffer.GetLength(), 0u);
}

// Waits for the parse worker with a deadline only a fault reaches, then hands the tree over.
bool ParseFile(XMLObject& object, const std::string& path)
{
    object.StartFileParse(path.c_str());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (object.IsFileParseRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(object.IsFileParseRunning());
    return object.TakeFileParse();
}

TEST(XMLObject, ParsesFilesOnTheWorkerAndHandsTheTreeOver)
{
    XMLObject object;
    ASSERT_TRUE(object.CreateFromString("<old/>"));
    // The temporary path lives only until the end of this statement, so a worker that runs longer
    // cannot rely on this pointer.
    object.StartFileParse(WriteFile("xml_object.xml", "\n<r>v</r>\n").c_str());
    // Until the hand-over the document is the one it was.
    EXPECT_EQ(XMLTest::Dump(object.GetDocument()), "old");
    // True from the start until the take, even if the worker has already finished;
    // IsFileParseRunning is what tells whether it still works.
    EXPECT_TRUE(object.HasFileParse());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (object.IsFileParseRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(object.TakeFileParse());
    EXPECT_FALSE(object.HasFileParse());
    EXPECT_EQ(XMLTest::Dump(object.GetDocument()), "r=\"v\"");
    EXPECT_EQ(object.GetDocument().GetCurrent(), object.GetDocument().GetTotal());
    // The root's parent link has to name this object's own document after the hand-over.
    EXPECT_EQ(object.GetDocument().GetRootElement()->GetParent(), &object.GetDocument());
    EXPECT_FALSE(object.TakeFileParse());

    // An empty file fails the take, and the tree r of the previous parse is gone as well.
    EXPECT_FALSE(ParseFile(object, WriteFile("xml_object_empty.xml", "")));
    EXPECT_TRUE(object.IsEmpty());
    EXPECT_FALSE(ParseFile(object, testing::TempDir() + "no_such_file.xml"));
    EXPECT_FALSE(ParseFile(object, WriteFile("xml_object_bad.xml", "<r><a></r>")));
    EXPECT_TRUE(object.IsEmpty());
    EXPECT_TRUE(object.GetDocument().GetParseInfo().HasError());
    EXPECT_STREQ(object.GetDocument().GetParseInfo().errorMessage.GetBuffer(), "a is not closed.");
}

// A document that goes, or starts another parse, while its parse runs leaves the worker to end
// it; nothing of it reaches the document later.
TEST(XMLObject, AParseThatIsNoLongerWantedEnds)
{
    // 200000 elements of 14 characters make about 2.8 million bytes, enough that the parse is
    // likely still running when the object goes.
    std::string text = "<r>";
    for (int i = 0; i < 200000; ++i)
        text += "<e a='1'>x</e>";
    text += "</r>";
    const std::string path = WriteFile("xml_object_large.xml", text);
    {
        XMLObject object;
        object.StartFileParse(path.c_str());
    }
    XMLObject object;
    // The second start, inside ParseFile, supersedes this one; the take must then deliver s and
    // not the large tree.
    object.StartFileParse(path.c_str());
    EXPECT_TRUE(ParseFile(object, WriteFile("xml_object_small.xml", "<s/>")));
    EXPECT_EQ(XMLTest::Dump(object.GetDocument()), "s");
}

// A text waiting for the parse worker is held of the game budget until the parse has read it:
// past the budget no parse starts and nothing stays taken; within it, once the tree is handed
// over, the budget holds the tree alone.
TEST(XMLObject, ATextWaitingForItsParseIsHeldOfTheBudget)
{
    const u64 oldLimit = GameBudget::GetLimit();
    // 15 characters of markup and 1000 blanks. The blanks add no nodes, so text still charged
    // after the hand-over would show against the tree's own bytes.
    const std::string source = "<r><a/><b/></r>" + std::string(1000, ' ');
    const u64 base = GameBudget::GetUsed();
    {
        XMLObject object;
        Buffer text;
        text.AddData(static_cast<u32>(source.size()), source.data());
        // One byte less than the 1015 the text needs on top of what is already used.
        GameBudget::SetLimit(base + source.size() - 1);
        const u64 refusals = GameBudget::GetRefusalCount();
        EXPECT_FALSE(object.StartParse(text));
        EXPECT_GT(GameBudget::GetRefusalCount(), refusals);
        EXPECT_FALSE(object.HasFileParse());
        // The text is taken out of the buffer even when the parse is refused, so the test has to
        // fill it again below.
        EXPECT_EQ(text.GetLength(), 0u);
        EXPECT_EQ(GameBudget::GetUsed(), base);

        // A limit of 0 does not refuse the same text, although the budget is in use.
        GameBudget::SetLimit(0);
        text.AddData(static_cast<u32>(source.size()), source.data());
        EXPECT_TRUE(object.StartParse(text));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (object.IsFileParseRunning() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(object.TakeFileParse());
        EXPECT_EQ(GameBudget::GetUsed() - base, object.GetDocument().GetSubtreeBudgetBytes());
    }
    EXPECT_EQ(GameBudget::GetUsed(), base);
    GameBudget::SetLimit(oldLimit);
}

TEST(XMLObject, CreatesFromTemplatesAndHoldsOneReference)
{
    Resource first;
    first.text = "<t1/>";
    Resource second;
    second.text = "<t2/>";
    Resource other;
    other.type = 5;
    {
        XMLObject object;
        // Without template access set, even a resource of the right type is refused.
        EXPECT_FALSE(object.CreateFromResource(&first));

        XMLObject::SetTemplateAccess(&kTestAccess);
        ASSERT_TRUE(object.CreateFromResource(&first));
        EXPECT_EQ(object.GetTemplate(), &first);
        EXPECT_EQ(first.references, 2);
        // Creating again from the held template leaves the count at 2, not 3.
        ASSERT_TRUE(object.CreateFromResource(&first));
        EXPECT_EQ(first.references, 2);

        // The accessor returns null for type 5. The call fails and the document is emptied, yet
        // the former template stays held.
        EXPECT_FALSE(object.CreateFromResource(&other));
        EXPECT_FALSE(object.CreateFromResource(nullptr));
        EXPECT_EQ(object.GetTemplate(), &first);
        EXPECT_TRUE(object.IsEmpty());

        ASSERT_TRUE(object.CreateFromResource(&second));
        EXPECT_EQ(XMLTest::Dump(object.GetDocument()), "t2");
        EXPECT_EQ(first.references, 1);
        EXPECT_EQ(second.references, 2);

        // A template without text fails the creation but remains the object's template, so its
        // reference is given back only when the object goes.
        second.text.Empty();
        EXPECT_FALSE(object.CreateFromResource(&second));
        EXPECT_EQ(object.GetTemplate(), &second);
    }
    EXPECT_EQ(second.references, 1);
    XMLObject::SetTemplateAccess(nullptr);
}

} // namespace
