#include "SoundTestsSupport.h"

#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/ResourceBankEntries.h"
#include "EngineCore/Kernel/ResourceFileHeader.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

using namespace SoundTestsSupport;

namespace {

class SoundBankTest : public SoundFixture {
protected:
    void SetUp() override
    {
        SoundFixture::SetUp();
        wav = MediaWriter::Wav(MediaWriter::Tone(440.0, 441, 1, kRate), 1, kRate);
        for (const char* name : {"A", "B", "C", "sub/D", "sub/E"})
            ASSERT_TRUE(WriteSound(name, wav));
    }
    std::string BankPath(const std::string& name) const
    {
        return ResourceWriter::ResourcePath(folder, "SoundBanks/", name, "snb");
    }
    bool WriteBank(const std::string& name, std::uint8_t version, const std::vector<std::pair<u32, std::string>>& entries)
    {
        std::string body;
        ResourceWriter::AppendU32(body, static_cast<std::uint32_t>(entries.size()));
        for (const auto& [index, sound] : entries) {
            if (version >= 2)
                ResourceWriter::AppendU32(body, index);
            ResourceWriter::AppendString(body, sound);
        }
        return ResourceWriter::WriteFile(BankPath(name), ResourceWriter::File(ResourceWriter::kTagQvX, version, body));
    }
    static std::vector<std::pair<u32, std::string>> Contents(const SoundBank& bank)
    {
        std::vector<std::pair<u32, std::string>> contents;
        for (u32 i = 0; i < bank.GetSoundCount(); ++i)
            contents.emplace_back(bank.GetSoundIndexAt(i), bank.GetSound(bank.GetSoundIndexAt(i))->GetName().GetBuffer());
        return contents;
    }
    using Contents_t = std::vector<std::pair<u32, std::string>>;

    std::string wav;
};

} // namespace

TEST_F(SoundBankTest, VersionsOneAndTwoReadTheirIndexes)
{
    ASSERT_TRUE(WriteBank("Old", 1, {{0, "A"}, {0, ""}, {0, "C"}}));
    ASSERT_TRUE(WriteBank("New", 2, {{5, "B"}, {2, "A"}, {9, "Missing"}}));
    SoundBank* old = Get<SoundBank>(ResourceType::SoundBank, "Old");
    SoundBank* bank = Get<SoundBank>(ResourceType::SoundBank, "New");
    ASSERT_TRUE(old && bank);
    EXPECT_EQ(Contents(*old), (Contents_t{{0, "A"}, {2, "C"}}));
    EXPECT_EQ(old->GetSlotCount(), 3u);
    EXPECT_EQ(old->GetSound(1), nullptr);
    EXPECT_EQ(Contents(*bank), (Contents_t{{2, "A"}, {5, "B"}}));
    EXPECT_EQ(bank->GetSlotCount(), 6u);
    EXPECT_EQ(bank->GetSound(2)->GetRefCount(), 2u); // one for each bank

    // Saved in ascending index order, and read back the same.
    const std::string saved = folder + "Saved.snb";
    ASSERT_TRUE(bank->Save(String(saved.c_str())));
    std::ifstream in(saved, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string expected;
    ResourceWriter::AppendU32(expected, 2);
    ResourceWriter::AppendU32(expected, 2);
    ResourceWriter::AppendString(expected, "A");
    ResourceWriter::AppendU32(expected, 5);
    ResourceWriter::AppendString(expected, "B");
    EXPECT_EQ(bytes, ResourceWriter::File(ResourceWriter::kTagQvX, 2, expected));

    // Loading again first lets go of every sound.
    SNDSound* b = bank->GetSound(5);
    b->AddRef();
    const u32 before = b->GetRefCount();
    ASSERT_TRUE(WriteBank("New", 2, {{1, "C"}}));
    ASSERT_TRUE(bank->Reload());
    EXPECT_EQ(b->GetRefCount(), before - 1);
    EXPECT_EQ(Contents(*bank), (Contents_t{{1, "C"}}));
    b->Release();
    old->Release();
    bank->Release();
}

TEST_F(SoundBankTest, HugeIndexesAreRefusedWithAWarning)
{
    ASSERT_TRUE(WriteBank("Huge", 2, {{0xFFFFFFFFu, "A"}, {65536, "B"}, {65535, "C"}}));
    SoundBank* bank = Get<SoundBank>(ResourceType::SoundBank, "Huge");
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(Contents(*bank), (Contents_t{{65535, "C"}}));
    EXPECT_EQ(bank->GetSlotCount(), 65536u);
    // Two indices beyond the limit are one fault: one line names the first and counts the other.
    EXPECT_TRUE(Logged("Sound bank 'Huge' refers to sound index 4294967295 and 1 more, beyond the limit of 65536"));
    bank->Release();
}

TEST_F(SoundBankTest, ABankInASubFolderSavesNamesAsRead)
{
    ASSERT_TRUE(WriteBank("sub/Bank", 2, {{0, "D"}, {1, "E"}}));
    SoundBank* bank = Get<SoundBank>(ResourceType::SoundBank, "sub/Bank");
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(Contents(*bank), (Contents_t{{0, "sub/D"}, {1, "sub/E"}}));
    ASSERT_TRUE(bank->Save(String(BankPath("sub/Bank").c_str())));
    bank->Release();
    bank = Get<SoundBank>(ResourceType::SoundBank, "sub/Bank");
    ASSERT_NE(bank, nullptr);
    EXPECT_EQ(Contents(*bank), (Contents_t{{0, "sub/D"}, {1, "sub/E"}}));
    bank->Release();
}

// A bank holds its entries from the game budget. A load takes room for its whole list before any
// name is looked up, then keeps only what the table holds (holes, repeats and indices beyond the
// limit give theirs back); past the budget the bank does not load, nor does it look its names up.
TEST_F(SoundBankTest, EntriesAreHeldFromTheGameBudgetAndARefusedBankLooksNothingUp)
{
    constexpr u64 kEntry = sizeof(u32) + sizeof(SNDSound*);
    SNDSound* a = Get<SNDSound>(ResourceType::Sound, "A"); // the sound counts for itself
    ASSERT_NE(a, nullptr);
    std::vector<std::pair<u32, std::string>> many;
    for (u32 i = 0; i < 1000; ++i)
        many.emplace_back(i, "A");
    const struct {
        const char* name;
        std::vector<std::pair<u32, std::string>> entries;
        u32 kept;
    } cases[] = {
        {"Many", many, 1000},
        {"Sparse", {{3, "A"}, {3, "A"}, {7, ""}, {8, "Missing"}, {70000, "A"}, {1, "A"}}, 2},
    };
    const u64 before = GameBudget::GetUsed();
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteBank(c.name, 2, c.entries));
        SoundBank* bank = Get<SoundBank>(ResourceType::SoundBank, c.name);
        ASSERT_NE(bank, nullptr) << c.name;
        EXPECT_EQ(bank->GetSoundCount(), c.kept) << c.name;
        EXPECT_EQ(GameBudget::GetUsed() - before, c.kept * kEntry) << c.name;
        bank->Release();
        EXPECT_EQ(GameBudget::GetUsed(), before) << c.name << ": the bank gives back what it held when it goes";
    }

    // Room for all but one entry of the list: refused before any name is looked up, so the last,
    // which names no sound, is not reported missing.
    many.back().second = "Unheard";
    ASSERT_TRUE(WriteBank("Refused", 2, many));
    const u64 refusals = GameBudget::GetRefusalCount();
    GameBudget::SetLimit(before + 999 * kEntry);
    SoundBank* refused = Get<SoundBank>(ResourceType::SoundBank, "Refused");
    const u64 refusedCount = GameBudget::GetRefusalCount() - refusals;
    GameBudget::Reset();
    EXPECT_EQ(refused, nullptr);
    EXPECT_EQ(GameBudget::GetUsed(), before);
    EXPECT_EQ(refusedCount, 1u);
    EXPECT_FALSE(Logged("Unheard"));
    EXPECT_TRUE(Logged("Sound bank entry of"));
    EXPECT_FALSE(Logged("Malformed sound bank"));
    if (refused != nullptr)
        refused->Release();
    a->Release();
}

