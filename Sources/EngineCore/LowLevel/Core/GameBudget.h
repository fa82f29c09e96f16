#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

#include <atomic>

namespace Corvane::EngineCore {

// The one budget for the memory a game makes the engine hold: script values kept by the engine
// (table and hash table elements, their strings), XML documents, runtime objects, decoded
// resources. Owners charge what they keep and release exactly that when they let it go; a
// charge that would pass the limit is refused, and the refusal is logged at most once per
// kLogPeriodSeconds (with how many were refused in between), so that a game retrying in a loop
// neither floods the log nor stalls. One atomic counter: any thread may charge and release.
class GameBudget {
public:
    static constexpr u64 kDefaultBytes = 512ull << 20;
    static constexpr u32 kLogPeriodSeconds = 10;

    // 0: no limit (charges are still counted).
    static u64 GetLimit() { return limit.load(std::memory_order_relaxed); }
    static void SetLimit(u64 bytes) { limit.store(bytes, std::memory_order_relaxed); }
    static u64 GetUsed() { return used.load(std::memory_order_relaxed); }

    // Counts bytes when they fit under the limit; otherwise counts nothing, logs the refusal of
    // `what` (rate-limited) and answers false.
    static bool TryCharge(u64 bytes, const char* what);
    // Counts as many bytes as fit, from least (more than 0) up to most, and answers how many; when
    // least do not fit, counts nothing, logs as TryCharge does and answers 0. For a holder that
    // takes ahead for many small charges: it is refused exactly where taking least alone would be.
    static u64 TryChargeUpTo(u64 least, u64 most, const char* what);
    // Whether bytes more would fit, with the same refusal log when they would not; counts nothing.
    // A holder never asks and charges later (work between the two lets many pass at once): it
    // takes with TryCharge or GameBudgetShare::Take before the work, and gives back on failure.
    static bool Fits(u64 bytes, const char* what);
    // Counts bytes whatever the limit: small bookkeeping that cannot fail where it is made (each
    // caller says why in one line). Creating calls then find the budget full and fail.
    static void Charge(u64 bytes);
    // Gives back bytes that were charged.
    static void Release(u64 bytes);

    // Refusals so far, logged or not (tests and the log's count).
    static u64 GetRefusalCount() { return refusals.load(std::memory_order_relaxed); }
    // Refusals on this thread so far, and the bytes the last of them asked for: a caller compares
    // two counts to learn whether its own work was refused, and how much room it wanted.
    static u64 GetThreadRefusalCount() { return threadRefusals; }
    static u64 GetThreadLastRefusedBytes() { return threadLastRefused; }
    // Whether bytes more would fit now; counts nothing and logs nothing.
    static bool HasRoomFor(u64 bytes)
    {
        const u64 most = GetLimit();
        const u64 now = GetUsed();
        return most == 0 || (now <= most && bytes <= most - now);
    }
    // The default limit and the log's period restarted (tests). What is charged stays: its
    // owners give it back.
    static void Reset();

private:
    friend class GameBudgetReservation;
    static void Refuse(u64 bytes, const char* what);
    // Takes what it can of bytes from this thread's reservation; answers what is left to charge.
    static u64 DrawReserved(u64 bytes);

    // What the innermost reservation of this thread still holds: counted in used already.
    static thread_local u64 reserved;
    static thread_local bool reserving;
    static thread_local u64 threadRefusals;
    static thread_local u64 threadLastRefused;
    static std::atomic<u64> limit;
    static std::atomic<u64> used;
    static std::atomic<u64> refusals;
    static std::atomic<u64> refusalsLogged;
    static std::atomic<i64> lastLogTime;
};

// Bytes taken from the budget before a work whose pieces count themselves as they are made (a
// deep copy of script values: each element charges its record and text): while the reservation
// lives, the charges of this thread draw from it before the budget, so the work cannot be
// refused half-way nor pass the limit; what it did not use is given back when it ends. The
// outermost reservation of a thread covers the whole work: one made inside it, or of no bytes,
// takes nothing.
class GameBudgetShare;

class GameBudgetReservation {
public:
    GameBudgetReservation(u64 bytes, const char* what);
    // Hands over bytes that an owner's share took ahead for such a work (a texture made for a
    // movie whose frame was taken whole before anything was made): they move from the share into
    // the reservation, counted once, and what the work does not use is given back at its end.
    // Inside an outer reservation, which covers the work already, the share gives them back.
    GameBudgetReservation(GameBudgetShare& from, u64 bytes);
    ~GameBudgetReservation();
    GameBudgetReservation(const GameBudgetReservation&) = delete;
    GameBudgetReservation& operator=(const GameBudgetReservation&) = delete;

