/*
 * Tests the byte record in which an object is stored: a save and load round trip, older and newer
 * versions, unknown controllers and kinds, kept resources, model names, and records that are cut
 * short or give false sizes. Records come from SaveRecord on a live object or from MakeRecord,
 * which lays out the bytes by hand for a chosen version. LoadRecord applies them to an object, and
 * the value found in a fake controller or attribute tells which section reached it. The last two
 * tests run on a kernel fixture, since they check how names are looked up. Objects, models and
 * resources are reference counted, so several tests compare counts before releasing what they
 * hold.
 */
#include "AnimClipTestsSupport.h"
#include "ObjectTestsSupport.h"

#include "EngineCore/HighLevel/Model/ObjectModel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"

#include <cstring>
#include <ctime>
#include <vector>

using namespace Corvane::EngineCore;
using namespace ObjectTestsSupport;

namespace {

constexpr u32 kShape = 4;
constexpr u32 kLight = 2;

// Hand-made records of any version.
class RecordBytes {
public:
    void U8(u8 v) { bytes.push_back(v); }
    void U16(u16 v) { Raw(&v, 2); }
    void U32(u32 v) { Raw(&v, 4); }
    void F32(f32 v) { Raw(&v, 4); }
    // The text is stored as a u32 length and then its characters without the terminating zero, so
    // an empty text still takes four bytes.
    void Text(const char* text)
    {
        U32(u32(std::strlen(text)));
        Raw(text, u32(std::strlen(text)));
    }
    // The size counts the content alone, not its own four bytes. A reader can thus step over a
    // section it has no use for, which the tests of missing creators rely on.
    void Section(const std::vector<u8>& content)
    {
        U32(u32(content.size()));
        bytes.insert(bytes.end(), content.begin(), content.end());
    }
    // Takes eight bytes: the size 4, then the value. The offsets counted from the end of a record
    // in later tests depend on this.
    void ValueSection(u32 value)
    {
        RecordBytes inner;
        inner.U32(value);
        Section(inner.bytes);
    }
    // Copies the value as it lies in memory, with no padding between fields. The expected byte
    // lists below are little-endian: 14 is written 14, 0, 0, 0.
    void Raw(const void* data, u32 size)
    {
        const u8* p = static_cast<const u8*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }

