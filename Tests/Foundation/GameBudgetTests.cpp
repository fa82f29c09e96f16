#include "EngineCore/LowLevel/Core/GameBudget.h"

#include "EngineCore/LowLevel/Core/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

std::vector<std::string>& Warnings()
{
    static std::vector<std::string> lines;
    return lines;
}

// Every case starts with a limit just above what the process holds now, so that it sees its
// own charges only; what it charged it gives back.
class GameBudgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GameBudget::Reset();
        base = GameBudget::GetUsed();
        GameBudget::SetLimit(base + kRoom);
        Warnings().clear();
        Log::SetWarningCallback([](u32, const char* text) { Warnings().emplace_back(text); });
    }
    void TearDown() override
    {
        Log::SetWarningCallback(nullptr);
        EXPECT_EQ(GameBudget::GetUsed(), base) << "a case kept part of the budget";
        GameBudget::Reset();
    }

    static constexpr u64 kRoom = 1000;
    u64 base = 0;
};

TEST_F(GameBudgetTest, ChargesUpToTheLimitAndRefusesPastItWithoutCounting)
{
    struct Case {
        u64 held; // charged before the request
        u64 bytes;
        bool fits;
    };
    const Case cases[] = {
        {0, 0, true},
        {0, kRoom, true},          // exactly the limit
        {0, kRoom + 1, false},     // one past it
        {kRoom - 1, 1, true},
        {kRoom - 1, 2, false},
        {kRoom, 0, true},          // nothing more fits, and nothing more is nothing
        {1, ~u64(0), false},       // a sum that would wrap is still refused
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(GameBudget::TryCharge(c.held, "Held"));
        EXPECT_EQ(GameBudget::Fits(c.bytes, "Probe"), c.fits) << c.held << " + " << c.bytes;
        EXPECT_EQ(GameBudget::TryCharge(c.bytes, "Probe"), c.fits) << c.held << " + " << c.bytes;
        EXPECT_EQ(GameBudget::GetUsed(), base + c.held + (c.fits ? c.bytes : 0)) << c.held << " + " << c.bytes;
        GameBudget::Release(c.held + (c.fits ? c.bytes : 0));
    }
}

TEST_F(GameBudgetTest, NoLimitCountsWithoutRefusingAndForcedChargesPassTheLimit)
{
    GameBudget::SetLimit(0);
    EXPECT_TRUE(GameBudget::TryCharge(1ull << 40, "Large"));
    GameBudget::Release(1ull << 40);

    GameBudget::SetLimit(base + kRoom);
    GameBudget::Charge(kRoom + 10);
    EXPECT_FALSE(GameBudget::Fits(0, "Probe")) << "past the limit, even nothing more is refused";
    EXPECT_FALSE(GameBudget::TryCharge(1, "Probe"));
    GameBudget::Release(kRoom + 10);
    EXPECT_TRUE(GameBudget::TryCharge(1, "Probe"));
    GameBudget::Release(1);
}

TEST_F(GameBudgetTest, RefusalsAreLoggedOncePerPeriodWithWhatAndSize)
{
    const u64 before = GameBudget::GetRefusalCount();
    for (int i = 0; i < 100; ++i)
        EXPECT_FALSE(GameBudget::TryCharge(kRoom + 1, "Table element"));
    EXPECT_EQ(GameBudget::GetRefusalCount(), before + 100);
    ASSERT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0].rfind("Table element of " + std::to_string(kRoom + 1) +
                                      " bytes refused: the game's memory budget of " + std::to_string(base + kRoom) +
                                      " bytes is used up",
                                  0),
              0u)
        << Warnings()[0];
}

