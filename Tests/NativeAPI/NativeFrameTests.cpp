/*
 * Checks how a native function body sees its call through NativeScriptFrame: argument records are
 * read back as kinds, numbers, text, booleans and handles, and pushed results land in the caller's
 * array. Numbers read as text and pushed strings take bytes from a shared string pool, which the
 * fixture resets before each test, so the expected byte counts start from zero. The last test runs
 * whole bodies through NativeScriptAdapter, which settles how many results the caller gets.
 */
#include "NativeAPITestsSupport.h"

#include "EngineCore/HighLevel/AI/API/NativeScriptFrame.h"

#include <cmath>
#include <cstring>

using namespace NativeAPITestsSupport;

namespace {

Record Nil() { return Record(); }
Record Number(f32 value)
{
    Record record;
    record.SetNumber(value);
    return record;
}
Record Text(const char* text)
{
    Record record;
    record.SetString(text);
    return record;
}
Record Boolean(bool value)
{
    Record record;
    record.SetBoolean(value);
    return record;
}
Record Handle(u32 index)
{
    Record record;
    record.SetHandleIndex(index);
    return record;
}

class NativeFrameTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Record::StringPool::Reset(AIRuntime::kDefaultNativeStringPoolSize)); }
};

// How a body reads each kind of record at position 1.
TEST_F(NativeFrameTest, ArgumentRules)
{
    struct Case {
        Record record;
        ScriptFrame::ValueKind kind;
        // Whether the record converts to a number, not whether it is one: the text "12" gives true
        // although its kind is kString, while "5a" gives false because nothing but blanks may
        // follow the digits.
        bool isNumber;
        f32 number;
        // Only nil and false read as false; the number 0 and the empty string read as true, as in
        // Lua.
        bool boolean;
        const char* text; // null: no text
        u32 handle;
    } cases[] = {
        {Nil(), ScriptFrame::kNil, false, 0.0f, false, nullptr, 0},
        {Number(0.0f), ScriptFrame::kNumber, true, 0.0f, true, "0", 0},
        {Number(1.5f), ScriptFrame::kNumber, true, 1.5f, true, "1.5", 0},
        {Number(100000.0f), ScriptFrame::kNumber, true, 100000.0f, true, "100000", 0},
        {Number(1000000.0f), ScriptFrame::kNumber, true, 1000000.0f, true, "1e+06", 0},
        {Number(1e20f), ScriptFrame::kNumber, true, 1e20f, true, "1e+20", 0},
        {Text("12"), ScriptFrame::kString, true, 12.0f, true, "12", 0},
        {Text(" 12 \t"), ScriptFrame::kString, true, 12.0f, true, " 12 \t", 0},
        {Text("1e3"), ScriptFrame::kString, true, 1000.0f, true, "1e3", 0},
        {Text("5 "), ScriptFrame::kString, true, 5.0f, true, "5 ", 0},
        {Text("5a"), ScriptFrame::kString, false, 0.0f, true, "5a", 0},
        {Text("12abc"), ScriptFrame::kString, false, 0.0f, true, "12abc", 0},
        {Text("a12"), ScriptFrame::kString, false, 0.0f, true, "a12", 0},
        {Text(""), ScriptFrame::kString, false, 0.0f, true, "", 0},
        {Text(nullptr), ScriptFrame::kString, false, 0.0f, true, "", 0},
        {Text("false"), ScriptFrame::kString, false, 0.0f, true, "false", 0},
        {Boolean(true), ScriptFrame::kBoolean, false, 0.0f, true, nullptr, 0},
        {Boolean(false), ScriptFrame::kBoolean, false, 0.0f, false, nullptr, 0},
        {Handle(3), ScriptFrame::kHandle, false, 0.0f, true, nullptr, 3},
    };
    for (const Case& c : cases) {
        NativeScriptFrame frame(1, &c.record, nullptr, 0);
        SCOPED_TRACE(DescribeAll(1, &c.record));
        EXPECT_EQ(frame.GetKind(1), c.kind);
        EXPECT_EQ(frame.IsNumber(1), c.isNumber);
        EXPECT_EQ(frame.ReadNumber(1), c.number);
        EXPECT_EQ(frame.ReadBoolean(1), c.boolean);
        // Starts at a length no case expects, so a ReadString that returned null without setting
        // it to 0 would be caught.
        u32 length = 99;
        const char* text = frame.ReadString(1, length);
        if (c.text == nullptr) {
            EXPECT_EQ(text, nullptr);
            EXPECT_EQ(length, 0u);
        } else {
            ASSERT_NE(text, nullptr);
            EXPECT_STREQ(text, c.text);
            EXPECT_EQ(length, std::strlen(c.text));
        }
        EXPECT_EQ(frame.ReadHandle(1), c.handle);
    }
}

TEST_F(NativeFrameTest, IntegerArgumentsTruncateAndSaturate)
{
    struct Case {
        f32 value;
        u32 index;
    } cases[] = {{-1.0f, 0}, {NAN, 0}, {2.9f, 2}, {4294967296.0f, 0xFFFFFFFFu}, {1e30f, 0xFFFFFFFFu}};
    // 2.9 loses its fraction and gives 2, while -1 and NaN give 0. 4294967296 is 2^32, one more
    // than a u32 holds, so it and 1e30 stop at 0xFFFFFFFF; a bare C++ cast of such values would be
    // undefined.
    for (const Case& c : cases) {
        const Record record = Number(c.value);
        NativeScriptFrame frame(1, &record, nullptr, 0);
        EXPECT_EQ(frame.ReadIndex(1), c.index) << c.value;
    }
}

