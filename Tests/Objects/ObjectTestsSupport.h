/*
 * Supplies the fakes, file helpers and fixture that the object tests share. The fixture registers
 * a creator per attribute kind and controller slot, so objects made by its factory are filled with
 * fakes, which write each hook they receive to one shared log. Fakes also save, load and copy a
 * single value, which lets record tests follow data through a real file. Fakes must be registered
 * before an object is created, since the lookup helpers cast whatever they find in a slot without
 * checking its type.
 */
#pragma once

// Stand-in attribute kinds and controllers that record what the object asks of them, and
// helpers that move object records through real files.
#include "EngineCore/HighLevel/Model/ObjectModelFactory.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "../SceneSupport/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace ObjectTestsSupport {

using namespace Corvane::EngineCore;

// A static inside an inline function is one object for the whole program, so fakes and tests in
// different source files see the same log.
inline std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// Records "<what> <kind index>"; its section holds one u32 value.
class FakeAttributes : public ObjectAttributes {
public:
    explicit FakeAttributes(u32 kindIndex) : kind(kindIndex) {}

    bool Load(File& file, u8 /*version*/) override
    {
        const bool opened = file.BeginReadSection();
        // A section too small for the value leaves the old one in place and still counts as
        // loaded; the result depends only on whether the section opened.
        if (file.GetCurrentSectionSize() >= 4)
            file.ReadUInt32(value);
        file.EndReadSection();
        return opened;
    }
    bool Save(File& file) override
    {
        file.BeginWriteSection();
        file.WriteUInt32(value);
        file.EndWriteSection();
        return true;
    }
    // The source must hold this same kind as a fake, because the looked-up pointer is cast and
    // read directly.
    bool CopyFrom(const Object& source) override
    {
        value = static_cast<const FakeAttributes*>(source.GetAttributesAt(kind))->value;
        return true;
    }
    void Update(f32 /*dt*/) override { Record("Update"); }
    void OnObjectActivated() override { Record("Activated"); }
    void OnObjectDeactivated() override { Record("Deactivated"); }
    void OnSceneChanging(Scene* scene) override { Record(scene != nullptr ? "SceneChanging" : "SceneLeaving"); }
    void OnSceneChanged() override { Record("SceneChanged"); }
    // The box is written even when the answer is false, which lets a test check how the object
    // treats the box of a kind that declines.
    bool ComputeBoundingBox(Box& out) override
    {
        out = box;
        return hasBox;
    }
    // Children, as a group would list them (not owned here).
    u32 GetChildCount() const override { return u32(children.size()); }
    Object* GetChildAt(u32 index) const override { return index < children.size() ? children[index] : nullptr; }

    // Gives entries such as "Update 3"; the exact text matters, as tests compare whole strings.
    void Record(const char* what) const { Calls().push_back(std::string(what) + " " + std::to_string(kind)); }

    u32 kind;
    u32 value = 0;
    bool hasBox = false;
    Box box;
    std::vector<Object*> children;
};

// Its section holds one u32 value; a value of 0 means it holds nothing to run.
class FakeController : public ObjectController {
public:
    FakeController(Object* owner, u32 slot) : ObjectController(owner), index(slot) {}

    // Frees the block that CreateFakeController allocated, through its concrete type. The
    // controller must not be used after this call.
    void Destroy() override
    {
        FakeController* self = this;
        Memory::Free(self, true);
    }
    bool Load(File& file, u8 /*version*/) override
    {
        const bool opened = file.BeginReadSection();
        if (file.GetCurrentSectionSize() >= 4)
            file.ReadUInt32(value);
        file.EndReadSection();
        return opened;
    }
    // Writes the same single-value section that Load reads, so a saved controller can be loaded
    // back.
    bool Save(File& file) override
    {
        file.BeginWriteSection();
        file.WriteUInt32(value);
        file.EndWriteSection();
        return true;
    }
    bool IsEmptyAfterLoad() const override { return value == 0; }
    bool CopyFrom(const ObjectController& source) override
    {
        value = static_cast<const FakeController&>(source).value;
        return true;
    }
    void Update(const Object* /*camera*/, f32 /*dt*/) override { Record("Update"); }
    void Reset() override { Record("Reset"); }
    void OnObjectActivated() override { Record("Activated"); }
    void OnObjectDeactivated() override { Record("Deactivated"); }