    std::vector<u8> bytes;
};

// What MakeRecord is to write, set by designated initializers. Fields the chosen version does not
// store are ignored.
struct OldRecord {
    u8 version;
    u32 kinds = 0;
    u32 flags = 0;
    // These four defaults differ from what the loader fills in for a missing field (100, 100, 125
    // and 0.5), so a test can tell a value that was read from one that was filled in.
    f32 activation = 30.0f;
    f32 clipIn = 80.0f;
    f32 clipOut = 90.0f;
    f32 fadeTime = 2.0f;
    u32 transformFlags = 0x1F0000;
    // Stated apart from kinds, because in the oldest versions kinds is a code rather than a bit
    // mask and its bits do not tell how many sections follow. The caller has to keep the two in
    // step.
    u32 sections = 0;
    // Not owned: the text must live until MakeRecord has returned.
    const char* model = "";
};

// kinds and flags are written as given; one value section per controller bit and per section
// asked for the attributes.
std::vector<u8> MakeRecord(const OldRecord& r)
{
    // The order of the writes is the format. With version 52, no sections and an empty model name
    // the record has 104 bytes: 16 up to the flags, 16 of distances and fade time, 4 of transform
    // flags, 40 of placement, 12 of shear, 4 of name length, 4 of reserved section and 8 of kept
    // section.
    RecordBytes b;
    b.U32(r.kinds);
    b.U8(r.version);
    b.U8(0);
    b.U16(0);
    b.U32(5);
    b.U32(r.flags);
    if (r.version <= 16)
        b.Text("old name");
    if (r.version >= 21)
        b.F32(r.activation);
    if (r.version >= 22)
        b.F32(r.clipIn);
    if (r.version >= 26) {
        b.F32(r.clipOut);
        b.F32(r.fadeTime);
    }
    if (r.version >= 10)
        b.U32(r.transformFlags);
    // The third float comes back as the z translation, which the version test compares with 3 to
    // show that the optional fields before it were read with the right widths.
    const f32 placement[] = {1, 2, 3, 0, 0, 0, 1, 1, 1, 1};
    b.Raw(placement, sizeof(placement));
    if (r.version >= 35) {
        const f32 shear[] = {0, 0, 0};
        b.Raw(shear, sizeof(shear));
    }
    b.Text(r.model);
    // The reserved section, here a bare size of zero.
    b.Section({});
    // Sections follow in ascending slot order and hold 100 plus the slot, so a controller given
    // the wrong section shows a wrong value. The animation controller, in slot 1, gets 101.
    for (u32 slot = 0; slot < ObjectControllerType::kCount; ++slot)
        if (r.flags & ObjectControllerType::BitOf(slot))
            b.ValueSection(100 + slot);
    for (u32 i = 0; i < r.sections; ++i)
        b.ValueSection(200 + i);
    if (r.version >= 44)
        b.Section({0, 0, 0, 0});
    return b.bytes;
}

// A resource with no file behind it: loading and saving simply report success, and Release gives
// back one reference.
class TestResource : public Resource {
public:
    TestResource(u32 type, const char* resourceName) : Resource(type) { name = resourceName; }
    void Release() override { ReleaseReference(this); }
    bool Load() override { return true; }
    bool Reload() override { return true; }
    bool Save(const String&) override { return true; }
};

using ObjectRecord = ObjectTest;

// Builds an object with settings unlike those MakeRecord writes, three kinds and two controllers.
// The caller owns the returned reference and has to release it.
Object* MakeRichObject(ObjectFactory& factory)
{
    Object* object = factory.CreateObject(ObjectType::kShape | ObjectType::kLight | ObjectType::kProjector, 0);
    object->SetID(1234);
    object->SetFlags(Object::kFlagVisible | Object::kFlagStored | Object::kFlagFrustumActivation, true);
    // The 60 does not survive a save: the round trip test expects 40 back as the out-distance.
    object->SetActivationDistances(40.0f, 60.0f);
    object->SetClippingDistances(70.0f, 95.0f);
    object->SetFadeTime(0.25f);
    object->GetTransform().SetTranslation({1.5f, -2.0f, 3.25f}, kParentSpace);
    object->GetTransform().SetScale({2, 2, 2});
    object->GetTransform().SetShear({0.5f, 0, 0});
    Fake(object, kShape)->value = 11;
    Fake(object, kLight)->value = 22;
    // EXPECT rather than ASSERT, since a failing ASSERT returns without a value and so cannot
    // stand in a function that returns a pointer.
    EXPECT_TRUE(object->CreateAIController());
    EXPECT_TRUE(object->CreateNAVController());
    FakeAt(object, ObjectControllerType::kIndexAI)->value = 33;
    return object;
}

TEST_F(ObjectRecord, SaveLoadSaveIsByteIdentical)
{
    Object* original = MakeRichObject(*factory);
    const std::vector<u8> first = SaveRecord(*original);
    ASSERT_GE(first.size(), 8u);
    // The version byte follows the four bytes of kinds.
    EXPECT_EQ(first[4], 52);

    // Starts with a kind that is not in the record, so the check of the kinds also shows that
    // loading replaces what the object had.
    Object* loaded = factory->CreateObject(ObjectType::kSfx, 0);
    ASSERT_TRUE(LoadRecord(*loaded, first));
    EXPECT_EQ(loaded->GetKinds(), ObjectType::kShape | ObjectType::kLight | ObjectType::kProjector);
    EXPECT_EQ(loaded->GetID(), 1234u);
    EXPECT_EQ(Fake(loaded, kShape)->value, 11u);
    EXPECT_EQ(Fake(loaded, kLight)->value, 22u);
    EXPECT_EQ(FakeAt(loaded, ObjectControllerType::kIndexAI)->value, 33u);
    EXPECT_NE(loaded->GetController(ObjectControllerType::kIndexNavigation), nullptr);
    // The out-distance is not stored.
    EXPECT_EQ(loaded->GetActivationOutDistance(), 40.0f);
    EXPECT_EQ(loaded->GetClippingOutDistance(), 95.0f);
    EXPECT_EQ(loaded->GetTransform().GetShear().x, 0.5f);
    // Holds although the out-distance has changed from 60 to 40, because that distance is not part
    // of the record.
    EXPECT_EQ(SaveRecord(*loaded), first);
    loaded->Release();
    original->Release();
}

TEST_F(ObjectRecord, OldVersionsMapKindsAndFillMissingFields)
{
    struct Case {
        OldRecord record;
        u32 kinds;
        f32 activationOut;
        f32 clipIn;
        f32 clipOut;
        f32 fadeTime;
        u32 transformOptions;
    };
    // Old kinds are read by version: 4 is a code that gives no kind in version 5 but the light bit
    // in version 19. A clip-out distance that is missing or below the clip-in distance becomes
    // clip-in plus 5: version 24 gives 80 and 85, and the stored pair 200 and 150 gives 200 and
    // 205. Version 60, above the 52 that is saved, still loads.
    const Case cases[] = {
        // Version 5: kinds is a code; no distances, no transform flags.
        {{.version = 5, .kinds = 2, .sections = 1}, ObjectType::kShape, 100, 100, 125, 0.5f, 0x1F0000},
        {{.version = 5, .kinds = 4}, 0, 100, 100, 125, 0.5f, 0x1F0000},
        {{.version = 7, .kinds = 7, .sections = 1}, ObjectType::kSensor, 100, 100, 125, 0.5f, 0x1F0000},
        // Up to version 19 translation follows the inherit options; from 21 on the activation
        // distance is stored.
        {{.version = 19, .kinds = 0x4, .transformFlags = 0x20000 | 0x100000, .sections = 1},
         ObjectType::kLight, 100, 100, 125, 0.5f, 0x20000 | 0x80000},
        {{.version = 21, .transformFlags = 0x20000 | 0x100000}, 0, 30, 100, 125, 0.5f, 0x20000 | 0x100000},
        {{.version = 24, .kinds = 0}, 0, 30, 80, 85, 0.5f, 0x1F0000},
        {{.version = 52, .clipIn = 200, .clipOut = 150}, 0, 30, 200, 205, 2.0f, 0x1F0000},
        {{.version = 60, .kinds = 0x10, .sections = 1}, ObjectType::kShape, 30, 80, 90, 2.0f, 0x1F0000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.record.version));
        Object* object = factory->CreateObject(0, 0);
        u32 consumed = 0;
        const std::vector<u8> bytes = MakeRecord(c.record);
        ASSERT_TRUE(LoadRecord(*object, bytes, &consumed));
        // The whole record must be used up; a field read or skipped wrongly for this version would
        // leave a difference here.
        EXPECT_EQ(consumed, bytes.size());
        EXPECT_EQ(object->GetKinds(), c.kinds);
        EXPECT_EQ(object->GetActivationOutDistance(), c.activationOut);
        EXPECT_EQ(object->GetClippingInDistance(), c.clipIn);
        EXPECT_EQ(object->GetClippingOutDistance(), c.clipOut);
        EXPECT_EQ(object->GetFadeTime(), c.fadeTime);
        EXPECT_EQ(object->GetTransform().GetFlags() & Transform::kAllOptions, c.transformOptions);
        EXPECT_EQ(object->GetTransform().GetTranslation().z, 3.0f);
        if (c.kinds != 0) {
            // The kind's bit number is its attribute slot: 0x10 gives slot 4, the shape. The sole
            // attribute section holds 200.
            EXPECT_EQ(Fake(object, __builtin_ctz(c.kinds))->value, 200u);
        }
        object->Release();
    }
}