TEST_F(GameBudgetTest, ASharePaysBackExactlyWhatItTook)
{
    {
        GameBudgetShare share;
        EXPECT_TRUE(share.Take(600, "Probe"));
        EXPECT_FALSE(share.Take(600, "Probe")) << "a refused take adds nothing to the share";
        EXPECT_EQ(share.GetBytes(), 600u);
        EXPECT_TRUE(share.Resize(100, "Probe"));
        EXPECT_EQ(GameBudget::GetUsed(), base + 100);
        EXPECT_FALSE(share.Resize(kRoom + 1, "Probe")) << "growth past the limit is refused";
        EXPECT_EQ(share.GetBytes(), 100u);
        EXPECT_TRUE(share.Resize(kRoom, "Probe"));
        share.ShrinkTo(kRoom + 50); // never grows
        share.ShrinkTo(100);
        EXPECT_EQ(GameBudget::GetUsed(), base + 100);
        share.Recount(kRoom * 2); // forced: a recount of what is already held
        EXPECT_EQ(GameBudget::GetUsed(), base + kRoom * 2);
        share.Add(5);
        GameBudgetShare moved(std::move(share));
        EXPECT_EQ(share.GetBytes(), 0u);
        EXPECT_EQ(moved.GetBytes(), kRoom * 2 + 5);
        GameBudgetShare other;
        other.Add(7);
        other = std::move(moved); // gives back its own 7 first
        EXPECT_EQ(GameBudget::GetUsed(), base + kRoom * 2 + 5);
        other.Give();
        other.Give(); // twice gives nothing more
        EXPECT_EQ(GameBudget::GetUsed(), base);
        EXPECT_TRUE(other.Take(3, "Probe"));
    } // the destructor gives the last 3 back
    EXPECT_EQ(GameBudget::GetUsed(), base);
}

// Taking ahead takes as much as fits up to the most asked, and is refused (counted, logged)
// only where taking the least alone would be; moving bytes between shares counts nothing.
TEST_F(GameBudgetTest, TakingAheadTakesWhatFitsAndRefusesOnlyPastTheLeast)
{
    struct Case {
        u64 held; // charged before the request
        u64 least;
        u64 most;
        u64 taken; // 0: refused
    };
    const Case cases[] = {
        {0, 10, 500, 500},
        {700, 10, 500, 300},       // what is left
        {990, 10, 500, 10},        // exactly the least
        {991, 10, 500, 0},         // the least does not fit
        {0, 10, 5, 10},            // most below least: least
        {1, ~u64(0), ~u64(0), 0},  // a sum that would wrap is still refused
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(GameBudget::TryCharge(c.held, "Held"));
        Warnings().clear();
        GameBudget::Reset();
        GameBudget::SetLimit(base + kRoom);
        {
            GameBudgetShare ahead;
            EXPECT_EQ(ahead.TakeUpTo(c.least, c.most, "Probe"), c.taken != 0) << c.held << " + " << c.least;
            EXPECT_EQ(ahead.GetBytes(), c.taken);
            EXPECT_EQ(GameBudget::GetUsed(), base + c.held + c.taken);
            EXPECT_EQ(GameBudget::GetRefusalCount(), c.taken != 0 ? 0u : 1u) << c.held << " + " << c.least;
            EXPECT_EQ(Warnings().size(), c.taken != 0 ? 0u : 1u);
            GameBudgetShare holder;
            holder.TakeFrom(ahead, c.taken / 2);
            EXPECT_EQ(holder.GetBytes() + ahead.GetBytes(), c.taken);
            EXPECT_EQ(GameBudget::GetUsed(), base + c.held + c.taken);
        }
        GameBudget::Release(c.held);
        EXPECT_EQ(GameBudget::GetUsed(), base);
    }
}

