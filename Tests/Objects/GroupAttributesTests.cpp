#include "AttributeTestsSupport.h"

#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectGroupAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/Kernel/Kernel.h"

#include <filesystem>
#include <string>

#include <algorithm>
#include <random>
#include <vector>

using namespace Corvane::EngineCore;
using namespace AttributeTestsSupport;

namespace {

class GroupAttributes : public AttributeTest {
protected:
    ObjectGroupAttributes* GroupOf(Object* object)
    {
        return static_cast<ObjectGroupAttributes*>(object->GetAttributes(ObjectType::kGroup));
    }
};

TEST_F(GroupAttributes, AddingChildren)
{
    Object* object = NewObject(ObjectType::kGroup);
    ObjectGroupAttributes* group = GroupOf(object);
    Object* a = NewObject(0);
    Object* b = NewObject(0);
    Object* c = NewObject(0);
    Object* d = NewObject(0);
    Object* e = NewObject(0);
    ASSERT_TRUE(group->AddChild(a, false, -1));
    ASSERT_TRUE(group->AddChild(b, false, -1));
    ASSERT_TRUE(group->AddChild(c, false, -1));
    EXPECT_EQ(a->GetRefCount(), 2u); // the parenting reference keeps it
    EXPECT_TRUE(group->AddChild(b, false, 0)); // already a child: nothing changes
    EXPECT_EQ(group->GetChildAt(1), b);

    EXPECT_FALSE(group->AddChild(e, false, 5)); // past the end
    EXPECT_EQ(e->GetParent(), nullptr);
    ASSERT_TRUE(group->AddChild(d, false, 0));
    ASSERT_TRUE(group->AddChild(e, false, 4));
    const Object* order[] = {d, a, b, c, e};
    ASSERT_EQ(group->GetChildCount(), 5u);
    for (u32 i = 0; i < 5; ++i)
        EXPECT_EQ(group->GetChildAt(i), order[i]) << i;

    // The group object's own parent cannot become its child.
    Object* outer = NewObject(ObjectType::kGroup);
    ASSERT_TRUE(GroupOf(outer)->AddChild(object, false, -1));
    EXPECT_FALSE(group->AddChild(outer, false, -1));

    EXPECT_TRUE(group->RemoveChild(a));
    EXPECT_FALSE(group->RemoveChild(a));
    EXPECT_FALSE(group->RemoveChildAt(4, true));
    EXPECT_EQ(a->GetParent(), nullptr);
    EXPECT_EQ(a->GetRefCount(), 1u);
}

// Children added at the end, at the front and between others (often enough at one place that
// the group must make room there again and again), removed by object and by place, newest first
// and at random: the list is always the one a plain list kept by the same steps would be.
TEST_F(GroupAttributes, RemovalsFindTheirChildWhereverItWasPut)
{
    Object* object = NewObject(ObjectType::kGroup);
    ObjectGroupAttributes* group = GroupOf(object);
    std::vector<Object*> pool;
    for (int i = 0; i < 120; ++i)
        pool.push_back(NewObject(0));
    std::vector<Object*> model;
    const auto same = [&](const char* step) {
        ASSERT_EQ(group->GetChildCount(), model.size()) << step;
        for (u32 i = 0; i < model.size(); ++i)
            ASSERT_EQ(group->GetChildAt(i), model[i]) << step << " at " << i;
    };
    std::mt19937 random(5);
    std::size_t next = 0;
    const auto add = [&](i32 index) {
        Object* child = pool[next++];
        ASSERT_TRUE(group->AddChild(child, false, index));
        model.insert(index == -1 ? model.end() : model.begin() + index, child);
    };
    for (int i = 0; i < 10; ++i)
        add(-1);
    for (int i = 0; i < 40; ++i) // one place between the same two: more than its room holds
        add(1);
    for (int i = 0; i < 40; ++i)
        add(0);
    same("added");
    for (int i = 0; i < 10; ++i) { // newest first
        EXPECT_TRUE(group->RemoveChild(pool[next - 1 - i]));
        model.erase(std::find(model.begin(), model.end(), pool[next - 1 - i]));
    }
    same("newest removed");
    while (!model.empty()) {
        const std::size_t at = random() % model.size();
        if (random() % 3 == 0) {
            EXPECT_TRUE(group->RemoveChildAt(static_cast<u32>(at), true));
        } else {
            EXPECT_TRUE(group->RemoveChild(model[at]));
            EXPECT_FALSE(group->RemoveChild(model[at]));
        }
        EXPECT_EQ(model[at]->GetParent(), nullptr);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
        if (next < pool.size() && random() % 4 == 0)
            add(static_cast<i32>(random() % (model.size() + 1)));
        same("mixed");
    }
}

// Insertions that keep falling at one place make room around it, not along the whole list: the
// ranks rewritten stay a few an insertion (spreading every rank again each time one place
// ran out of room rewrote about n^2/64 of them), and the list is the one a plain list would be.
TEST_F(GroupAttributes, InsertionsAtOnePlaceRewriteFewRanks)
{
    constexpr u32 kInsertions = 20000;
    const std::vector<std::pair<const char*, i32 (*)(u32 put, u32 count)>> cases = {
        {"at one index", [](u32, u32) { return 1; }},
        {"at the front", [](u32, u32) { return 0; }},
        {"after the one put last", [](u32 put, u32) { return i32(1 + put); }},
        {"in the middle", [](u32, u32 count) { return i32(count / 2); }},
    };
    for (const auto& [name, place] : cases) {
        Object* object = NewObject(ObjectType::kGroup);
        ObjectGroupAttributes* group = GroupOf(object);
        std::vector<Object*> model;
        for (int i = 0; i < 2; ++i) {
            model.push_back(NewObject(0));
            ASSERT_TRUE(group->AddChild(model.back(), false, -1));
        }
        const u64 before = ObjectGroupAttributes::GetRankRewriteCount();
        for (u32 put = 0; put < kInsertions; ++put) {
            const i32 index = place(put, static_cast<u32>(model.size()));
            Object* child = NewObject(0);
            ASSERT_TRUE(group->AddChild(child, false, index)) << name;
            model.insert(model.begin() + index, child);
        }
        const u64 rewrites = ObjectGroupAttributes::GetRankRewriteCount() - before;
        EXPECT_LT(rewrites, u64(kInsertions) * 32) << name;
        ASSERT_EQ(group->GetChildCount(), model.size()) << name;
        for (u32 i = 0; i < model.size(); ++i)
            ASSERT_EQ(group->GetChildAt(i), model[i]) << name << " at " << i;
        // Each child is found at its place, so the ranks rose along the list.
        for (u32 i = 0; i < model.size(); i += 997)
            ASSERT_TRUE(group->RemoveChild(model[i])) << name;
    }
}

// A child another group took stays listed here until removed: taken back, it is listed twice,
// and each removal takes its first entry.
TEST_F(GroupAttributes, AChildTakenAndGivenBackIsRemovedEntryByEntry)
{
    Object* first = NewObject(ObjectType::kGroup);
    Object* second = NewObject(ObjectType::kGroup);
    Object* a = NewObject(0);
    Object* b = NewObject(0);
    ASSERT_TRUE(GroupOf(first)->AddChild(a, false, -1));
    ASSERT_TRUE(GroupOf(first)->AddChild(b, false, -1));
    ASSERT_TRUE(GroupOf(second)->AddChild(a, false, -1));
    ASSERT_TRUE(GroupOf(first)->AddChild(a, false, -1));
    ASSERT_EQ(GroupOf(first)->GetChildCount(), 3u);
    EXPECT_TRUE(GroupOf(first)->RemoveChild(a));
    ASSERT_EQ(GroupOf(first)->GetChildCount(), 2u);
    EXPECT_EQ(GroupOf(first)->GetChildAt(0), b);
    EXPECT_EQ(GroupOf(first)->GetChildAt(1), a);
    EXPECT_TRUE(GroupOf(first)->RemoveChild(a));
    EXPECT_FALSE(GroupOf(first)->RemoveChild(a));
    EXPECT_EQ(GroupOf(first)->GetChildAt(0), b);
    EXPECT_TRUE(GroupOf(second)->RemoveChild(a));
    EXPECT_EQ(GroupOf(second)->GetChildCount(), 0u);
}

TEST_F(GroupAttributes, ChildFromAnotherSceneMovesIntoTheGroupsScene)
{
    Scene groupScene;
    Scene otherScene;
    Object* object = NewObject(ObjectType::kGroup);
    Object* child = NewObject(ObjectType::kGroup);
    Object* grandchild = NewObject(0);
    ASSERT_TRUE(GroupOf(child)->AddChild(grandchild, false, -1));
    groupScene.AddObject(object);
    otherScene.AddObject(child);
    ASSERT_TRUE(GroupOf(object)->AddChild(child, false, -1));
    EXPECT_EQ(child->GetScene(), &groupScene);
    EXPECT_EQ(grandchild->GetScene(), &groupScene);
    groupScene.RemoveObject(object, true);
    EXPECT_EQ(grandchild->GetScene(), nullptr);
}

TEST_F(GroupAttributes, RecordSkipsRuntimeAndUserChildrenAndRoundTrips)
{
    Object* object = NewObject(ObjectType::kGroup);
    ObjectGroupAttributes* group = GroupOf(object);
    Object* lamp = NewObject(ObjectType::kLight);
    lamp->SetID(7);
    lamp->GetTransform().SetTranslation({1.0f, 2.0f, 3.0f}, kParentSpace);
    static_cast<ObjectLightAttributes*>(lamp->GetAttributes(ObjectType::kLight))->color = 0x10203040u;
    Object* runtime = NewObject(0);
    runtime->SetID(Object::kRuntimeIDBit | 3);
    Object* userCamera = NewObject(ObjectType::kCamera);
    userCamera->SetFlags(Object::kFlagUsedByUser, true);
    Object* nested = NewObject(ObjectType::kGroup);
    nested->SetID(9);
    ASSERT_TRUE(GroupOf(nested)->AddChild(NewObject(0), false, -1));
    for (Object* child : {lamp, runtime, userCamera, nested})
        ASSERT_TRUE(group->AddChild(child, false, -1));

    const Bytes saved = Save(*group);
    ASSERT_GE(saved.size(), 8u);
    u32 count = 0;
    std::memcpy(&count, saved.data() + 4, 4);
    EXPECT_EQ(count, 2u);

    Object* copy = NewObject(ObjectType::kGroup);
    u32 consumed = 0;
    ASSERT_TRUE(Load(*GroupOf(copy), saved, Object::kRecordVersion, &consumed));
    EXPECT_EQ(consumed, saved.size());
    ASSERT_EQ(GroupOf(copy)->GetChildCount(), 2u);
    Object* loadedLamp = GroupOf(copy)->GetChildAt(0);
    EXPECT_EQ(loadedLamp->GetID(), 7u);
    EXPECT_EQ(loadedLamp->GetParent(), copy);
    EXPECT_EQ(static_cast<ObjectLightAttributes*>(loadedLamp->GetAttributes(ObjectType::kLight))->color, 0x10203040u);
    EXPECT_EQ(GroupOf(GroupOf(copy)->GetChildAt(1))->GetChildCount(), 1u);
    EXPECT_EQ(Save(*GroupOf(copy)), saved);
}

TEST_F(GroupAttributes, CopyAndBounds)
{
    Object* object = NewObject(ObjectType::kGroup);
    ObjectGroupAttributes* group = GroupOf(object);
    Box box{{9.0f, 9.0f, 9.0f}, {9.0f, 9.0f, 9.0f}};
    EXPECT_FALSE(group->ComputeBoundingBox(box));
    EXPECT_EQ(box.min.x, 9.0f);

    Object* left = NewObject(0);
    left->GetTransform().SetTranslation({-4.0f, 0.0f, 0.0f}, kParentSpace);
    Object* right = NewObject(0);
    right->GetTransform().SetTranslation({4.0f, 1.0f, 0.0f}, kParentSpace);
    ASSERT_TRUE(group->AddChild(left, false, -1));
    ASSERT_TRUE(group->AddChild(right, false, -1));
    object->Update(true);
    ASSERT_TRUE(group->ComputeBoundingBox(box));
    EXPECT_EQ(box.min, Vector3(-4.5f, -0.5f, -0.5f));
    EXPECT_EQ(box.max, Vector3(4.5f, 1.5f, 0.5f));

    Object* copy = NewObject(ObjectType::kGroup);
    ASSERT_TRUE(GroupOf(copy)->AddChild(NewObject(0), false, -1));
    GroupOf(copy)->CopyFrom(*object);
    ASSERT_EQ(GroupOf(copy)->GetChildCount(), 2u);
    EXPECT_NE(GroupOf(copy)->GetChildAt(0), left);
    EXPECT_EQ(GroupOf(copy)->GetChildAt(1)->GetTransform().GetTranslation(), Vector3(4.0f, 1.0f, 0.0f));
    EXPECT_EQ(GroupOf(copy)->GetChildAt(0)->GetRefCount(), 1u);
}

// Each child a group copies or loads is charged as an object, however many the group brings,
// and gives its charge back when it goes; past the game budget the group takes no more children
// and the count of refused children tells whoever made it.
TEST_F(GroupAttributes, ChildrenAreChargedAsObjects)
{
    constexpr u32 kChildren = 8;
    Object* source = NewObject(ObjectType::kGroup);
    for (u32 i = 0; i < kChildren; ++i)
        ASSERT_TRUE(GroupOf(source)->AddChild(NewObject(0), false, -1));
    const Bytes saved = Save(*GroupOf(source));
    const u64 before = GameBudget::GetUsed();
    Object* copy = NewObject(ObjectType::kGroup);
    ASSERT_TRUE(GroupOf(copy)->CopyFrom(*source));
    ASSERT_EQ(GroupOf(copy)->GetChildCount(), kChildren);
    const u64 copied = GameBudget::GetUsed() - before;
    EXPECT_GE(copied, kChildren * sizeof(Object));
    Object* loaded = NewObject(ObjectType::kGroup);
    ASSERT_TRUE(Load(*GroupOf(loaded), saved, Object::kRecordVersion));
    ASSERT_EQ(GroupOf(loaded)->GetChildCount(), kChildren);
    EXPECT_GE(GameBudget::GetUsed() - before - copied, kChildren * sizeof(Object));
    GroupOf(copy)->RemoveAllChildren(true);
    GroupOf(loaded)->RemoveAllChildren(true);
    EXPECT_EQ(GameBudget::GetUsed(), before);

    // Room for about half of them.
    GameBudget::SetLimit(before + copied / 2);
    for (bool load : {false, true}) {
        SCOPED_TRACE(load);
        Object* cut = NewObject(ObjectType::kGroup);
        const u64 refused = ObjectGroupAttributes::GetRefusedChildCount();
        if (load)
            Load(*GroupOf(cut), saved, Object::kRecordVersion);
        else
            GroupOf(cut)->CopyFrom(*source);
        EXPECT_GT(GroupOf(cut)->GetChildCount(), 0u);
        EXPECT_LT(GroupOf(cut)->GetChildCount(), kChildren);
        EXPECT_EQ(ObjectGroupAttributes::GetRefusedChildCount(), refused + 1) << "the group stops at the first";
        GroupOf(cut)->RemoveAllChildren(true);
    }
    GameBudget::Reset();
}

// A model's template naming, child by child, more models of no file than the limit of missing
// names: the rest are neither looked up nor given an empty record each.
TEST_F(GroupAttributes, AModelsChildrenLookUpMissingModelNamesUpToTheLimit)
{
    const u32 limit = ResourceLimits::kMaxMissingListedNames;
    ObjectModelFactory* models = kernel->GetObjectModelFactory();
    ASSERT_NE(models, nullptr);
    ObjectModel* made = models->CreateObjectModel(ObjectType::kGroup);
    ASSERT_NE(made, nullptr);
    made->SetName("Crowd");
    for (u32 i = 0; i < limit + 2; ++i) {
        Object* child = NewObject(0);
        ObjectModel* named = models->CreateObjectModel(0);
        named->SetName(("Missing" + std::to_string(i)).c_str());
        child->SetModel(named);
        named->Release();
        ASSERT_TRUE(GroupOf(made->GetTemplate())->AddChild(child, false, -1));
    }
    // A data folder of the test's own, which the load reads the model back from.
    const std::string folder = TempPath("crowd") + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "Models");
    const String previousFolder = kernel->GetDataFolder();
    kernel->SetDataFolder(String(folder.c_str()));
    ASSERT_TRUE(made->Save(String((folder + "Models/Crowd.mdo").c_str())));
    made->Release();
    for (Object* object : objects)
        object->Release();
    objects.clear();
    ASSERT_EQ(models->GetModelCount(), 0u);