TEST_F(ObjectRecord, ControllerWithoutCreatorIsSkippedWhole)
{
    // The AI section, holding 100, now has nobody to read it. It must be stepped over by its size
    // so that animation still gets 101 and the shape 200, and the AI bit must be gone from the
    // object's flags.
    ObjectController::SetCreator(ObjectControllerType::kIndexAI, [](Object&) -> ObjectController* { return nullptr; });
    OldRecord record{.version = 52, .kinds = ObjectType::kShape,
                     .flags = ObjectControllerType::kAI | ObjectControllerType::kAnimation, .sections = 1};
    Object* object = factory->CreateObject(0, 0);
    u32 consumed = 0;
    const std::vector<u8> bytes = MakeRecord(record);
    ASSERT_TRUE(LoadRecord(*object, bytes, &consumed));
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_EQ(object->GetFlags() & ObjectControllerType::kAll, ObjectControllerType::kAnimation);
    EXPECT_EQ(FakeAt(object, ObjectControllerType::kIndexAnimation)->value, 101u);
    EXPECT_EQ(Fake(object, kShape)->value, 200u);
    object->Release();
}

TEST_F(ObjectRecord, KindWithoutCreatorIsSkippedWhole)
{
    // The light has the lower bit, so its section comes first and holds 200. The shape must get
    // the second one, 201; reading 200 would mean that the light's section had not been skipped.
    ObjectAttributes::SetCreator(kLight, {[]() -> ObjectAttributes* { return nullptr; }, nullptr});
    OldRecord record{.version = 52, .kinds = ObjectType::kLight | ObjectType::kShape, .sections = 2};
    Object* object = factory->CreateObject(0, 0);
    u32 consumed = 0;
    const std::vector<u8> bytes = MakeRecord(record);
    ASSERT_TRUE(LoadRecord(*object, bytes, &consumed));
    EXPECT_EQ(consumed, bytes.size());
    EXPECT_EQ(object->GetKinds(), ObjectType::kShape);
    EXPECT_EQ(Fake(object, kShape)->value, 201u);
    object->Release();
}

