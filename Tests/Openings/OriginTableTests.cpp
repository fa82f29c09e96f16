// The origin table's reader: what it takes from a row, and that a table it cannot read is an
// error rather than an empty list that would let every opening through unlisted.
#include "OriginTable.h"

#include <gtest/gtest.h>

#include <string>

namespace Corvane::Openings {
namespace {

std::string Document(const std::string& rows, const std::string& head = "| Where | Rule | Calls |") {
    return "## Before\n| Where | Calls |\n|---|---|\n| x | `Shell/Other.cpp: Elsewhere` |\n\n" +
           std::string(kOriginSection) + "\n\nText.\n\n" + head + "\n|---|---|---|\n" + rows +
           "\n## After\n| Where | Calls |\n|---|---|\n| y | `Shell/Later.cpp: Later` |\n";
}

TEST(OriginTable, ReadsEachFunctionOfEachRowOfItsOwnSectionOnly) {
    const OriginTable table = ReadOriginTable(Document(
        "| `A` | `O_RDONLY \\| O_NOFOLLOW` | `Kernel/A.cpp: A::Open, Read`, `Shell/B.cpp: main` |\n"
        "| a row reached through another | none |\n"
        "| `C` | none | `Lua50/C.cpp: operator()` |\n"));
    ASSERT_EQ(table.error, "");
    EXPECT_EQ(table.rows, 3);
    std::vector<std::string> calls;
    for (const TableCall& call : table.calls)
        calls.push_back(std::to_string(call.row) + " " + call.file + " | " + call.function);
    EXPECT_EQ(calls, (std::vector<std::string>{"1 Kernel/A.cpp | A::Open", "1 Kernel/A.cpp | Read",
                                               "1 Shell/B.cpp | main", "3 Lua50/C.cpp | operator()"}));
}

TEST(OriginTable, ATableItCannotReadIsAnError) {
    EXPECT_NE(ReadOriginTable("## Something else\n| Where | Calls |\n").error, "");
    EXPECT_NE(ReadOriginTable(Document("| `A` | none | `Kernel/A.cpp: A` |\n", "| Where | Rule | Functions |")).error, "");
    EXPECT_NE(ReadOriginTable(Document("| `A` | none | `Kernel/A.cpp A::Open` |\n")).error, "");
    EXPECT_NE(ReadOriginTable(Document("| `A` | none | `Kernel/A.cpp: A::Open |\n")).error, "");
}

}  // namespace
}  // namespace Corvane::Openings