// A list is stored in index order, the last entry of an index winning, whatever its file order;
// the entries that name one sound share the reference of its one look-up (a bank naming one
// sound 1,000 times holds it once while it loads, not 1,000 times), and all are given back.
TEST_F(SoundBankTest, EntriesNamingOneSoundShareItsLookUp)
{
    SNDSound* a = Get<SNDSound>(ResourceType::Sound, "A");
    ASSERT_NE(a, nullptr);
    const u32 countBefore = a->GetRefCount();
    std::vector<std::pair<u32, std::string>> descending;
    for (u32 i = 1000; i-- > 0;)
        descending.emplace_back(i, "A");
    const struct {
        const char* name;
        std::vector<std::pair<u32, std::string>> entries;
        Contents_t stored;
        u32 lookUpsOfA;
    } cases[] = {
        {"Mixed",
         {{5, "A"}, {2, "A"}, {2, "B"}, {9, "A"}, {9, "A"}, {1, ""}, {4, "Missing"}, {4, "A"}, {7, "C"}},
         {{2, "B"}, {4, "A"}, {5, "A"}, {7, "C"}, {9, "A"}},
         3},
        {"Descending", descending, {}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WriteBank(c.name, 2, c.entries));
        File file;
        ASSERT_TRUE(file.OpenForLoad(BankPath(c.name).c_str(), true));
        u32 variant = 0;
        u8 version = 0;
        ASSERT_TRUE(ResourceFileHeader::Read(file, variant, version));
        Contents_t stored;
        u32 mostHeldOfA = 0;
        ASSERT_TRUE(ResourceBankEntries::Read(file, version, ResourceType::Sound, nullptr,
                                              [&](u32 index, Resource* sound) {
                                                  stored.emplace_back(index, sound->GetName().GetBuffer());
                                                  mostHeldOfA = std::max(mostHeldOfA, a->GetRefCount() - countBefore);
                                              }));
        if (!c.stored.empty()) {
            EXPECT_EQ(stored, c.stored);
        } else {
            ASSERT_EQ(stored.size(), 1000u);
            EXPECT_EQ(stored.front().first, 0u);
            EXPECT_EQ(stored.back().first, 999u);
        }
        EXPECT_EQ(mostHeldOfA, c.lookUpsOfA);
        EXPECT_EQ(a->GetRefCount(), countBefore);
    }
    a->Release();
}