TEST_F(ObjectRecord, ControllerHoldingNothingIsDroppedAfterLoad)
{
    Object* object = factory->CreateObject(0, 0);
    ASSERT_TRUE(object->CreateAIController());
    // A fake with value 0 counts as holding nothing, so after the round trip neither the flag nor
    // the controller may remain.
    FakeAt(object, ObjectControllerType::kIndexAI)->value = 0;
    const std::vector<u8> bytes = SaveRecord(*object);
    Object* loaded = factory->CreateObject(0, 0);
    ASSERT_TRUE(LoadRecord(*loaded, bytes));
    EXPECT_FALSE(loaded->HasFlags(ObjectControllerType::kAI));
    EXPECT_EQ(loaded->GetController(ObjectControllerType::kIndexAI), nullptr);
    loaded->Release();
    object->Release();
}

TEST_F(ObjectRecord, LoadReplacesAttributesControllersAndKeptResources)
{
    Object* object = MakeRichObject(*factory);
    TestResource* kept = CORVANE_NEW(TestResource, MemoryCategory::Resources, ResourceType::Texture,
                                     "@@ImPOrT@@Stone");
    // The first call adds a reference, bringing the count to 2. The repeat is refused and leaves
    // the count as it was.
    ASSERT_TRUE(object->AddKeptResource(kept));
    EXPECT_FALSE(object->AddKeptResource(kept));
    EXPECT_EQ(kept->GetRefCount(), 2u);
    const std::vector<u8> bytes = SaveRecord(*object);
    // The kept-resource section ends the record: count 1, type 1, "Stone".
    const std::vector<u8> tail(bytes.end() - 18, bytes.end());
    const std::vector<u8> expected = {14, 0, 0, 0, 1, 0, 0, 0, 1, 5, 0, 0, 0, 'S', 't', 'o', 'n', 'e'};
    EXPECT_EQ(tail, expected);

    // The new record lists no kept resources, controllers or old kinds, so loading it must drop
    // what the object held. The count of 1 below shows that the object gave its reference back.
    ASSERT_TRUE(LoadRecord(*object, MakeRecord({.version = 52, .kinds = ObjectType::kSfx, .sections = 1})));
    EXPECT_EQ(object->GetKinds(), ObjectType::kSfx);
    EXPECT_EQ(object->GetFlags() & ObjectControllerType::kAll, 0u);
    EXPECT_TRUE(object->GetKeptResources().IsEmpty());
    EXPECT_EQ(kept->GetRefCount(), 1u);
    kept->Release();
    object->Release();
}

