// Reading and writing multiplayer frames beside plain loops doing the least the same job needs:
// finding each magic with memmem and skipping by the frame's length, and writing the same
// header bytes before a copy of each record. Each side's best run is kept and the ratio printed.
#include "../Support/BenchClock.h"
#include "../Support/BestOfCompare.h"
#include "ClientCore/Network/KWBIN/KWBINConnectionManager.h"
#include "ClientCore/Network/KWBIN/KWBINFrame.h"
#include "ClientCore/Network/KWBIN/KWBINRequest.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/CommandBuffer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace Corvane::ClientCore;
using namespace Corvane::EngineCore;

namespace {

// Two benchmarks hand a pair of timed lambdas to Compare, one running the engine's code and the
// other a hand-written loop over the same bytes. The reading pair walks a stream of 1,048,576
// frames, built once and then shared; the writing pair turns a queue of a million 40-byte records
// into frames. Buffers and input are made ready before each clock starts, so only the parsing or
// framing is timed.
constexpr u32 kStreamSize = 64u << 20;
constexpr u32 kFrameSize = 64;
constexpr u32 kRecords = 1000000;

using BenchClock::Seconds;

// A record of the message queue: u16 size, kind 17, target, model name, one string argument.
std::vector<u8> Record(u32 size)
{
    std::vector<u8> record(size, 'r');
    // The size field is little endian and leaves out its own two bytes: for size 40 it holds 38,
    // stored as 38 then 0. The size must be at least 3 for these writes to fit, and at most 65537
    // for the field to hold it.
    record[0] = u8(size - 2);
    record[1] = u8((size - 2) >> 8);
    record[2] = 17;
    return record;
}

const std::vector<u8>& Stream()
{
    static std::vector<u8> stream = [] {
        std::vector<u8> bytes;
        bytes.reserve(kStreamSize);
        std::vector<u8> record = Record(kFrameSize - KWBINFrameHeader::kSize);
        // Only whole frames are added. As 64 divides 64 MiB exactly, the last one ends on the
        // final byte and neither reader meets a partial frame.
        while (bytes.size() + kFrameSize <= kStreamSize) {
            Buffer frame;
            KWBINFrameHeader::Append(frame, "SMS3", KWBINFrameHeader::kMessage, u32(record.size()), 6, 9);
            frame.AddData(u32(record.size()), record.data());
            bytes.insert(bytes.end(), frame.GetData(), frame.GetData() + frame.GetLength());
        }
        return bytes;
    }();
    return stream;
}

using BestOfCompare::Compare;

void ReadFrames(benchmark::State& state)
{
    const std::vector<u8>& stream = Stream();
    KWBINRequest request(nullptr, -1, KWBINRequest::kSockets);
    Compare(
        state, "kwbin_read_frames_vs_memmem_loop",
        [&] {
            // The outputs are new in each run, so nothing gathered by an earlier one is carried
            // over. They are constructed before the clock starts and destroyed after it is read,
            // but any growth inside ReadFrames is timed.
            CommandBuffer messages;
            CommandBuffer system;
            Buffer voice;
            auto start = std::chrono::steady_clock::now();
            u32 used = request.ReadFrames(stream.data(), u32(stream.size()), messages, system, voice);
            double seconds = Seconds(start);
            benchmark::DoNotOptimize(used);
            return seconds;
        },
        [&] {
            auto start = std::chrono::steady_clock::now();
            const u8* data = stream.data();
            size_t size = stream.size();
            size_t at = 0;
            u32 frames = 0;
            while (at < size) {
                // The search resumes where the last frame ended, so in this stream it matches at
                // once and the loop's cost is one short call per frame.
                const void* found = memmem(data + at, size - at, "SMS3", 4);
                if (found == nullptr)
                    break;
                // This start is an offset that hides the clock's start inside the loop; the call
                // to Seconds below the loop sees the time point again.
                size_t start = size_t(static_cast<const u8*>(found) - data);
                // The header must be whole before its length is read at offset 5. This test also
                // keeps the subtraction in the next one from wrapping below zero.
                if (size - start < KWBINFrameHeader::kSize)
                    break;
                u32 length = KWBINFrameHeader::ReadU32(data + start + 5);
                if (size - start - KWBINFrameHeader::kSize < length)
                    break;
                at = start + KWBINFrameHeader::kSize + length;
                ++frames;
            }
            double seconds = Seconds(start);
            benchmark::DoNotOptimize(frames);
            return seconds;
        });
}

void FrameMessages(benchmark::State& state)
{
    std::vector<u8> record = Record(40);
    CommandBuffer queue;
    // Both buffers are reserved for the full million records up front, so that the timed loops
    // need not grow them.
    queue.Reserve(kRecords * u32(record.size()));
    for (u32 i = 0; i < kRecords; ++i)
        queue.AddData(u32(record.size()), record.data());
    KWBINConnectionManager manager;
    manager.SetStreamMagic("SMS3");
    Buffer out;
    out.Reserve(kRecords * (u32(record.size()) + KWBINFrameHeader::kSize));
    Compare(
        state, "kwbin_frame_messages_vs_plain_loop",
        [&] {
            // Every run starts with an empty output and the queue rewound, since BuildMessageFrame
            // is called once per record and has to find all of them again. The plain loop indexes
            // the queue's bytes itself and needs no rewind.
            out.SetDataSize(0);
            queue.SetReadPosition(0);
            auto start = std::chrono::steady_clock::now();
            for (u32 i = 0; i < kRecords; ++i)
                manager.BuildMessageFrame(&queue, 6, 9, &out);
            double seconds = Seconds(start);
            benchmark::DoNotOptimize(out.GetData());
            return seconds;
        },
        [&] {
            out.SetDataSize(0);
            auto start = std::chrono::steady_clock::now();
            const u8* data = queue.GetData();
            u32 at = 0;
            for (u32 i = 0; i < kRecords; ++i) {
                // Adding 2 brings back the bytes of the size field, so 38 becomes the full 40 to
                // copy and to step over.
                u32 length = u32(data[at] | data[at + 1] << 8) + 2;
                // The layout is magic at 0, kind at 4, length at 5, and the two numbers also given
                // to BuildMessageFrame at 9 and 13. The last write ends at byte 16.
                u8 header[KWBINFrameHeader::kSize];
                std::memcpy(header, "SMS3", 4);
                header[4] = 'M';
                KWBINFrameHeader::WriteU32(header + 5, length);
                KWBINFrameHeader::WriteU32(header + 9, 6);
                KWBINFrameHeader::WriteU32(header + 13, 9);
                out.AddData(KWBINFrameHeader::kSize, header);
                out.AddData(length, data + at);
                at += length;
            }
            double seconds = Seconds(start);
            benchmark::DoNotOptimize(out.GetData());
            return seconds;
        });
}

} // namespace

BENCHMARK(ReadFrames)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(FrameMessages)->Iterations(5)->Unit(benchmark::kMillisecond);
