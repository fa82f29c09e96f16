/*
 * Takes AIVariable through its kinds (number, string, boolean, table, object reference, hash
 * table, XML) and checks what a change of kind, a copy, a comparison, a save and a load leave
 * behind. SaveBytes and LoadBytes pass values through temporary files, so a test can compare
 * stored bytes or feed in damaged ones. Tests on object references use the AIVariableObjects
 * fixture, which brings up the kernel with a current game, because a reference is a pair of IDs
 * that is looked up there. NestChain builds containers in place, to depths that recursion could
 * not follow.
 */
#include "EngineCore/HighLevel/AI/AIVariable.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/XML/XMLObject.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using namespace Corvane::EngineCore;

namespace {

AIVariable Number(f32 value)
{
    AIVariable variable;
    variable.SetNumberValue(value);
    return variable;
}

AIVariable Text(const char* value)
{
    AIVariable variable;
    variable.SetStringValue(String(value));
    return variable;
}

// {1, "two", {true}}
AIVariable NestedTable()
{
    AIVariable inner;
    inner.SetType(AIVariable::kTypeTable);
    AIVariable flag;
    flag.SetBooleanValue(true);
    inner.SetTableValue(&flag, 1);
    // SetTableValue copies these elements deeply, so the locals may go once the table is built.
    const AIVariable elements[] = {Number(1.0f), Text("two"), inner};
    AIVariable outer;
    outer.SetTableValue(elements, 3);
    return outer;
}

// The process ID keeps test processes that run side by side off each other's files. Within one
// process the two callers use different leaves and remove their file after use.
std::string TempPath(const char* leaf)
{
    return (std::filesystem::temp_directory_path() / ("corvane-aivariable-" + std::to_string(getpid()) + "-" + leaf))
        .string();
}

// Saves a value to a file and returns the bytes written.
std::string SaveBytes(const AIVariable& value)
{
    const std::string path = TempPath("save.bin");
    File file;
    EXPECT_TRUE(file.OpenForSave(path.c_str(), true));
    value.Save(file);
    // The file is closed before it is read back, so that buffered bytes have reached it.
    EXPECT_TRUE(file.Close());
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

// Load is expected to return true even for damaged bytes; what was lost shows in the value
// instead. If the file does not open, the value stays nil and no check fails here.
AIVariable LoadBytes(const std::string& bytes)
{
    const std::string path = TempPath("load.bin");
    {
        // The inner scope closes the stream, so the bytes are written out before the load opens
        // the file.
        std::ofstream out(path, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }
    AIVariable value;
    File file;
    if (file.OpenForLoad(path.c_str(), true)) {
        EXPECT_TRUE(value.Load(file));
    }
    file.Close();
    std::filesystem::remove(path);
    return value;
}

// Setting the kind a value already has keeps its payload, here 4.5. Setting another kind starts
// from that kind's empty value: false for a boolean, IDs of 0 for an object.
TEST(AIVariable, ChangingKindKeepsSameKindAndClearsOtherwise)
{
    AIVariable value = Number(4.5f);
    value.SetType(AIVariable::kTypeNumber);
    EXPECT_EQ(value.GetNumberValue(), 4.5f);

    value.SetType(AIVariable::kTypeBoolean);
    EXPECT_FALSE(value.GetBooleanValue());
    // The flag is made true first so that a payload left over from the boolean would show up as a
    // non-zero ID below.
    value.SetBooleanValue(true);
    value.SetType(AIVariable::kTypeObject);
    EXPECT_EQ(value.GetObjectSceneID(), 0u);
    EXPECT_EQ(value.GetObjectID(), 0u);

    // For the container kinds SetType also makes the container, so the value can be filled at once
    // without a null check on the matching getter.
    for (u8 kind : {AIVariable::kTypeTable, AIVariable::kTypeHashtable, AIVariable::kTypeXML}) {
        AIVariable container;
        ASSERT_TRUE(container.SetType(kind));
        EXPECT_EQ(container.GetType(), kind);
        EXPECT_TRUE(container.GetTableValue() != nullptr || container.GetHashtableValue() != nullptr ||
                    container.GetXMLValue() != nullptr);
    }
}

// GetLength counts the terminator, so "abc" has length 4. The empty string is the exception, with
// length 0 and no terminator counted.
TEST(AIVariable, StringsOwnExactBlocksAndReuseThem)
{
    AIVariable value = Text("abc");
    EXPECT_EQ(value.GetStringValue().GetLength(), 4u);
    const char* block = value.GetStringValue().GetBuffer();
    // "xyz" needs the same 4 bytes as "abc", so the block stays where it is and just its contents
    // change.
    value.SetStringValue(String("xyz"));
    EXPECT_EQ(value.GetStringValue().GetBuffer(), block) << "same length reuses the block";
    EXPECT_STREQ(value.GetStringValue().GetBuffer(), "xyz");

    value.SetStringValue(String());
    EXPECT_EQ(value.GetType(), AIVariable::kTypeString);
    EXPECT_EQ(value.GetStringValue().GetLength(), 0u);
    // The explicit size of 5 is needed because a plain literal would end at its first zero byte.
    // The bytes are kind 2 and a four-byte count.
    EXPECT_EQ(SaveBytes(value), std::string("\x02\0\0\0\0", 5)) << "empty string stores a count of 0";

    AIVariable self = Text("keep");
    // The argument is the value's own string: freeing the old block before copying from it would
    // read freed memory.
    self.SetStringValue(self.GetStringValue());
    EXPECT_STREQ(self.GetStringValue().GetBuffer(), "keep");
    // Asking a number for its string gives an empty string whose buffer is not null.
    EXPECT_STREQ(Number(1.0f).GetStringValue().GetBuffer(), "");
}

TEST(AIVariable, CopiesAreDeepAndCompareByContents)
{
    const AIVariable original = NestedTable();
    AIVariable copy = original;
    EXPECT_TRUE(copy == original);
    // Different containers with equal contents. The next line then changes the flag two levels
    // down in the copy, to show that inner tables are duplicated too and that comparison reaches
    // them.
    ASSERT_NE(copy.GetTableValue(), original.GetTableValue());
    (*copy.GetTableValue())[2].GetTableValue()->operator[](0).SetBooleanValue(false);
    EXPECT_TRUE((*original.GetTableValue())[2].GetTableValue()->operator[](0).GetBooleanValue());
    EXPECT_FALSE(copy == original);

    AIVariable hash;
    hash.SetType(AIVariable::kTypeHashtable);
    hash.GetHashtableValue()->Add(String("k"), Text("v"));
    AIVariable hashCopy = hash;
    EXPECT_TRUE(hashCopy == hash);
    // This time the original is changed, and the copy must keep its "v".
    hash.GetHashtableValue()->GetValueAt(0).SetNumberValue(2.0f);
    EXPECT_STREQ(hashCopy.GetHashtableValue()->GetValueAt(0).GetStringValue().GetBuffer(), "v");

    AIVariable xml;
    xml.SetType(AIVariable::kTypeXML);
    ASSERT_TRUE(xml.GetXMLValue()->CreateFromString("<a b=\"1\"/>"));
    AIVariable xmlCopy = xml;
    EXPECT_TRUE(xmlCopy == xml);
    EXPECT_NE(xmlCopy.GetXMLValue(), xml.GetXMLValue());

    AIVariable status = Number(1.0f);
    // The status is not part of the contents, yet assignment carries it along.
    status.SetStatus(AIVariable::kStatusSaving);
    AIVariable statusCopy;
    statusCopy = status;
    EXPECT_EQ(statusCopy.GetStatus(), AIVariable::kStatusSaving);

    AIVariable table = NestedTable();
    // The source range lies inside the table being replaced: elements 1 and 2 of {1, "two",
    // {true}}. They have to be copied before the old elements are freed, after which "two" is
    // element 0.
    table.SetTableValue(table.GetTableValue()->GetItems() + 1, 2);
    EXPECT_EQ(table.GetTableValue()->GetCount(), 2u) << "a table may be set from its own elements";
    EXPECT_STREQ((*table.GetTableValue())[0].GetStringValue().GetBuffer(), "two");
}

TEST(AIVariable, StoredFormRoundTripsWhatIsStored)
{
    const AIVariable table = NestedTable();
    const std::string bytes = SaveBytes(table);
    // Kind 4 comes first, then the count 3 with its lowest byte in front.
    EXPECT_EQ(bytes.substr(0, 5), std::string("\x04\x03\0\0\0", 5)) << "kind, then the element count";
    EXPECT_TRUE(LoadBytes(bytes) == table);

    AIVariable object;
    // An object reference comes back as an object with ID 0: its kind survives the round trip, its
    // target does not.
    object.SetObjectValue(3, 7);
    const AIVariable loadedObject = LoadBytes(SaveBytes(object));
    EXPECT_EQ(loadedObject.GetType(), AIVariable::kTypeObject);
    EXPECT_EQ(loadedObject.GetObjectID(), 0u);

    AIVariable hash;
    hash.SetType(AIVariable::kTypeHashtable);
    hash.GetHashtableValue()->Add(String("k"), Number(1.0f));
    // A hash table likewise keeps its kind and loses its entries: one goes in, none comes out.
    EXPECT_EQ(LoadBytes(SaveBytes(hash)).GetHashtableValue()->GetCount(), 0u);

    AIVariable xml;
    xml.SetType(AIVariable::kTypeXML);
    ASSERT_TRUE(xml.GetXMLValue()->CreateFromString("<root><item n=\"1\"/></root>"));
    EXPECT_TRUE(LoadBytes(SaveBytes(xml)) == xml);

    // Any non-zero byte loads as true.
    EXPECT_TRUE(LoadBytes(std::string("\x03\x07", 2)).GetBooleanValue());
}

// Load treats counts and sizes in the file as claims: it keeps what the bytes can back up and
// still reports success.
TEST(AIVariable, DamagedStoredFormsLoadWhatIsThere)
{
    // A table claiming four billion elements in a 9-byte file.
    const AIVariable huge = LoadBytes(std::string("\x04\xFF\xFF\xFF\xFF\x01\0\0\0", 9));
    EXPECT_EQ(huge.GetType(), AIVariable::kTypeTable);
    // After the count come just 01 00 00 00, which is the size of one element's section with no
    // body behind it. One element is therefore the most that can result.
    EXPECT_LE(huge.GetTableValue()->GetCount(), 1u);

    // A cut string, an unknown kind and an empty file.
    EXPECT_EQ(LoadBytes(std::string("\x02\x10\0\0\0ab", 7)).GetStringValue().GetLength(), 0u);
    // The string above claims 16 bytes and brings 2, which gives length 0 and not "ab".
    EXPECT_EQ(LoadBytes(std::string("\x09", 1)).GetType(), AIVariable::kTypeNil) << "unknown kinds load as nil";
    EXPECT_EQ(LoadBytes(std::string()).GetType(), AIVariable::kTypeNil);

    // Tables nested a thousand deep, each a lone element in its own section: the nesting is
    // cut at a bounded depth instead of exhausting the stack.
    std::string nested("\x01\0\0\0\0", 5);
    // Each turn wraps the bytes so far in a table of one element: kind, count 1, then the length
    // of the inner section. That adds 9 bytes a level, so 5 bytes grow to 14, then 23, and to
    // 9,005 after 1,000 levels.
    for (int level = 0; level < 1000; ++level) {
        std::string size(4, '\0');
        const u32 length = u32(nested.size());
        std::memcpy(size.data(), &length, 4);
        nested = std::string("\x04\x01\0\0\0", 5) + size + nested;
    }
    const AIVariable deep = LoadBytes(nested);
    u32 depth = 0;
    for (const AIVariable* value = &deep; value->GetType() == AIVariable::kTypeTable;
         value = &(*value->GetTableValue())[0]) {
        ++depth;
        // An empty table has no element 0 to step into, so the walk must end here.
        if (value->GetTableValue()->GetCount() == 0)
            break;
    }
    // The outermost table is counted as well, hence one more than the limit.
    EXPECT_EQ(depth, AIVariable::kMaximumStoredDepth + 1);

    // Every cut of a nested table loads without fault.
    const std::string bytes = SaveBytes(NestedTable());
    for (size_t length = 0; length < bytes.size(); ++length)
        LoadBytes(bytes.substr(0, length));
}

// Returning true makes an allocation fail. Other categories go through, so just the payloads of
// script values are hit.
bool FailAIAllocations(u32, MemoryTag tag)
{
    return tag == MemoryCategory::AI;
}

TEST(AIVariable, FailedPayloadAllocationLeavesNil)
{
    // Built before the injector is set, because its own tables and strings need memory.
    const AIVariable table = NestedTable();
    Memory::SetFailureInjector(FailAIAllocations);
    AIVariable value = Number(1.0f);
    const bool made = value.SetType(AIVariable::kTypeTable);
    AIVariable copy;
    copy = table;
    AIVariable xml;
    xml.SetType(AIVariable::kTypeXML);
    // The injector is removed before any check runs, so the checks and the cleanup work with
    // normal allocation.
    Memory::SetFailureInjector(nullptr);

    EXPECT_FALSE(made);
    // The former number is not restored: a change of kind that fails leaves nil, as does a failed
    // copy.
    EXPECT_EQ(value.GetType(), AIVariable::kTypeNil);
    EXPECT_EQ(value.GetTableValue(), nullptr);
    EXPECT_EQ(copy.GetType(), AIVariable::kTypeNil);
    EXPECT_EQ(xml.GetType(), AIVariable::kTypeNil);
}

// Object references resolve through the kernel's current game.
class AIVariableObjects : public ::testing::Test {
protected:
    void SetUp() override
    {
        kernel = Kernel::GetInstance();
        // The kernel is a singleton that an earlier test may have left running, so it is shut down
        // before Init.
        kernel->Shutdown();
        ASSERT_TRUE(kernel->Init(1));
        // Unlike a game handed over to the kernel, this one keeps the fixture's own reference
        // until TearDown releases it.
        game = CORVANE_NEW(Game, MemoryCategory::None);
        kernel->SetCurrentGame(game);
        scene.SetID(4);
        // The scene object is addressed by the pair scene 4, object 12. The other object carries
        // the runtime bit in its ID and belongs to no scene.
        sceneObject = kernel->GetObjectFactory()->CreateObject(0, 12);
        sceneObject->SetScene(&scene);
        runtimeObject = kernel->GetObjectFactory()->CreateObject(0, Object::kRuntimeIDBit | 5);
        // Registration is what lets the game find an object by its ID.
        game->RegisterObject(sceneObject);
        game->RegisterObject(runtimeObject);
    }
    void TearDown() override
    {
        game->UnregisterObject(sceneObject);
        game->UnregisterObject(runtimeObject);
        // The object must let go of the scene, which is a member of the fixture and outlives it
        // only until the fixture is destroyed.
        sceneObject->SetScene(nullptr);
        sceneObject->Release();
        runtimeObject->Release();
        kernel->SetCurrentGame(nullptr);
        game->Release();
        kernel->Shutdown();
    }

    Kernel* kernel = nullptr;
    Game* game = nullptr;
    Scene scene;
    Object* sceneObject = nullptr;
    Object* runtimeObject = nullptr;
};

// Copying resolves the reference: if no live object answers, the copy gets 0 for both IDs while
// the source keeps its own.
TEST_F(AIVariableObjects, CopyKeepsOnlyLiveObjects)
{
    AIVariable live;
    live.SetObjectValue(4, 12);
    EXPECT_EQ(live.GetObjectValue(), sceneObject);
    AIVariable copy = live;
    EXPECT_EQ(copy.GetObjectSceneID(), 4u);
    EXPECT_EQ(copy.GetObjectID(), 12u);

    AIVariable otherScene;
    otherScene.SetObjectValue(5, 12);
    AIVariable none;
    none.SetObjectValue(4, 0);
    // Pointers are used because a list of values would copy the references and clear them before
    // the test began.
    for (const AIVariable* source : {&otherScene, &none}) {
        AIVariable vanished = *source;
        EXPECT_EQ(vanished.GetObjectValue(), nullptr);
        EXPECT_EQ(vanished.GetObjectID(), 0u);
        EXPECT_EQ(vanished.GetObjectSceneID(), 0u);
    }

    // The object is still registered, but one that awaits destruction already counts as gone for
    // lookups and copies.
    sceneObject->SetState(Object::kStateDestructionPending, true);
    EXPECT_EQ(live.GetObjectValue(), nullptr);
    AIVariable pending = live;
    EXPECT_EQ(pending.GetObjectID(), 0u);
    sceneObject->SetState(Object::kStateDestructionPending, false);
}

TEST_F(AIVariableObjects, ForgetObjectMatchesRuntimeIDsEverywhereAndSceneIDsInTheirScene)
{
    // Built in place: copying a reference to an object that is not there would clear it.
    AIVariable outer;
    outer.SetType(AIVariable::kTypeTable);
    outer.GetTableValue()->AddEmpty(1, true);
    // This reference and the next point into table storage, so they hold only while their tables
    // are not resized. The four elements are therefore added before any is set.
    AIVariable& table = (*outer.GetTableValue())[0];
    table.SetType(AIVariable::kTypeTable);
    AIVariable::Table& elements = *table.GetTableValue();
    elements.AddEmpty(4, true);
    elements[0].SetObjectValue(4, 12);                        // the scene object
    elements[1].SetObjectValue(9, 12);                        // same ID, other scene
    elements[2].SetObjectValue(9, Object::kRuntimeIDBit | 5); // the runtime object, any scene
    elements[3].SetObjectValue(0, Object::kRuntimeIDBit | 6); // another runtime object

    // The scene object clears (4, 12) and leaves (9, 12), whose scene differs. The runtime object
    // clears its ID even under scene 9, and leaves the runtime ID 6. A null object changes
    // nothing.
    outer.ForgetObject(sceneObject);
    outer.ForgetObject(runtimeObject);
    outer.ForgetObject(nullptr);
    const AIVariable::Table& inner = *(*outer.GetTableValue())[0].GetTableValue();
    EXPECT_EQ(inner[0].GetObjectID(), 0u);
    EXPECT_EQ(inner[1].GetObjectID(), 12u);
    EXPECT_EQ(inner[2].GetObjectID(), 0u);
    EXPECT_EQ(inner[3].GetObjectID(), Object::kRuntimeIDBit | 6);
}

} // namespace

namespace {

// A chain of containers nested depth deep (tables, or tables and hash tables in turn), built in
// place as a script builds one through element handles; the innermost value is returned.
AIVariable& NestChain(AIVariable& root, u32 depth, bool tablesOnly = false)
{
    // A loop instead of recursion lets the chain grow to any depth. With depth 3 the levels are
    // table, hash table, table, and the returned value is the nil inside the last one.
    AIVariable* current = &root;
    for (u32 level = 0; level < depth; ++level) {
        if (tablesOnly || level % 2 == 0) {
            current->SetType(AIVariable::kTypeTable);
            current->GetTableValue()->AddEmpty(1, true);
            current = &(*current->GetTableValue())[0];
        } else {
            current->SetType(AIVariable::kTypeHashtable);
            current->GetHashtableValue()->AddEmpty(String("k"));
            current = &current->GetHashtableValue()->GetValueAt(0);
        }
    }
    return *current;
}

TEST_F(AIVariableObjects, NestingDeeperThanTheStackBearsIsWalkedReleasedAndRefusedWhereACopyRecurses)
{
    // At the limit a copy is whole and compares equal; one level more is refused whole.
    for (const u32 depth : {AIVariable::kMaximumNestingDepth, AIVariable::kMaximumNestingDepth + 1}) {
        AIVariable chain;
        NestChain(chain, depth).SetNumberValue(7.0f);
        AIVariable copy = chain;
        ASSERT_EQ(copy.GetType(), AIVariable::kTypeTable) << depth;
        // One level past the limit the copy is still a table but an empty one: the chain is
        // refused whole, not cut off at the limit.
        const bool whole = depth <= AIVariable::kMaximumNestingDepth;
        EXPECT_EQ(copy.GetTableValue()->GetCount(), whole ? 1u : 0u) << depth;
        EXPECT_EQ(copy == chain, whole) << depth;
        AIVariable again = chain;
        EXPECT_EQ(again.GetTableValue()->GetCount(), whole ? 1u : 0u) << "a refusal leaves nothing set: " << depth;
    }

    // Far deeper than any call stack: the walks that must reach everything do, and releasing the
    // chain (at the end of the scope) frees every level.
    AIVariable deep;
    NestChain(deep, 300000).SetObjectValue(0, runtimeObject->GetID());
    deep.ForgetObject(runtimeObject);
    const AIVariable* bottom = &deep;
    // The test walks down by loop as well, since a recursive walk over 300,000 levels would
    // exhaust the stack.
    while (bottom->GetType() == AIVariable::kTypeTable || bottom->GetType() == AIVariable::kTypeHashtable)
        bottom = bottom->GetType() == AIVariable::kTypeTable ? &(*bottom->GetTableValue())[0]
                                                              : &bottom->GetHashtableValue()->GetValueAt(0);
    EXPECT_EQ(bottom->GetType(), AIVariable::kTypeObject);
    EXPECT_EQ(bottom->GetObjectID(), 0u) << "the reference at the bottom is forgotten";
    // Past the limit comparison answers false even for a value and itself.
    EXPECT_FALSE(deep == deep) << "too deep to compare";
    AIVariable copy;
    // Setting a table from elements goes by the same limit as copying a value.
    copy.SetTableValue(deep.GetTableValue()->GetItems(), 1);
    EXPECT_EQ(copy.GetTableValue()->GetCount(), 0u);
    AIVariable tables;
    // Tables alone are used because a hash table's entries do not survive saving and loading,
    // which would end the chain at the second level.
    NestChain(tables, 300000, true);
    const AIVariable loaded = LoadBytes(SaveBytes(tables));
    EXPECT_EQ(loaded.GetType(), AIVariable::kTypeTable) << "saved, nested no deeper than a load reads";
}

} // namespace