// A record names up to a quarter of a million kept resources: adding them is n log n, in their
// order, each once, repeats and those kept already giving their reference back.
TEST_F(ObjectRecord, ManyKeptResourcesAreTakenInNLogNInTheirOrder)
{
    constexpr u32 kCount = 200000;
    Object* object = factory->CreateObject(0, 0);
    std::vector<Resource*> resources;
    // The resources share one type and one name, yet each must be kept, so repeats have to be told
    // by the resource itself and not by its name.
    for (u32 i = 0; i < kCount; ++i)
        resources.push_back(CORVANE_NEW(TestResource, MemoryCategory::Resources, ResourceType::Texture, "@@ImPOrT@@K"));
    // Kept before the list arrives, so the list's own entry for it is a repeat and the final order
    // begins 1, 0, 2.
    ASSERT_TRUE(object->AddKeptResource(resources[1]));
    // Each entry of the list carries one reference of its own.
    std::vector<Resource*> list(resources.begin(), resources.end());
    list.push_back(resources[7]);
    list.push_back(resources[0]);
    // TakeKeptResources takes over these references. Resource 7 stands twice in the list and so
    // has 3 here: the test's own and two from the list. One of those must be given back, which
    // leaves 2.
    for (Resource* resource : list)
        resource->AddRef();
    timespec start{}, end{};
    // Processor time of this thread, so other load on the machine does not count against the
    // limit.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
    object->TakeKeptResources(list.data(), u32(list.size()));
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
    // A fault limit: a search per entry takes minutes here under the sanitizers.
    EXPECT_LT(double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9, 5.0);
    const auto& kept = object->GetKeptResources();
    ASSERT_EQ(kept.GetCount(), kCount);
    EXPECT_EQ(kept[0], resources[1]) << "what was kept stays first";
    EXPECT_EQ(kept[1], resources[0]);
    EXPECT_EQ(kept[kCount - 1], resources[kCount - 1]);
    for (u32 i : {0u, 1u, 7u, kCount - 1})
        EXPECT_EQ(resources[i]->GetRefCount(), 2u) << i;
    object->Release();
    for (Resource* resource : resources) {
        EXPECT_EQ(resource->GetRefCount(), 1u);
        resource->Release();
    }
}

