/*
 * Checks how an animation bank maps clip indices to shared, reference-counted clips, whether it is
 * read from a file or filled through SetClip. The file tests build a body byte by byte, write it
 * with a version number, load it through the resource factory and compare what the bank holds. The
 * others start from a temporary bank. SetUp writes clips A, B and C, so those names can be found,
 * while names such as Missing cannot. Each test releases the banks and clips it obtains, and the
 * counts it checks include its own references.
 */
#include "AnimClipTestsSupport.h"

#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"

#include <gtest/gtest.h>

#include <ctime>

using namespace Corvane::EngineCore;
using namespace AnimTestsSupport;

namespace {

class AnimBankTest : public KernelFixture {
protected:
    void SetUp() override
    {
        KernelFixture::SetUp();
        std::string empty;
        // A body of one zero word is enough for a clip to load; the tests care only about its name
        // and its reference count.
        PutU32(empty, 0);
        for (const char* name : {"A", "B", "C"})
            ASSERT_TRUE(WriteResource(ClipPath(name), 6, empty));
    }

    // The caller gets a reference and must release it. A file that cannot be read gives null, so a
    // test checks the result before using it.
    AnimBank* Load(const std::string& name)
    {
        return static_cast<AnimBank*>(
            kernel->GetResourceFactory()->GetResource(ResourceType::AnimBank, String(name.c_str()), String(), false));
    }
};

// Lists index and clip name in the bank's own order. The loop counts positions, which differ from
// clip indices as soon as the indices have gaps.
std::vector<std::pair<u32, std::string>> Contents(const AnimBank& bank)
{
    std::vector<std::pair<u32, std::string>> contents;
    for (u32 i = 0; i < bank.GetClipCount(); ++i)
        contents.emplace_back(bank.GetClipIndexAt(i), bank.GetClipAt(i)->GetName().GetBuffer());
    return contents;
}

using Contents_t = std::vector<std::pair<u32, std::string>>;

} // namespace

TEST_F(AnimBankTest, EntriesAreNumberedByPositionOrByStoredIndex)
{
    std::string v1;
    // Version 1 stores a count and then names alone, so each clip is numbered by its position in
    // the file.
    PutU32(v1, 3);
    for (const char* name : {"A", "B", "C"})
        PutString(v1, name);
    ASSERT_TRUE(WriteResource(BankPath("Old"), 1, v1));
    std::string v2;
    // Version 2 puts an index before each name. Of the four entries listed, the empty name and the
    // missing clip leave nothing in the bank, so only 10 and 3 remain, and they come out in
    // ascending order.
    PutU32(v2, 4);
    PutU32(v2, 10);
    PutString(v2, "B");
    PutU32(v2, 3);
    PutString(v2, "A");
    PutU32(v2, 5);
    PutString(v2, "");
    PutU32(v2, 6);
    PutString(v2, "Missing");
    ASSERT_TRUE(WriteResource(BankPath("New"), 2, v2));

    AnimBank* old = Load("Old");
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(Contents(*old), (Contents_t{{0, "A"}, {1, "B"}, {2, "C"}}));
    AnimBank* bank = Load("New");
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(Contents(*bank), (Contents_t{{3, "A"}, {10, "B"}}));
    // The first clip is the one with the lowest index, not the one listed first in the file, which
    // was 10.
    EXPECT_EQ(bank->GetFirstClip(), bank->GetClip(3));
    EXPECT_EQ(bank->GetClip(5), nullptr);
    // Both banks share the loaded clips: one reference each.
    EXPECT_EQ(bank->GetClip(3)->GetRefCount(), 2u);
    old->Release();
    bank->Release();
}

// An index listed twice holds the clip of its last entry that could be had, as if each entry
// were set in turn; entries come in any index order.
TEST_F(AnimBankTest, RepeatedIndicesKeepTheirLastClip)
{
    std::string body;
    PutU32(body, 5);
    // Index 7 gets A and then C, so C stays. Index 2 gets B and then a clip that cannot be had, so
    // B stays.
    for (const auto& [index, name] : std::vector<std::pair<u32, const char*>>{
             {7, "A"}, {2, "B"}, {7, "C"}, {2, "Missing"}, {0, "A"}}) {
        PutU32(body, index);
        PutString(body, name);
    }
    ASSERT_TRUE(WriteResource(BankPath("Twice"), 2, body));
    AnimBank* bank = Load("Twice");
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(Contents(*bank), (Contents_t{{0, "A"}, {2, "B"}, {7, "C"}}));
    EXPECT_EQ(bank->GetClip(7)->GetRefCount(), 1u);
    // A was also set at index 7 for a while. A count of 1 shows that this reference was given up
    // when C took the place.
    EXPECT_EQ(bank->GetClip(0)->GetRefCount(), 1u);
    bank->Release();
}

