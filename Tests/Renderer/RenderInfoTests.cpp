/*
 * Checks the record that describes one draw and the two containers that hold it: a list that keeps
 * insertion positions and a table sorted by unique key.
 */
#include "EngineCore/HighLevel/Rendering/RenderInfo.h"

#include <gtest/gtest.h>

namespace {

using namespace Corvane::EngineCore;

RenderInfo Record(u16 sortGroup, u32 subset)
{
    RenderInfo info = RenderInfo::Zero();
    info.sortGroup = sortGroup;
    info.subsetIndex = subset;
    return info;
}

TEST(RenderInfo, NewRecordIsAllZeroBytes)
{
    const RenderInfo info = RenderInfo::Zero();
    // Looks at the raw bytes, so padding and fields not named here are covered too.
    const u8* bytes = reinterpret_cast<const u8*>(&info);
    for (size_t i = 0; i < sizeof info; ++i)
        ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(info.material, nullptr);
    EXPECT_EQ(info.kind, 0);
}

TEST(RenderInfo, ListsCopyRecordsByValueAndInsertInPlace)
{
    RenderInfoList list;
    RenderInfo first = Record(1, 10);
    list.Add(first);
    list.Add(Record(3, 30));
    first.subsetIndex = 99;  // the list holds its own copy
    ASSERT_TRUE(list.InsertAt(1, Record(2, 20)));
    // An index equal to the count is accepted and appends; the insertion at 1 above moved record 3
    // to index 2.
    ASSERT_TRUE(list.InsertAt(3, Record(4, 40)));
    ASSERT_EQ(list.GetCount(), 4u);
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(list[i].sortGroup, i + 1);
        EXPECT_EQ(list[i].subsetIndex, (i + 1) * 10);
    }
}

TEST(RenderInfo, ReceiverTableKeepsTheFirstRecordOfAKeyInKeyOrder)
{
    RenderInfoTable table;
    EXPECT_TRUE(table.Add(7, Record(0, 1)));
    EXPECT_TRUE(table.Add(2, Record(0, 2)));
    // A key already present is refused and its record left unchanged, so key 7 still finds subset
    // 1.
    EXPECT_FALSE(table.Add(7, Record(0, 3)));
    ASSERT_EQ(table.GetCount(), 2u);
    EXPECT_EQ(table.GetKeyAt(0), 2u);
    EXPECT_EQ(table.GetKeyAt(1), 7u);
    ASSERT_NE(table.Find(7), nullptr);
    EXPECT_EQ(table.Find(7)->subsetIndex, 1u);
    table.RemoveAll(false);
    EXPECT_EQ(table.GetCount(), 0u);
}

} // namespace
