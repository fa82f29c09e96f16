/*
 * Checks how the object factory hands out, recycles and numbers objects. Objects come from a pool
 * of fixed size, and go back to it when their last reference is released; past its capacity they
 * are allocated one by one. The tests follow slot indices and the used count through such cycles,
 * then look at copies, instances of models, numbering of a tree and the factory's dump.
 */
#include "ObjectTestsSupport.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/LowLevel/Core/Log.h"

using namespace Corvane::EngineCore;
using namespace ObjectTestsSupport;

namespace {

constexpr u32 kGroup = 1;
constexpr u32 kShape = 4;

using ObjectFactoryPool = ObjectTest;

TEST_F(ObjectFactoryPool, SlotsAreReusedLastInFirstOut)
{
    EXPECT_EQ(factory->GetCapacity(), ObjectFactory::kPoolCapacity);
    Object* first = factory->CreateObject(0, 0);
    EXPECT_EQ(factory->GetSlotIndex(first), 0u);
    first->Release();
    EXPECT_EQ(factory->GetUsedCount(), 0u);
    first = factory->CreateObject(0, 0);
    EXPECT_EQ(factory->GetSlotIndex(first), 0u);
    Object* second = factory->CreateObject(0, 0);
    Object* third = factory->CreateObject(0, 0);
    EXPECT_EQ(factory->GetSlotIndex(third), 2u);
    // Slot 1 is freed before slot 0, so the next two objects get slot 0 and then slot 1.
    second->Release();
    first->Release();
    EXPECT_EQ(factory->GetSlotIndex(factory->CreateObject(0, 0)), 0u);
    EXPECT_EQ(factory->GetSlotIndex(factory->CreateObject(0, 0)), 1u);
    EXPECT_EQ(factory->GetUsedCount(), 3u);
}

TEST_F(ObjectFactoryPool, ExhaustedPoolFallsBackToSingleAllocations)
{
    std::vector<Object*> objects;
    for (u32 i = 0; i < ObjectFactory::kPoolCapacity; ++i)
        objects.push_back(factory->CreateObject(0, 0));
    Object* extra = factory->CreateObject(ObjectType::kShape, 5);
    ASSERT_NE(extra, nullptr);
    // An object outside the pool has no slot and is not in the used count, which stays at the
    // capacity.
    EXPECT_EQ(factory->GetSlotIndex(extra), kInvalidIndex);
    EXPECT_EQ(extra->GetID(), 5u);
    EXPECT_EQ(factory->GetUsedCount(), ObjectFactory::kPoolCapacity);
    // Freed as a single allocation (the sanitizer checks it).
    extra->Release();

    Object* middle = objects[500];
    middle->CreateAttributes(ObjectType::kShape, true);
    middle->SetID(99);
    // The count goes to 2, then 1, then 0; only the last release returns the slot.
    middle->AddRef();
    middle->Release();
    middle->Release();
    // The recycled slot holds a fresh object and is taken first.
    EXPECT_EQ(middle->GetRefCount(), 1u);
    EXPECT_EQ(middle->GetID(), 0u);
    EXPECT_EQ(middle->GetKinds(), 0u);
    // Taking the same slot again makes the entry in the list valid once more, so the loop below
    // releases each object exactly once.
    EXPECT_EQ(factory->CreateObject(0, 0), middle);
    for (Object* object : objects)
        object->Release();
    EXPECT_EQ(factory->GetUsedCount(), 0u);
}

TEST_F(ObjectFactoryPool, CopiesAndModelInstances)
{
    EXPECT_EQ(factory->CreateObjectCopy(nullptr, 3), nullptr);
    EXPECT_EQ(factory->GetUsedCount(), 0u);

    // Created directly and not by the model factory, this model has no template; its instance gets
    // no kinds and no link to the model.
    ObjectModel* bare = CORVANE_NEW(ObjectModel, MemoryCategory::Objects);
    Object* plain = factory->CreateObjectFromModel(bare, 0);
    EXPECT_EQ(plain->GetKinds(), 0u);
    EXPECT_EQ(plain->GetModel(), nullptr);
    plain->Release();
    bare->Release();

    ObjectModel* model = modelFactory->CreateObjectModel(ObjectType::kShape);
    Fake(model->GetTemplate(), kShape)->value = 5;
    Object* instance = factory->CreateObjectFromModel(model, 0);
    EXPECT_EQ(instance->GetModel(), model);
    // One reference is the creator's and one the instance's. The copy below shares the same model
    // and adds a third.
    EXPECT_EQ(model->GetRefCount(), 2u);
    EXPECT_EQ(Fake(instance, kShape)->value, 5u);
    Object* copy = factory->CreateObjectCopy(instance, 0);
    EXPECT_EQ(model->GetRefCount(), 3u);
    EXPECT_EQ(Fake(copy, kShape)->value, 5u);
    copy->Release();
    instance->Release();
    EXPECT_EQ(model->GetRefCount(), 1u);
    model->Release();
    EXPECT_EQ(modelFactory->GetModelCount(), 0u);
}

TEST_F(ObjectFactoryPool, IdsAreAssignedDepthFirst)
{
    Object* lone = factory->CreateObject(0, 0);
    // The return value is the next free number, so one call can carry on where another ended.
    EXPECT_EQ(factory->RecursivelyAssignID(lone, 7), 8u);
    EXPECT_EQ(lone->GetID(), 7u);

    Object* group = factory->CreateObject(ObjectType::kGroup, 0);
    Object* a = factory->CreateObject(ObjectType::kGroup, 0);
    Object* b = factory->CreateObject(0, 0);
    Object* c = factory->CreateObject(0, 0);
    Fake(group, kGroup)->children = {a, b};
    Fake(a, kGroup)->children = {c};
    // The group takes 10, its first child 11, that child's own child 12, and only then the second
    // child 13; 14 is left free.
    EXPECT_EQ(factory->RecursivelyAssignID(group, 10), 14u);
    EXPECT_EQ(a->GetID(), 11u);
    EXPECT_EQ(c->GetID(), 12u);
    EXPECT_EQ(b->GetID(), 13u);
    for (Object* object : {lone, group, a, b, c})
        object->Release();
}

std::vector<std::string> dumped;

TEST_F(ObjectFactoryPool, DumpListsUsedSlots)
{
    Object* first = factory->CreateObject(0, 0);
    Object* second = factory->CreateObject(0, 0);
    second->AddRef();
    dumped.clear();
    // The lambda captures nothing, so the lines go to a vector outside the test. The callback is
    // removed before the checks, so that no later message is added.
    Log::SetMessageCallback([](u32, const char* text) { dumped.emplace_back(text); });
    factory->Dump();
    Log::SetMessageCallback(nullptr);
    // The newest object is listed first: the one with two references comes before the older one
    // with a single reference.
    const std::vector<std::string> expected = {"========================", "Dumping Object Factory :",
                                               "========================", "2 Objects :",
                                               "    -> '' (2)",            "    -> '' (1)",
                                               "========================"};
    EXPECT_EQ(dumped, expected);
    second->Release();
    second->Release();
    first->Release();
}

} // namespace