TEST_F(ObjectRecord, MissingModelGetsAPlaceholderThatSavesItsName)
{
    RecordBytes b;
    std::vector<u8> bytes = MakeRecord({.version = 52});
    // Replace the empty model name (just before the reserved section, the kept section and the
    // u32 of the empty name) with "Trees/Oak".
    const size_t nameAt = bytes.size() - 4 - 4 - 8;
    bytes.erase(bytes.begin() + long(nameAt), bytes.begin() + long(nameAt) + 4);
    b.Text("Trees/Oak");
    bytes.insert(bytes.begin() + long(nameAt), b.bytes.begin(), b.bytes.end());

    Object* object = factory->CreateObject(0, 0);
    Log::PushWarningMute();
    ASSERT_TRUE(LoadRecord(*object, bytes));
    Log::PopWarningMute();
    ASSERT_NE(object->GetModel(), nullptr);
    EXPECT_EQ(object->GetModel()->GetName(), "Trees/Oak");
    // The placeholder lives by the object's reference, so releasing the object at the end must
    // bring the model count back to 0.
    EXPECT_EQ(object->GetModel()->GetRefCount(), 1u) << "only the object holds it";
    EXPECT_EQ(modelFactory->GetModelCount(), 1u);
    // Saved as read, but for the transform's stale bit.
    std::vector<u8> expected = bytes;
    // Byte 32 is the lowest byte of the transform flags: 16 bytes up to the object's flags and 16
    // of distances and fade time come before it.
    expected[32] |= Transform::kStale;
    EXPECT_EQ(SaveRecord(*object), expected);
    object->Release();
    EXPECT_EQ(modelFactory->GetModelCount(), 0u);
}

TEST_F(ObjectRecord, CutRecordsFailCleanly)
{
    Object* original = MakeRichObject(*factory);
    const std::vector<u8> whole = SaveRecord(*original);
    original->Release();
    Log::PushWarningMute();
    // Tries each length from one byte to one short of the whole. The kept section ends the record,
    // so even the loss of its last byte must make the load fail.
    for (size_t cut = 1; cut < whole.size(); ++cut) {
        Object* object = factory->CreateObject(0, 0);
        const std::vector<u8> bytes(whole.begin(), whole.begin() + long(cut));
        EXPECT_FALSE(LoadRecord(*object, bytes)) << "cut at " << cut;
        object->Release();
    }
    Log::PopWarningMute();
}

TEST_F(ObjectRecord, LyingSizesFailCleanly)
{
    const std::vector<u8> base = MakeRecord({.version = 52, .kinds = ObjectType::kShape,
                                             .flags = ObjectControllerType::kAnimation, .sections = 1});
    // Offsets from the end: kept section (8 bytes), shape section (8), animation section (8),
    // reserved section (4).
    struct Lie {
        const char* what;
        size_t fromEnd;
        u32 value;
    };
    // The large values also test the bounds arithmetic. In this record of 120 bytes the kept
    // section's content starts at 116, and 116 + 0xFFFFFFF0 wraps to 100 in 32 bits, which would
    // look like a position inside the record. The 1000 is a plain overrun without wrapping.
    const Lie lies[] = {
        {"kept-resource count", 4, 0x40000000},
        {"kept-resource section size", 8, 0xFFFFFFF0},
        {"attribute section size", 16, 0x7FFFFFFF},
        {"controller section size", 24, 1000},
        {"reserved section size", 28, 0xFFFFFFFF},
        {"model name length", 32, 0xFFFFFF00},
    };
    Log::PushWarningMute();
    for (const Lie& lie : lies) {
        std::vector<u8> bytes = base;
        std::memcpy(bytes.data() + bytes.size() - lie.fromEnd, &lie.value, 4);
        Object* object = factory->CreateObject(0, 0);
        EXPECT_FALSE(LoadRecord(*object, bytes)) << lie.what;
        // A refused record must not leave kept resources behind on the object.
        EXPECT_TRUE(object->GetKeptResources().IsEmpty()) << lie.what;
        object->Release();
    }
    Log::PopWarningMute();
}

} // namespace

namespace {

using KeptNames = AnimTestsSupport::KernelFixture;
using ModelNames = AnimTestsSupport::KernelFixture;

} // namespace

