// What grows by appends must cost the same per byte however large it gets, printing
// `ratio NAME VALUE`: the time per byte of making 10^6 bytes in one piece over that of making
// 10^5 (best of several rounds, processor time of this thread; ten pieces of 10^5 make a round
// as long as one of 10^6). Near 1 is linear; 10 would be quadratic. Freed memory stays with the
// process (no mapping of large blocks, no trimming), so the best round measures the appends and
// not the system handing out fresh pages.
//   buffer_append_1m_vs_100k_per_byte: Buffer::AddData of one byte.
//   array_add_1m_vs_100k_per_byte: Array<u8>::Add.
//   array_insert_front_1m_vs_100k_per_byte: Array<u8>::InsertAt at index 0 (the body of
//     table.insertAt at 0 and of hashtable.add of keys in descending order).
//   array_remove_front_1m_vs_100k_per_byte: Array<u8>::RemoveAt of index 0 until the array is
//     empty, after filling it by Add (table.removeFirst, hud.removeListItemAt at 0).
//   hashtable_add_descending_1m_vs_100k_per_key: IntegerHashTable::Add of keys in descending
//     order, each going in before all the others.
//   sorted_table_middle_insert_1m_vs_100k_per_key: IntegerHashTable::Add of keys taken from both
//     ends inwards, each going in between the low and the high keys before it (hashtable.add of
//     keys that sort into the middle). Beside it, ns_per_key_std_map_* give a balanced tree's
//     time for the same keys as a reference.
//   string_replace_1m_vs_100k_per_byte: String::Replace (the body of the script function
//     string.replace) of each "a" of a text of 1,000 (100) by 1,000 "b": 10^6 (10^5) bytes out.
//   form_encode_1m_vs_100k_per_byte: FormEncoding::Append, which the XML form sender runs, of
//     one text of 10^6 (10^5) bytes, a third of them escaped.

#include "../Support/BenchClock.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/FormEncoding.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/String.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

using namespace Corvane::EngineCore;

namespace {

constexpr int kRounds = 9;

// Seconds per byte of making total / length pieces of `length` bytes each; make(length) makes
// one and answers the bytes it made (0 on a failure, which spoils the round).
double SecondsPerByte(u32 total, u32 length, const std::function<u32(u32)>& make)
{
    const double start = BenchClock::ThreadSeconds();
    u64 made = 0;
    for (u32 pieces = 0; pieces < total / length; ++pieces) {
        const u32 bytes = make(length);
        if (bytes == 0)
            return 1e30;
        made += bytes;
    }
    return (BenchClock::ThreadSeconds() - start) / double(made);
}

void ReportRatio(benchmark::State& state, const char* name, u32 total, u32 large, u32 small,
                 const std::function<u32(u32)>& make)
{
    double largeBest = 1e30;
    double smallBest = 1e30;
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 0x7FFFFFFF);
    for (auto _ : state) {
        // Rounds alternate, so that a busy moment of the machine weighs on both sizes alike.
        for (int round = 0; round < kRounds; ++round) {
            largeBest = std::min(largeBest, SecondsPerByte(total, large, make));
            smallBest = std::min(smallBest, SecondsPerByte(total, small, make));
        }
    }
    // The allocator's defaults again, for the other benchmarks of this program.
    mallopt(M_MMAP_MAX, 65536);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    state.counters["ns_per_byte_large"] = largeBest * 1e9;
    state.counters["ns_per_byte_small"] = smallBest * 1e9;
    std::printf("ratio %s %.3f\n", name, largeBest / smallBest);
}

void BufferAppendPerByte(benchmark::State& state)
{
    ReportRatio(state, "buffer_append_1m_vs_100k_per_byte", 1000000, 1000000, 100000, [](u32 length) {
        Buffer buffer;
        for (u32 i = 0; i < length; ++i) {
            const u8 byte = static_cast<u8>('a' + i % 26);
            buffer.AddData(1, &byte);
        }
        benchmark::DoNotOptimize(buffer.GetData());
        return buffer.GetLength() == length ? length : 0u;
    });
}

void ArrayAddPerByte(benchmark::State& state)
{
    ReportRatio(state, "array_add_1m_vs_100k_per_byte", 1000000, 1000000, 100000, [](u32 length) {
        Array<u8> array;
        for (u32 i = 0; i < length; ++i)
            array.Add(static_cast<u8>('a' + i % 26));
        benchmark::DoNotOptimize(array.GetItems());
        return array.GetCount() == length ? length : 0u;
    });
}