// A bank of many clips lists them in one pass, not a search of the list per clip: the list's
// entries (one held already) come once each, in the bank's order, far inside the fault limit.
TEST_F(AnimBankTest, ManyClipsAreListedOnceInTime)
{
    // Searching the list anew for each clip would take about 80000 * 80000 / 2, or 3.2 billion,
    // name comparisons, enough to run past the time limit below.
    constexpr u32 kClips = 80000;
    ResourceFactory* factory = kernel->GetResourceFactory();
    AnimBank* bank = static_cast<AnimBank*>(factory->CreateTemporaryResource(ResourceType::AnimBank));
    ASSERT_NE(bank, nullptr);
    for (u32 i = 0; i < kClips; ++i) {
        AnimClip* clip = static_cast<AnimClip*>(factory->CreateTemporaryResource(ResourceType::AnimClip));
        ASSERT_NE(clip, nullptr);
        ASSERT_TRUE(bank->SetClip(i, clip));
        // The bank holds its own reference, so this drops the test's and leaves the bank as the
        // only owner.
        clip->Release();
    }
    Array<ResourceRef> refs;
    // A clip from the middle is listed beforehand, to show that the search neither adds it again
    // nor moves it.
    refs.Add(ResourceRef(ResourceType::AnimClip, bank->GetClipAt(kClips / 2)->GetName()));
    // Measures the processor time of this thread, so that other load on the machine does not count
    // against the limit.
    const auto processorSeconds = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
    };
    const double start = processorSeconds();
    EXPECT_TRUE(bank->SearchReferencedResources(ResourceType::AnimClip, refs, false));
    // A fault limit, many times what the hashed pass takes under the sanitizers.
    EXPECT_LT(processorSeconds() - start, 5.0);
    ASSERT_EQ(refs.GetCount(), kClips);
    // Position 0 holds the clip listed beforehand, so clip 0 lands at 1 and the clips before the
    // middle are shifted by one. The middle clip is skipped, and from there on position and index
    // agree again, which is why the last clip is at kClips - 1.
    EXPECT_EQ(refs[1].name, bank->GetClipAt(0)->GetName());
    EXPECT_EQ(refs[kClips - 1].name, bank->GetClipAt(kClips - 1)->GetName());
    bank->Release();
}

TEST_F(AnimBankTest, SetClipKeepsOneReferencePerEntry)
{
    AnimBank* bank = static_cast<AnimBank*>(kernel->GetResourceFactory()->CreateTemporaryResource(ResourceType::AnimBank));
    ASSERT_NE(bank, nullptr);
    AnimClip* a = static_cast<AnimClip*>(
        kernel->GetResourceFactory()->GetResource(ResourceType::AnimClip, String("A"), String(), false));
    AnimClip* b = static_cast<AnimClip*>(
        kernel->GetResourceFactory()->GetResource(ResourceType::AnimClip, String("B"), String(), false));
    ASSERT_TRUE(a != nullptr && b != nullptr);
    // One reference is the test's and one the bank's, hence 2. Setting the same clip again must
    // leave it at 2, and replacing it with b must give the bank's reference to a back.
    EXPECT_TRUE(bank->SetClip(4, a));
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_TRUE(bank->SetClip(4, a));
    EXPECT_EQ(a->GetRefCount(), 2u);
    EXPECT_TRUE(bank->SetClip(4, b));
    EXPECT_EQ(a->GetRefCount(), 1u);
    EXPECT_EQ(b->GetRefCount(), 2u);
    // Null at an index that holds nothing succeeds and adds no entry; null at a used index removes
    // the entry and releases its clip.
    EXPECT_TRUE(bank->SetClip(9, nullptr));
    EXPECT_EQ(bank->GetClipCount(), 1u);
    EXPECT_TRUE(bank->SetClip(4, nullptr));
    EXPECT_EQ(bank->GetClipCount(), 0u);
    EXPECT_EQ(b->GetRefCount(), 1u);
    // The bank goes away while it still holds a, so the count of 1 afterwards shows that
    // destroying a bank releases its clips.
    bank->SetClip(1, a);
    bank->Release();
    EXPECT_EQ(a->GetRefCount(), 1u);
    a->Release();
    b->Release();
}