    ObjectModel* loaded = models->GetObjectModel("Crowd", "");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(GroupOf(loaded->GetTemplate())->GetChildCount(), limit + 2);
    EXPECT_EQ(models->GetModelCount(), 1 + limit);
    loaded->Release();
    kernel->SetDataFolder(previousFolder);
    std::filesystem::remove_all(folder);
}

TEST_F(GroupAttributes, MalformedRecordsFailCleanly)
{
    Object* object = NewObject(ObjectType::kGroup);
    // A count far beyond what the section holds loads nothing.
    RecordBuilder huge;
    huge.U32(0x7FFFFFFF).U32(0);
    EXPECT_TRUE(Load(*GroupOf(object), huge.Section(), Object::kRecordVersion));
    EXPECT_EQ(GroupOf(object)->GetChildCount(), 0u);
    // Empty child sections stand for nothing; a child section past the end stops the list.
    RecordBuilder holes;
    holes.U32(3).U32(0).U32(0).U32(1000);
    u32 consumed = 0;
    EXPECT_TRUE(Load(*GroupOf(object), holes.Section(), Object::kRecordVersion, &consumed));
    EXPECT_EQ(GroupOf(object)->GetChildCount(), 0u);
    EXPECT_EQ(consumed, holes.Section().size());
    // Groups nested deeper than the limit are cut off instead of exhausting the stack.
    RecordBuilder deep;
    Bytes record;
    for (u32 level = 0; level < ObjectGroupAttributes::kMaxLoadDepth + 8; ++level) {
        RecordBuilder child;
        child.U32(ObjectType::kGroup).U8(Object::kRecordVersion).U8(0).U16(0);
        child.U32(level).U32(0).F32(100).F32(100).F32(125).F32(0.5f).U32(0);
        child.Vec(0, 0, 0).F32(0).F32(0).F32(0).F32(1).Vec(1, 1, 1).Vec(0, 0, 0).Str("");
        child.U32(0); // reserved section
        RecordBuilder groupSection;
        groupSection.U32(record.empty() ? 0 : 1);
        if (!record.empty()) {
            RecordBuilder wrapped;
            wrapped.Raw(record.data(), u32(record.size()));
            const Bytes section = wrapped.Section();
            groupSection.Raw(section.data(), u32(section.size()));
        }
        const Bytes body = groupSection.Section();
        child.Raw(body.data(), u32(body.size()));
        child.U32(4).U32(0); // kept resources: none
        record = child.bytes;
    }
    RecordBuilder top;
    top.U32(1);
    RecordBuilder wrapped;
    wrapped.Raw(record.data(), u32(record.size()));
    const Bytes section = wrapped.Section();
    top.Raw(section.data(), u32(section.size()));
    EXPECT_TRUE(Load(*GroupOf(object), top.Section(), Object::kRecordVersion));
    EXPECT_TRUE(Warned("Group records nest too deeply"));
}

} // namespace