// A work whose pieces count themselves draws on what it reserved: none of them is refused, the
// limit is never passed by them, and what they did not use goes back when the work ends.
TEST_F(GameBudgetTest, AReservationCoversItsWorkAndGivesBackTheRest)
{
    {
        GameBudgetReservation work(600, "Work");
        ASSERT_TRUE(work);
        EXPECT_EQ(GameBudget::GetUsed(), base + 600);
        // Only 400 remain outside, yet the pieces fit in what was reserved.
        GameBudgetShare piece;
        EXPECT_TRUE(piece.Take(300, "Piece"));
        GameBudget::Charge(200);
        EXPECT_EQ(GameBudget::GetUsed(), base + 600);
        {
            // One made inside takes nothing more.
            GameBudgetReservation inner(900, "Inner");
            EXPECT_TRUE(inner);
            EXPECT_EQ(GameBudget::GetUsed(), base + 600);
        }
        // Past what is left (100), the rest comes from the budget, refused when it has no room.
        EXPECT_FALSE(GameBudget::TryCharge(501, "Piece"));
        EXPECT_TRUE(GameBudget::TryCharge(150, "Piece"));
        EXPECT_EQ(GameBudget::GetUsed(), base + 650);
        GameBudget::Release(350);
    }
    EXPECT_EQ(GameBudget::GetUsed(), base);
    // The refused piece asked the budget only for what the reservation could not give.
    ASSERT_FALSE(Warnings().empty());
    EXPECT_NE(Warnings().front().find("Piece of 401 bytes refused"), std::string::npos) << Warnings().front();
    // Refused whole: nothing is held, and later charges are not drawn from it.
    {
        GameBudgetReservation tooLarge(kRoom + 1, "Work");
        EXPECT_FALSE(tooLarge);
        EXPECT_EQ(GameBudget::GetUsed(), base);
        EXPECT_FALSE(GameBudget::TryCharge(kRoom + 1, "Piece"));
    }
    EXPECT_EQ(GameBudget::GetUsed(), base);
}

// An owner that took a work's bytes ahead hands them to the work: counted once, the work's
// pieces drawn from them with nothing left outside, and what it did not use given back.
TEST_F(GameBudgetTest, ASharesBytesHandedToAReservationAreCountedOnce)
{
    GameBudgetShare owner;
    ASSERT_TRUE(owner.Take(kRoom, "Owner"));
    {
        GameBudgetReservation work(owner, 700);
        EXPECT_TRUE(work);
        EXPECT_EQ(owner.GetBytes(), 300u);
        EXPECT_EQ(GameBudget::GetUsed(), base + kRoom);
        // The budget is full, yet the work's pieces fit in what was handed over.
        GameBudgetShare piece;
        EXPECT_TRUE(piece.Take(500, "Piece"));
        GameBudget::Charge(100);
        EXPECT_EQ(GameBudget::GetUsed(), base + kRoom);
        GameBudget::Release(100);
        piece.Give();
    }
    // The 100 the work did not use went back with it.
    EXPECT_EQ(GameBudget::GetUsed(), base + 300);
    {
        // Inside an outer reservation, which covers the work, the share gives its bytes back; more
        // than it holds hands over what it holds.
        GameBudgetReservation outer(200, "Outer");
        ASSERT_TRUE(outer);
        GameBudgetReservation inner(owner, 1000);
        EXPECT_TRUE(inner);
        EXPECT_EQ(owner.GetBytes(), 0u);
        EXPECT_EQ(GameBudget::GetUsed(), base + 200);
    }
    EXPECT_EQ(GameBudget::GetUsed(), base);
}

TEST_F(GameBudgetTest, ThreadsChargingAtOnceNeverPassTheLimit)
{
    std::vector<std::thread> threads;
    std::vector<int> taken(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&taken, t] {
            for (int i = 0; i < 1000; ++i)
                taken[t] += GameBudget::TryCharge(1, "Probe") ? 1 : 0;
        });
    for (std::thread& thread : threads)
        thread.join();
    int total = 0;
    for (int n : taken)
        total += n;
    EXPECT_EQ(total, static_cast<int>(kRoom));
    EXPECT_EQ(GameBudget::GetUsed(), base + kRoom);
    GameBudget::Release(kRoom);
}

} // namespace