TEST_F(AnimBankTest, ReferencedClipsAreListedOnce)
{
    std::string v2;
    PutU32(v2, 2);
    PutU32(v2, 0);
    PutString(v2, "A");
    PutU32(v2, 1);
    PutString(v2, "B");
    ASSERT_TRUE(WriteResource(BankPath("Refs"), 2, v2));
    AnimBank* bank = Load("Refs");
    ASSERT_NE(bank, nullptr);
    Array<ResourceRef> refs;
    // A bank refers to clips and not to other banks, so this search finds nothing and leaves the
    // list empty.
    EXPECT_FALSE(bank->SearchReferencedResources(ResourceType::AnimBank, refs, false));
    EXPECT_TRUE(bank->SearchReferencedResources(ResourceType::AnimClip, refs, false));
    // Both clips are listed already, so a further search gives false and the count stays at 2.
    EXPECT_FALSE(bank->SearchReferencedResources(ResourceType::kAny, refs, false));
    ASSERT_EQ(refs.GetCount(), 2u);
    EXPECT_EQ(refs[1], ResourceRef(ResourceType::AnimClip, String("B")));
    // Filtering keeps modified clips only; none is.
    Array<ResourceRef> modified;
    EXPECT_FALSE(bank->SearchReferencedResources(ResourceType::AnimClip, modified, true));
    bank->Release();
}

TEST_F(AnimBankTest, SaveLoadSaveIsByteIdentical)
{
    // The indices are written in ascending order, the order in which a bank keeps its entries, and
    // both clips exist. Either one otherwise, and the saved file could not match this one.
    std::string v2;
    PutU32(v2, 2);
    PutU32(v2, 2);
    PutString(v2, "C");
    PutU32(v2, 7);
    PutString(v2, "A");
    ASSERT_TRUE(WriteResource(BankPath("Round"), 2, v2));
    // Save writes to the path read here, so the old bytes have to be taken before it runs.
    const std::string written = ReadAll(BankPath("Round"));
    AnimBank* bank = Load("Round");
    ASSERT_NE(bank, nullptr);
    ASSERT_TRUE(bank->Save(String()));
    EXPECT_EQ(ReadAll(BankPath("Round")), written);
    bank->Release();
}

TEST_F(AnimBankTest, MalformedFilesFailCleanly)
{
    std::string hugeCount;
    // Claims 1073741824 entries with no bytes behind the count, so a loader that reserved room for
    // them on trust would ask for a huge block.
    PutU32(hugeCount, 0x40000000);
    std::string cutName;
    PutU32(cutName, 1);
    PutU32(cutName, 0);
    // The name claims 50 bytes and only one follows. The third case lacks even the count.
    PutU32(cutName, 50);
    cutName += "A";
    const struct {
        const char* name;
        std::string body;
    } cases[] = {{"Huge", hugeCount}, {"CutName", cutName}, {"Empty", ""}};
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteResource(BankPath(c.name), 2, c.body));
        EXPECT_EQ(Load(c.name), nullptr) << c.name;
    }
}

// Each name that cannot be had is searched for in every pack and on disk: past the limit of
// such names the rest are not looked up, so an entry after them stays empty however it names a
// clip that exists.
TEST_F(AnimBankTest, NamesPastTheMissingLimitAreNotLookedUp)
{
    const u32 limit = ResourceLimits::kMaxMissingListedNames;
    // The two cases lie on either side of the limit: with one missing name fewer, A is still
    // looked up, and with exactly the limit it is not.
    const struct {
        u32 missing;
        bool found;
    } cases[] = {{limit - 1, true}, {limit, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        std::string body;
        PutU32(body, c.missing + 1);
        for (u32 i = 0; i < c.missing; ++i) {
            PutU32(body, i);
            PutString(body, "Missing" + std::to_string(i));
        }
        // The clip that exists comes last, after all the missing names, under the index that
        // follows theirs.
        PutU32(body, c.missing);
        PutString(body, "A");
        const std::string name = "Many" + std::to_string(c.missing);
        ASSERT_TRUE(WriteResource(BankPath(name), 2, body));
        AnimBank* bank = Load(name);
        // Reaching the limit does not fail the load: the bank is still returned, only without the
        // entry for A.
        ASSERT_NE(bank, nullptr);
        EXPECT_EQ(bank->GetClip(c.missing) != nullptr, c.found);
        EXPECT_EQ(bank->GetClipCount(), c.found ? 1u : 0u);
        bank->Release();
    }
}
