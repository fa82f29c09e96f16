// Once a quit request is due, the long copies and writes a script can start stop early and leave
// what they were making unfinished, so that the script ends as the call returns. A request cannot
// be taken back: each test makes it in a child process.
#include "../DataAPI/MathAndStringFrame.h"
#include "../Game/SceneManagerTestsSupport.h"
#include "../SceneSupport/ChildProcess.h"
#include "../SceneSupport/QuitDue.h"

#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/AI/API/LuaScriptFrame.h"
#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/HighLevel/Scene/SceneNavigationManager.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/HighLevel/XML/XMLWriteInfo.h"
#include "Lua50/lua50.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

using namespace Corvane::EngineCore;

namespace {

AIVariable NestedTable(u32 outer, u32 inner)
{
    AIVariable element;
    element.SetType(AIVariable::kTypeTable);
    for (u32 i = 0; i < inner; ++i)
        element.GetTableValue()->AddEmpty(1, true);
    AIVariable table;
    table.SetType(AIVariable::kTypeTable);
    for (u32 i = 0; i < outer; ++i)
        table.GetTableValue()->Add(element);
    return table;
}

TEST(QuitCutsLongWork, CopiesAreCutShortAndReportedSo)
{
    // A flat table, a table of a few large tables (the cut comes inside an element), and a hash
    // table of tables.
    const AIVariable flat = NestedTable(5000, 0);
    const AIVariable nested = NestedTable(3, 5000);
    AIVariable hashed;
    hashed.SetType(AIVariable::kTypeHashtable);
    for (u32 i = 0; i < 3; ++i)
        hashed.GetHashtableValue()->Add(String(std::to_string(i).c_str()), nested);

    // Before the request, every copy is whole.
    AIVariable::Table before;
    ASSERT_TRUE(before.CopyFrom(flat.GetTableValue()->GetItems(), 5000));
    AIVariable::Hashtable hashBefore;
    ASSERT_TRUE(hashBefore.Copy(*hashed.GetHashtableValue()));

    ChildProcess::Run([&] {
        QuitDue::Make();
        struct Case {
            const char* what;
            const AIVariable* source;
        };
        for (const Case& c : {Case{"flat", &flat}, Case{"nested", &nested}}) {
            AIVariable::Table copy;
            EXPECT_FALSE(copy.CopyFrom(c.source->GetTableValue()->GetItems(), c.source->GetTableValue()->GetCount()))
                << c.what;
            AIVariable stored;
            const AIVariable::Table& items = *c.source->GetTableValue();
            EXPECT_FALSE(stored.SetTableValue(items.GetItems(), items.GetCount())) << c.what;
        }
        AIVariable::Hashtable hashCopy;
        EXPECT_FALSE(hashCopy.Copy(*hashed.GetHashtableValue()));
        EXPECT_LT(hashCopy.GetCount(), 3u);
        ScriptInterrupt::Leave();
    });
}

TEST(QuitCutsLongWork, TheWritersGiveUpOnlyWhenAskedTo)
{
    XMLDoc document;
    XMLNode* root = document.AppendChild("r", nullptr);
    for (u32 i = 0; i < 2000; ++i)
        root->AppendChild("a", "v");
    XMLWriteInfo info = XMLWriteInfo::GetDefault();
    info.shouldStop = &ScriptInterrupt::Due;
    // Before the request the text is whole.
    EXPECT_GT(document.ToString(info).GetLength(), 2000u * 8);
    EXPECT_GT(document.ToJSON(info).GetLength(), 2000u * 4);

    ChildProcess::Run([&] {
        QuitDue::Make();
        EXPECT_EQ(document.ToString(info).GetLength(), 0u);
        EXPECT_EQ(document.ToJSON(info).GetLength(), 0u);
        // A writer that does not ask (the engine's own saves) writes the whole text.
        EXPECT_GT(document.ToString(XMLWriteInfo::GetDefault()).GetLength(), 2000u * 8);
        ScriptInterrupt::Leave();
    });
}

// The digests and the codings of long texts give up and answer "".
TEST(QuitCutsLongWork, DigestsOfLongTextsGiveUp)
{
    using Str = AIScriptAPI_String;
    using MathAndStringFrame::S;
    // Three pieces between two asks, so that a digest that never asks runs to its end.
    const std::string text(3 * Str::kBytesPerQuitCheck + 5, 'a');
    struct Case {
        const char* name;
        ScriptAPIFunction::Body body;
        std::vector<MathAndStringFrame::Value> arguments;
    };
    const Case cases[] = {
        {"crc32", &Str::Crc32, {S(text)}},
        {"md5", &Str::MD5, {S(text)}},
        {"sha1", &Str::SHA1, {S(text)}},
        {"hmacsha1 of a long message", &Str::HMACSHA1, {S(text), S("key")}},
        {"hmacsha1 of a long key", &Str::HMACSHA1, {S("message"), S(text)}},
        {"encodeHTML", &Str::EncodeHTML, {S(text)}},
        {"decodeHTML", &Str::DecodeHTML, {S(text)}},
        {"encodeURL", &Str::EncodeURL, {S(text)}},
        {"decodeURL", &Str::DecodeURL, {S(text)}},
        {"encodeBase64", &Str::EncodeBase64, {S(text)}},
        {"encodeBase64 of hexadecimal pairs", &Str::EncodeBase64, {S(text + "a"), MathAndStringFrame::B(true)}},
    };
    for (const Case& c : cases) {
        EXPECT_GE(MathAndStringFrame::Text(c.body, c.arguments).size(), 8u) << c.name;
    }
    ChildProcess::Run([&] {
        QuitDue::Make();
        for (const Case& c : cases) {
            EXPECT_EQ(MathAndStringFrame::Text(c.body, c.arguments), "") << c.name;
        }
        ScriptInterrupt::Leave();
    });
}

// string.rep builds a long text in pieces and gives it up between two: "" is returned.
TEST(QuitCutsLongWork, RepeatGivesUp)
{
    lua50_State* state = lua50_open();
    LuaScriptFrame frame(state);
    const auto repeat = [&] {
        lua50_settop(state, 0);
        lua50_pushstring(state, "ab");
        lua50_pushnumber(state, 3.0f * AIScriptAPI_String::kBytesPerQuitCheck + 5);
        EXPECT_EQ(AIScriptAPI_String::LuaRep(frame), 1);
        return lua50_strlen(state, -1);
    };
    EXPECT_EQ(repeat(), 6u * AIScriptAPI_String::kBytesPerQuitCheck + 10);
    ChildProcess::Run([&] {
        QuitDue::Make();
        EXPECT_EQ(repeat(), 0u);
        ScriptInterrupt::Leave();
    });
    lua50_close(state);
}


// A navigation section of the old layout (positions only) makes the load rebuild the mesh; a
// quit that comes first leaves the scene without one.
TEST(QuitCutsLongWork, NavigationRebuildGivesUp)
{
    constexpr u32 kLength = 20000;
    SceneManagerTestsSupport::Writer w;
    w.U8(3).F32(1.0f).U32(kLength);
    for (u32 i = 0; i < kLength; ++i) {
        w.U16(0).Vec(0.0f, 0.0f, float(i));
        for (int slot = 0; slot < 4; ++slot)
            w.U32(kInvalidIndex);
    }
    w.U32(0);
    const auto load = [&](SceneNavigationManager& mesh) {
        return SceneManagerTestsSupport::LoadSection(w.bytes, [&](File& file) { return mesh.Load(file); });
    };
    SceneNavigationManager whole;
    ASSERT_TRUE(load(whole));
    EXPECT_EQ(whole.GetNodeCount(), kLength);
    ChildProcess::Run([&] {
        static std::vector<std::string> warnings;
        Log::SetWarningCallback([](u32, const char* text) { warnings.emplace_back(text); });
        ScriptInterrupt::Request();
        SceneNavigationManager cut;
        EXPECT_TRUE(load(cut));
        Log::SetWarningCallback(nullptr);
        EXPECT_EQ(cut.GetNodeCount(), 0u);
        EXPECT_EQ(cut.GetClusterCount(), 0u);
        EXPECT_EQ(warnings, std::vector<std::string>{"Navigation mesh rebuild stopped: the player is quitting"});

        // The newest layout is read as it is, but a long list of clusters is left for the quit too.
        SceneManagerTestsSupport::Writer clusters;
        clusters.U8(8).F32(1.0f).U32(0).U32(0).U32(70000);
        for (u32 i = 0; i < 70000; ++i)
            clusters.U32(0);
        clusters.F32(0.25f).U32(5).U32(0);
        warnings.clear();
        Log::SetWarningCallback([](u32, const char* text) { warnings.emplace_back(text); });
        SceneNavigationManager unread;
        EXPECT_FALSE(
            SceneManagerTestsSupport::LoadSection(clusters.bytes, [&](File& file) { return unread.Load(file); }));
        Log::SetWarningCallback(nullptr);
        EXPECT_EQ(unread.GetClusterCount(), 0u);
        EXPECT_EQ(warnings, std::vector<std::string>{"Navigation section not read: the player is quitting"});
    });
}

} // namespace