void ArrayInsertFrontPerByte(benchmark::State& state)
{
    ReportRatio(state, "array_insert_front_1m_vs_100k_per_byte", 1000000, 1000000, 100000, [](u32 length) {
        Array<u8> array;
        for (u32 i = 0; i < length; ++i)
            array.InsertAt(0, static_cast<u8>('a' + i % 26));
        benchmark::DoNotOptimize(array.GetItems());
        return array.GetCount() == length ? length : 0u;
    });
}

void ArrayRemoveFrontPerByte(benchmark::State& state)
{
    ReportRatio(state, "array_remove_front_1m_vs_100k_per_byte", 1000000, 1000000, 100000, [](u32 length) {
        Array<u8> array;
        for (u32 i = 0; i < length; ++i)
            array.Add(static_cast<u8>('a' + i % 26));
        u32 sum = 0;
        while (!array.IsEmpty()) {
            sum += array[0];
            array.RemoveAt(0);
        }
        benchmark::DoNotOptimize(sum);
        return array.IsEmpty() ? length : 0u;
    });
}

void HashTableAddDescendingPerKey(benchmark::State& state)
{
    ReportRatio(state, "hashtable_add_descending_1m_vs_100k_per_key", 1000000, 1000000, 100000, [](u32 length) {
        IntegerHashTable<u32> table;
        for (u32 key = length; key > 0; --key)
            table.Add(key, key);
        benchmark::DoNotOptimize(table.GetValueAt(0));
        return table.GetCount() == length ? length : 0u;
    });
}

// Keys from both ends inwards: 0, n-1, 1, n-2, ... each lands in the middle of the table.
u32 MiddleKey(u32 i, u32 length)
{
    return i % 2 == 0 ? i / 2 : length - 1 - i / 2;
}

void SortedTableMiddleInsertPerKey(benchmark::State& state)
{
    ReportRatio(state, "sorted_table_middle_insert_1m_vs_100k_per_key", 1000000, 1000000, 100000, [](u32 length) {
        IntegerHashTable<u32> table;
        for (u32 i = 0; i < length; ++i)
            table.Add(MiddleKey(i, length), i);
        benchmark::DoNotOptimize(table.GetValueAt(0));
        return table.GetCount() == length ? length : 0u;
    });
    for (u32 length : {100000u, 1000000u}) {
        double best = 1e30;
        for (int round = 0; round < 3; ++round)
            best = std::min(best, SecondsPerByte(1000000, length, [](u32 n) {
                std::map<u32, u32> reference;
                for (u32 i = 0; i < n; ++i)
                    reference.emplace(MiddleKey(i, n), i);
                benchmark::DoNotOptimize(reference.begin()->second);
                return static_cast<u32>(reference.size());
            }));
        state.counters[length == 100000u ? "ns_per_key_std_map_small" : "ns_per_key_std_map_large"] = best * 1e9;
    }
}

void StringReplacePerByte(benchmark::State& state)
{
    const String with(std::string(1000, 'b').c_str());
    const String what("a");
    // Pieces are counted in "a"s replaced: 1,000 of them make 10^6 bytes.
    ReportRatio(state, "string_replace_1m_vs_100k_per_byte", 1000, 1000, 100, [&](u32 count) {
        String text(std::string(count, 'a').c_str());
        text.Replace(what, with);
        benchmark::DoNotOptimize(text.GetBuffer());
        return text.GetCharacterCount() == count * 1000 ? count * 1000 : 0u;
    });
}

void FormEncodePerByte(benchmark::State& state)
{
    std::string source;
    for (u32 i = 0; source.size() < 1000000; ++i)
        source += i % 3 == 0 ? '<' : static_cast<char>('a' + i % 26);
    ReportRatio(state, "form_encode_1m_vs_100k_per_byte", 1000000, 1000000, 100000, [&](u32 length) {
        Buffer form;
        if (!FormEncoding::Append(form, source.data(), length))
            return 0u;
        benchmark::DoNotOptimize(form.GetData());
        return length;
    });
}

BENCHMARK(BufferAppendPerByte)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ArrayAddPerByte)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ArrayInsertFrontPerByte)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(ArrayRemoveFrontPerByte)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(HashTableAddDescendingPerKey)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(SortedTableMiddleInsertPerKey)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(StringReplacePerByte)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(FormEncodePerByte)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