TEST_F(NativeFrameTest, PositionsPastTheCountReadAsNil)
{
    // The frame is told of one record though two exist, so a read past the count would show up as
    // 8 instead of 0.
    const Record records[2] = {Number(7.0f), Number(8.0f)};
    NativeScriptFrame frame(1, records, nullptr, 0);
    EXPECT_EQ(frame.GetArgumentCount(), 1u);
    EXPECT_EQ(frame.GetKind(2), ScriptFrame::kNil);
    EXPECT_EQ(frame.ReadNumber(2), 0.0f);
    EXPECT_EQ(frame.GetKind(0), ScriptFrame::kNil);
    // A null array makes the count 0 whatever number was passed, here 3.
    NativeScriptFrame empty(3, nullptr, nullptr, 0);
    EXPECT_EQ(empty.GetArgumentCount(), 0u);
    EXPECT_EQ(empty.GetKind(1), ScriptFrame::kNil);
}

// Each number read as text takes 32 bytes of the pool.
TEST_F(NativeFrameTest, NumbersReadAsTextTakePoolBlocks)
{
    const Record record = Number(0.5f);
    NativeScriptFrame frame(1, &record, nullptr, 0);
    u32 length;
    frame.ReadString(1, length);
    frame.ReadString(1, length);
    EXPECT_EQ(Record::StringPool::GetUsed(), 64u);
}

TEST_F(NativeFrameTest, ResultsAreWrittenUpToTheRoomAndCopiedIntoThePool)
{
    Record results[3];
    // Marks the record just past the two the frame may write, so a third push that touched it
    // would be noticed.
    results[2].reserved[0] = 0x5A;
    NativeScriptFrame frame(0, nullptr, results, 2);
    frame.PushString("ab\0c", 4);
    frame.PushHandle(9);
    frame.PushNumber(1.0f); // no room: counted, not written
    EXPECT_EQ(frame.GetPushedCount(), 3u);
    EXPECT_EQ(frame.GetWrittenCount(), 2u);
    EXPECT_EQ(results[0].type, Record::kTypeString);
    // Five bytes are compared: the four pushed, including the zero in the middle, and the
    // terminator PushString adds. The handle and the dropped number take nothing from the pool, so
    // its use is 5 too.
    EXPECT_EQ(std::memcmp(results[0].value.string, "ab\0c\0", 5), 0);
    EXPECT_EQ(Record::StringPool::GetUsed(), 5u);
    EXPECT_EQ(results[1].type, Record::kTypeHandle);
    EXPECT_EQ(results[1].value.bits, 9u);
    EXPECT_EQ(results[2].type, Record::kTypeNil);
    EXPECT_EQ(results[2].reserved[0], 0x5A);
}

TEST_F(NativeFrameTest, AFullPoolGivesAStringRecordWithoutText)
{
    Errors().clear();
    Log::SetErrorCallback([](u32, const char* text) { Errors().emplace_back(text); });
    // Leaves 2 bytes free, while "abc" needs 4 with its terminator, so the push below must
    // overflow.
    ASSERT_NE(Record::StringPool::Allocate(Record::StringPool::GetCapacity() - 2), nullptr);
    Record result = Number(3.0f);
    NativeScriptFrame frame(0, nullptr, &result, 1);
    frame.PushString("abc", 3);
    // Removed before the checks, because a failing ASSERT_EQ returns at once and would leave the
    // callback installed.
    Log::SetErrorCallback(nullptr);
    EXPECT_EQ(result.type, Record::kTypeString);
    EXPECT_EQ(result.value.string, nullptr);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(Errors()[0], "K7ZX::AIVariable::StringPool overflow: 4 bytes requested, only 2 on 1048576 available");
}

int PushesTwo(ScriptFrame& frame)
{
    frame.PushNumber(1.0f);
    frame.PushNumber(2.0f);
    return 2;
}

int PushesNothing(ScriptFrame&) { return 0; }

// The adapter gives a fixed count: missing results are nil, extra ones are dropped.
TEST_F(NativeFrameTest, AdapterWritesExactlyTheRowsResultCount)
{
    // The fives show which records a call leaves alone. The array isn't refilled between calls, so
    // each expectation builds on the one before.
    Record results[3] = {Number(5.0f), Number(5.0f), Number(5.0f)};
    EXPECT_EQ((NativeScriptAdapter<&PushesNothing, 2>(0, nullptr, results)), 2u);
    EXPECT_EQ(DescribeAll(3, results), "nil,nil,5");
    EXPECT_EQ((NativeScriptAdapter<&PushesTwo, 1>(0, nullptr, results)), 1u);
    EXPECT_EQ(DescribeAll(3, results), "1,nil,5");
    // A count of -1 means variable: both pushed results are kept, and the return value is their
    // number.
    EXPECT_EQ((NativeScriptAdapter<&PushesTwo, -1>(0, nullptr, results)), 2u);
    EXPECT_EQ(DescribeAll(3, results), "1,2,5");
}

} // namespace
