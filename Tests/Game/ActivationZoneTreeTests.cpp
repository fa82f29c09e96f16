#include "EngineCore/HighLevel/Scene/ActivationZoneTree.h"
#include "EngineCore/LowLevel/Core/Maths/Box.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// Leaves placed in an order that grows one side only (sorted, or every zone on one spot), then
// moved and freed: the height stays within a small multiple of log n, and every test decides as
// testing each leaf's box would.
TEST(ActivationZoneTree, StaysShallowAndDecidesAsEveryBoxWouldWhateverTheOrder)
{
    struct Case {
        const char* name;
        Vector3 (*corner)(u32 i);
    };
    const Case cases[] = {
        {"sorted along x", [](u32 i) { return Vector3{f32(i), 0, 0}; }},
        {"all on one spot", [](u32) { return Vector3{5, 5, 5}; }},
        {"a diagonal", [](u32 i) { return Vector3{f32(i), f32(i), f32(i)}; }},
    };
    constexpr u32 count = 20000;
    for (const Case& c : cases) {
        ActivationZoneTree tree;
        ASSERT_TRUE(tree.Reserve(count));
        std::vector<u32> leaves;
        std::vector<Box> boxes;
        for (u32 i = 0; i < count; ++i) {
            boxes.push_back({c.corner(i), c.corner(i) + Vector3{0.5f, 0.5f, 0.5f}});
            leaves.push_back(tree.Place(boxes[i].min, boxes[i].max));
            ASSERT_NE(leaves.back(), ActivationZoneTree::kNone) << c.name;
        }
        const u32 bound = 3 * u32(std::log2(f32(count))) + 2;
        EXPECT_LE(tree.GetHeight(), bound) << c.name << " placed";
        // Every other leaf moved onto the first one's spot, a reversed box and a NaN corner
        // among them, then one leaf in four freed.
        for (u32 i = 1; i < count; i += 2) {
            boxes[i] = {boxes[0].min, boxes[0].max};
            if (i % 7 == 1)
                std::swap(boxes[i].min.y, boxes[i].max.y);
            if (i % 11 == 1)
                boxes[i].min.z = std::numeric_limits<f32>::quiet_NaN();
            tree.Move(leaves[i], boxes[i].min, boxes[i].max);
        }
        EXPECT_LE(tree.GetHeight(), bound) << c.name << " moved";
        std::vector<bool> live(count, true);
        for (u32 i = 0; i < count; i += 4) {
            tree.Free(leaves[i]);
            live[i] = false;
        }
        EXPECT_EQ(tree.GetLeafCount(), count - count / 4) << c.name;
        EXPECT_LE(tree.GetHeight(), bound) << c.name << " freed";

        const auto expected = [&](const Box& box) {
            for (u32 i = 0; i < count; ++i)
                if (live[i] && boxes[i].min.x <= box.max.x && boxes[i].min.y <= box.max.y &&
                    boxes[i].min.z <= box.max.z && boxes[i].max.x >= box.min.x && boxes[i].max.y >= box.min.y &&
                    boxes[i].max.z >= box.min.z)
                    return true;
            return false;
        };
        u32 inside = 0;
        for (u32 i = 0; i < 400; ++i) {
            const Vector3 at = c.corner(i * 53) + Vector3{f32(i % 3) * 0.3f - 0.25f, 0.2f, 0.2f};
            const Box box{at, at + Vector3{0.1f, 0.1f, 0.1f}};
            ASSERT_EQ(tree.Touches(box), expected(box)) << c.name << " at " << i;
            inside += expected(box) ? 1 : 0;
        }
        EXPECT_GT(inside, 0u) << c.name;
        // A box that reaches over the reversed boxes' span touches them.
        const Box over{boxes[1].min - Vector3{1, 1, 1}, boxes[1].min + Vector3{1, 1, 1}};
        EXPECT_EQ(tree.Touches(over), expected(over)) << c.name;

        for (u32 i = 0; i < count; ++i)
            if (live[i])
                tree.Free(leaves[i]);
        EXPECT_EQ(tree.GetLeafCount(), 0u);
        EXPECT_FALSE(tree.Touches({{-1e30f, -1e30f, -1e30f}, {1e30f, 1e30f, 1e30f}})) << c.name;
    }
}

} // namespace