// Each kept name that cannot be had is searched for in every pack and on disk: past the limit of
// such names the rest are not looked up, so a name after them is not kept however it names a
// resource that exists.
TEST_F(KeptNames, NamesPastTheMissingLimitAreNotLookedUp)
{
    std::string clip;
    AnimTestsSupport::PutU32(clip, 0);
    ASSERT_TRUE(WriteResource(ClipPath("A"), 6, clip));
    const u32 limit = ResourceLimits::kMaxMissingListedNames;
    const struct {
        u32 missing;
        // Whether the existing clip, listed after the missing names, is expected to be kept. With
        // one name fewer than the limit it is still looked up; at the limit it is not.
        bool kept;
    } cases[] = {{limit - 1, true}, {limit, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        RecordBytes kept;
        kept.U32(c.missing + 1);
        for (u32 i = 0; i < c.missing; ++i) {
            kept.U8(u8(ResourceType::AnimClip));
            kept.Text(("Missing" + std::to_string(i)).c_str());
        }
        kept.U8(u8(ResourceType::AnimClip));
        kept.Text("A");
        // The record's own kept section (an empty list) ends it: this one takes its place.
        std::vector<u8> record = MakeRecord({.version = 52});
        // Drops the empty kept section, 4 bytes of size and 4 of count.
        record.resize(record.size() - 8);
        RecordBytes section;
        section.Section(kept.bytes);
        record.insert(record.end(), section.bytes.begin(), section.bytes.end());
        Object* object = kernel->GetObjectFactory()->CreateObject(0, 0);
        ASSERT_NE(object, nullptr);
        // Passing the limit is no error: the record loads in both cases and just the list of kept
        // resources differs.
        EXPECT_TRUE(LoadRecord(*object, record));
        EXPECT_EQ(object->GetKeptResources().GetCount(), c.kept ? 1u : 0u);
        object->Release();
    }
}

// Within a load (a scene's, a model's), each model name of no file is searched for in every pack
// and on disk and gets an empty record: past the limit of such names the rest are neither looked
// up nor given a record, while a listed model is still found by its name.
TEST_F(ModelNames, NamesPastTheMissingLimitAreNotLookedUp)
{
    ObjectModelFactory* models = kernel->GetObjectModelFactory();
    ASSERT_NE(models, nullptr);
    ObjectModel* listed = models->CreateObjectModel(0);
    ASSERT_NE(listed, nullptr);
    String listedName(kernel->GetResourceFolder());
    // The model's own name begins with the resource folder, while the record below says just
    // "Listed"; the lookup has to match the two.
    listedName.Append("Listed");
    listed->SetName(listedName);
    // Taken after the listed model was made, so the later difference counts the placeholders
    // alone.
    const u32 before = models->GetModelCount();
    const u32 limit = ResourceLimits::kMaxMissingListedNames;
    std::vector<Object*> objects;
    // Returns a borrowed pointer. The object stays in the list until the end of the test, and with
    // it the model it holds.
    auto loadNaming = [&](const std::string& name) {
        Object* object = kernel->GetObjectFactory()->CreateObject(0, 0);
        EXPECT_TRUE(LoadRecord(*object, MakeRecord({.version = 52, .model = name.c_str()})));
        objects.push_back(object);
        return object->GetModel();
    };
    {
        // The limit counts within the life of this pass, hence the inner block: once it closes, a
        // missing name gets a record again.
        ObjectModelFactory::NamePass pass(models);
        for (u32 i = 0; i < limit; ++i)
            EXPECT_NE(loadNaming("Missing" + std::to_string(i)), nullptr) << i;
        EXPECT_EQ(loadNaming("PastTheLimit"), nullptr);
        EXPECT_EQ(loadNaming("Listed"), listed);
    }
    // One record for each missing name up to the limit. Neither the name past it nor the listed
    // model adds another.
    EXPECT_EQ(models->GetModelCount(), before + limit);
    EXPECT_NE(loadNaming("AfterThePass"), nullptr) << "a new load looks names up again";
    for (Object* object : objects)
        object->Release();
    listed->Release();
}