    // The "c" keeps controller slots apart from attribute kinds, so "Update c2" and "Update 2" are
    // different events.
    void Record(const char* what) const { Calls().push_back(std::string(what) + " c" + std::to_string(index)); }

    u32 index;
    // Starts above zero so that a new controller does not count as empty; loading a 0 is what
    // makes it so.
    u32 value = 7;
};

// The kind is a template argument because the creator takes no parameters. Each index gets its own
// function, which can be registered as a plain pointer.
template <u32 kKind>
ObjectAttributes* CreateFakeAttributes()
{
    return CORVANE_NEW(FakeAttributes, MemoryCategory::Objects, kKind);
}

// Casts back to the concrete type before freeing, to match the type used for the allocation.
inline void DestroyFakeAttributes(ObjectAttributes* attributes)
{
    FakeAttributes* fake = static_cast<FakeAttributes*>(attributes);
    Memory::Free(fake, true);
}

template <u32 kSlot>
ObjectController* CreateFakeController(Object& owner)
{
    return CORVANE_NEW(FakeController, MemoryCategory::Objects, &owner, kSlot);
}

// Expands to one SetCreator call for each index in the sequence, so a sequence from 0 to the count
// fills every slot.
template <u32... kKinds>
void InstallFakeAttributes(std::integer_sequence<u32, kKinds...>)
{
    (ObjectAttributes::SetCreator(kKinds, {&CreateFakeAttributes<kKinds>, &DestroyFakeAttributes}), ...);
}

template <u32... kSlots>
void InstallFakeControllers(std::integer_sequence<u32, kSlots...>)
{
    (ObjectController::SetCreator(kSlots, &CreateFakeController<kSlots>), ...);
}

// Valid only while the fakes are registered, since the cast is not checked. Tests use it to plant
// values and boxes in an object.
inline FakeAttributes* Fake(const Object* object, u32 kindIndex)
{
    return static_cast<FakeAttributes*>(object->GetAttributesAt(kindIndex));
}

inline FakeController* FakeAt(const Object* object, u32 slot)
{
    return static_cast<FakeController*>(object->GetController(slot));
}

inline std::string TempPath(const std::string& name) { return TestFiles::TempPath("objects", name); }

using TestFiles::ReadWholeFile;
using TestFiles::WriteWholeFile;

// Returns the exact bytes an object writes. The file name is fixed, so each call replaces the
// previous record.
inline std::vector<u8> SaveRecord(Object& object)
{
    const std::string path = TempPath("record.bin");
    File file;
    EXPECT_TRUE(file.OpenForSave(path.c_str(), true));
    object.Save(file);
    // Must come before the read below, so that everything written has reached the file.
    file.Close();
    return ReadWholeFile(path);
}

// Loads the bytes as a record; the cursor after the load is reported through consumed.
inline bool LoadRecord(Object& object, const std::vector<u8>& bytes, u32* consumed = nullptr)
{
    const std::string path = TempPath("record_in.bin");
    WriteWholeFile(path, bytes);
    File file;
    // On this path consumed is left untouched; after a successful open it is set even if the load
    // fails.
    if (!file.OpenForLoad(path.c_str(), true))
        return false;
    const bool loaded = object.Load(file);
    if (consumed != nullptr)
        *consumed = file.GetCursor();
    file.Close();
    return loaded;
}

// Every test gets fresh factories and the stand-in kinds and controllers in every slot.
class ObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Drops what an earlier test logged, since the log outlives the fixture.
        Calls().clear();
        InstallFakeAttributes(std::make_integer_sequence<u32, ObjectType::kCount>());
        InstallFakeControllers(std::make_integer_sequence<u32, ObjectControllerType::kCount>());
        factory = new ObjectFactory();
        modelFactory = new ObjectModelFactory();
    }
    void TearDown() override
    {
        // The factories go in reverse order of creation, and before the creators are cleared, so
        // the fakes' destroy functions are still registered while they are deleted.
        delete modelFactory;
        delete factory;
        for (u32 i = 0; i < ObjectType::kCount; ++i)
            ObjectAttributes::SetCreator(i, {});
        // Clearing the slots keeps the fakes from reaching other tests in the same program.
        for (u32 i = 0; i < ObjectControllerType::kCount; ++i)
            ObjectController::SetCreator(i, nullptr);
    }

    ObjectFactory* factory = nullptr;
    ObjectModelFactory* modelFactory = nullptr;
};

} // namespace ObjectTestsSupport