    // False when the budget had no room (the refusal is logged).
    explicit operator bool() const { return taken; }
    // Whether an outer reservation of this thread already covers the work (its size need not
    // be reckoned again).
    static bool Active() { return GameBudget::reserving; }

private:
    bool outermost = false;
    bool taken = false;
};

// What a making took from the engine's heap less what it charged the budget meanwhile: the part
// of what it holds that nothing else counts, measured from construction to Bytes(). Charges made
// meanwhile that the maker's own share already holds (`heldMeanwhile`) are not subtracted. Another
// thread's allocations, frees or charges in between can only blur the figure, so it is kept
// between `least` and `most`, what one thing can plausibly take.
class GameBudgetFootprint {
public:
    GameBudgetFootprint();
    u64 Bytes(u64 least, u64 most, u64 heldMeanwhile = 0) const;

private:
    u32 heapBefore;
    u64 chargedBefore;
};

// What one owner holds of the game budget; given back when the owner goes. Not copyable: a
// copy of the owner takes its own share.
class GameBudgetShare {
public:
    GameBudgetShare() = default;
    GameBudgetShare(const GameBudgetShare&) = delete;
    GameBudgetShare& operator=(const GameBudgetShare&) = delete;
    GameBudgetShare(GameBudgetShare&& other) noexcept : bytes(other.bytes) { other.bytes = 0; }
    GameBudgetShare& operator=(GameBudgetShare&& other) noexcept
    {
        if (this != &other) {
            Give();
            bytes = other.bytes;
            other.bytes = 0;
        }
        return *this;
    }
    ~GameBudgetShare() { Give(); }

    // Adds more to the share when it fits (GameBudget::TryCharge).
    bool Take(u64 more, const char* what)
    {
        if (!GameBudget::TryCharge(more, what))
            return false;
        bytes += more;
        return true;
    }
    // Adds from least (more than 0) up to most to the share, as many as fit
    // (GameBudget::TryChargeUpTo); false, the share unchanged, when least do not fit.
    bool TakeUpTo(u64 least, u64 most, const char* what)
    {
        const u64 taken = GameBudget::TryChargeUpTo(least, most, what);
        bytes += taken;
        return taken != 0;
    }
    // Moves bytes that another share holds (at least that many) into this one: what is counted
    // does not change, only which owner gives it back.
    void TakeFrom(GameBudgetShare& other, u64 more)
    {
        other.bytes -= more;
        bytes += more;
    }
    // Adds more to the share whatever the limit (GameBudget::Charge): only where the memory is
    // already held and refusing is impossible; each caller says why in one line.
    void Add(u64 more)
    {
        GameBudget::Charge(more);
        bytes += more;
    }
    // Makes the share exactly wanted bytes: growing takes the difference when it fits (the share
    // stays as it was otherwise), shrinking gives back the difference.
    bool Resize(u64 wanted, const char* what)
    {
        if (wanted > bytes)
            return Take(wanted - bytes, what);
        ShrinkTo(wanted);
        return true;
    }
    // Makes the share exactly wanted bytes whatever the limit: an owner recounting what it already
    // holds, where refusing is impossible (each caller says why in one line).
    void Recount(u64 wanted)
    {
        if (wanted > bytes)
            GameBudget::Charge(wanted - bytes);
        else
            GameBudget::Release(bytes - wanted);
        bytes = wanted;
    }
    // Gives back what the share holds beyond wanted bytes; never grows it.
    void ShrinkTo(u64 wanted)
    {
        if (wanted >= bytes)
            return;
        GameBudget::Release(bytes - wanted);
        bytes = wanted;
    }
    // Gives back the whole share.
    void Give()
    {
        GameBudget::Release(bytes);
        bytes = 0;
    }
    u64 GetBytes() const { return bytes; }

private:
    friend class GameBudgetReservation;
    u64 bytes = 0;
};

} // namespace Corvane::EngineCore
