/*
 * Keeps one process-wide count of held bytes and decides whether more may be added under the
 * limit. Charges first draw on the calling thread's reservation, whose bytes were counted when it
 * was made, and only the rest reaches the shared counter. Compare-and-swap loops recheck the limit
 * whenever another thread changes the count. Refusals meet in one place, which updates per-thread
 * and global tallies and limits logging.
 */
#include "EngineCore/LowLevel/Core/GameBudget.h"

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <chrono>

namespace Corvane::EngineCore {

std::atomic<u64> GameBudget::limit{kDefaultBytes};
std::atomic<u64> GameBudget::used{0};
std::atomic<u64> GameBudget::refusals{0};
std::atomic<u64> GameBudget::refusalsLogged{0};
// Far enough in the past that the first refusal is always logged.
std::atomic<i64> GameBudget::lastLogTime{-(i64(kLogPeriodSeconds) * 1000 * 2)};
thread_local u64 GameBudget::reserved = 0;
thread_local bool GameBudget::reserving = false;
thread_local u64 GameBudget::threadRefusals = 0;
thread_local u64 GameBudget::threadLastRefused = 0;

namespace {

i64 NowMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

u64 GameBudget::DrawReserved(u64 bytes)
{
    const u64 drawn = bytes < reserved ? bytes : reserved;
    reserved -= drawn;
    return bytes - drawn;
}

bool GameBudget::TryCharge(u64 bytes, const char* what)
{
    const u64 before = reserved;
    const u64 rest = DrawReserved(bytes);
    // Fully covered by the reservation, so the shared counter already includes it. A charge of
    // zero bytes goes on to the limit check and is refused if the count is already above the
    // limit.
    if (rest == 0 && bytes != 0)
        return true;
    bytes = rest;
    const u64 most = GetLimit();
    u64 now = used.load(std::memory_order_relaxed);
    do {
        // Written so that no sum can wrap: a huge request is refused, not counted as small.
        if (most != 0 && (now > most || bytes > most - now)) {
            // The refused charge puts back what it drew, so the reservation still covers later
            // pieces of the work.
            reserved = before;
            Refuse(bytes, what);
            return false;
        }
    } while (!used.compare_exchange_weak(now, now + bytes, std::memory_order_relaxed));
    return true;
}

u64 GameBudget::TryChargeUpTo(u64 least, u64 most, const char* what)
{
    if (most < least)
        most = least;
    const u64 limit = GetLimit();
    u64 now = used.load(std::memory_order_relaxed);
    u64 taken = 0;
    do {
        if (limit != 0 && (now > limit || least > limit - now)) {
            Refuse(least, what);
            return 0;
        }
        // With a limit of 100 and 70 used, least 10 and most 50 take 30. A failed exchange reloads
        // the count, so the amount is worked out afresh on each pass.
        taken = limit == 0 || most <= limit - now ? most : limit - now;
    } while (!used.compare_exchange_weak(now, now + taken, std::memory_order_relaxed));
    return taken;
}

bool GameBudget::Fits(u64 bytes, const char* what)
{
    const u64 most = GetLimit();
    const u64 now = GetUsed();
    if (most == 0 || (now <= most && bytes <= most - now))
        return true;
    Refuse(bytes, what);
    return false;
}

void GameBudget::Charge(u64 bytes)
{
    // Only the part beyond the reservation is added; counting the drawn part again would charge it
    // twice.
    bytes = DrawReserved(bytes);
    used.fetch_add(bytes, std::memory_order_relaxed);
}

void GameBudget::Release(u64 bytes)
{
    used.fetch_sub(bytes, std::memory_order_relaxed);
}

void GameBudget::Refuse(u64 bytes, const char* what)
{
    ++threadRefusals;
    threadLastRefused = bytes;
    const u64 count = refusals.fetch_add(1, std::memory_order_relaxed) + 1;
    const i64 now = NowMilliseconds();
    i64 last = lastLogTime.load(std::memory_order_relaxed);
    // The exchange succeeds only if the time is still the one read, so among threads refused
    // together one logs and the others leave.
    if (now - last < i64(kLogPeriodSeconds) * 1000 || !lastLogTime.compare_exchange_strong(last, now))
        return;
    // Leaves out this refusal and those up to the last logged one: if refusal 1 was logged and 5
    // is next, 5 - 1 - 1 = 3 went unlogged.
    const u64 unlogged = count - 1 - refusalsLogged.exchange(count, std::memory_order_relaxed);
    Log::WarningF(LogCategory::Game,
                  "%s of %llu bytes refused: the game's memory budget of %llu bytes is used up (%llu bytes held; "
                  "%llu more refused since the last such line)",
                  what, static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(GetLimit()),
                  static_cast<unsigned long long>(GetUsed()), static_cast<unsigned long long>(unlogged));
}

GameBudgetReservation::GameBudgetReservation(u64 bytes, const char* what)
{
    // Counts as taken without owning anything, so its destructor leaves the outer reservation
    // alone.
    if (GameBudget::reserving || bytes == 0) {
        taken = true;
        return;
    }
    if (!GameBudget::TryCharge(bytes, what))
        return;
    outermost = true;
    taken = true;
    GameBudget::reserving = true;
    GameBudget::reserved = bytes;
}

GameBudgetReservation::GameBudgetReservation(GameBudgetShare& from, u64 bytes)
{
    taken = true;
    if (bytes > from.bytes)
        bytes = from.bytes;
    // Shrinking the share releases these bytes to the budget, since the work draws on the outer
    // reservation instead.
    if (GameBudget::reserving || bytes == 0) {
        from.ShrinkTo(from.bytes - bytes);
        return;
    }
    // Lowered directly, without a release: the bytes stay counted and the reservation now has to
    // give them back.
    from.bytes -= bytes;
    outermost = true;
    GameBudget::reserving = true;
    GameBudget::reserved = bytes;
}

GameBudgetReservation::~GameBudgetReservation()
{
    if (!outermost)
        return;
    // Only the undrawn remainder is released; the drawn bytes now belong to whoever charged them
    // and are released by those owners.
    GameBudget::Release(GameBudget::reserved);
    GameBudget::reserved = 0;
    GameBudget::reserving = false;
}

void GameBudget::Reset()
{
    SetLimit(kDefaultBytes);
    refusals.store(0, std::memory_order_relaxed);
    refusalsLogged.store(0, std::memory_order_relaxed);
    // Set two periods back so that the next refusal is logged at once.
    lastLogTime.store(NowMilliseconds() - i64(kLogPeriodSeconds) * 1000 * 2, std::memory_order_relaxed);
}

GameBudgetFootprint::GameBudgetFootprint()
    : heapBefore(Memory::GetTotalMemoryUsed()), chargedBefore(GameBudget::GetUsed())
{
}

u64 GameBudgetFootprint::Bytes(u64 least, u64 most, u64 heldMeanwhile) const
{
    const u32 heapAfter = Memory::GetTotalMemoryUsed();
    const u64 chargedAfter = GameBudget::GetUsed();
    const u64 taken = heapAfter > heapBefore ? heapAfter - heapBefore : 0;
    u64 charged = chargedAfter > chargedBefore ? chargedAfter - chargedBefore : 0;
    // Heap growth of 1000 with 600 charged, 200 of it held by the maker, leaves 1000 - 400 = 600.
    // Each subtraction stops at zero, because an unsigned wrap would otherwise come out as the
    // maximum.
    charged = charged > heldMeanwhile ? charged - heldMeanwhile : 0;
    const u64 footprint = taken > charged ? taken - charged : 0;
    return footprint < least ? least : footprint > most ? most : footprint;
}

} // namespace Corvane::EngineCore
