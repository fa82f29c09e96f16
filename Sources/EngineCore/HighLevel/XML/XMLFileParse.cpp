#include "EngineCore/HighLevel/XML/XMLFileParse.h"

#include "EngineCore/HighLevel/XML/XMLParseInfo.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <malloc.h>
#include <mutex>
#include <thread>

namespace Corvane::EngineCore {

namespace {

// The worker's queue. Never destroyed: the worker is detached and may still run while the
// process ends, so nothing it touches may go with the static destructors.
struct XMLParseQueue {
    std::mutex mutex;
    std::condition_variable ready;
    std::deque<std::weak_ptr<XMLFileParse>> jobs;
    bool workerRunning = false;
};

XMLParseQueue& TheXMLParseQueue()
{
    static XMLParseQueue* queue = new XMLParseQueue;
    return *queue;
}

// An idle worker ends after this long; the next parse starts another.
constexpr auto kXMLParseWorkerLinger = std::chrono::seconds(5);

} // namespace

std::shared_ptr<XMLFileParse> XMLFileParse::Start(Buffer& text, const XMLParseInfo& options,
                                                 std::shared_ptr<XMLParseSteps> steps, GameBudgetShare held)
{
    std::shared_ptr<XMLFileParse> job(new XMLFileParse);
    job->text.Swap(text);
    job->textShare = std::move(held);
    job->steps = std::move(steps);
    return Queue(std::move(job), options);
}

std::shared_ptr<XMLFileParse> XMLFileParse::Start(Array<Buffer*>& chunks, u32 skip, const XMLParseInfo& options,
                                                 GameBudgetShare held)
{
    std::shared_ptr<XMLFileParse> job(new XMLFileParse);
    for (Buffer* chunk : chunks)
        job->chunks.Add(chunk);
    chunks.RemoveAll(true, false);
    job->chunkSkip = skip;
    job->textShare = std::move(held);
    return Queue(std::move(job), options);
}

std::shared_ptr<XMLFileParse> XMLFileParse::Queue(std::shared_ptr<XMLFileParse> job, const XMLParseInfo& options)
{
    XMLParseInfo& info = job->document.GetParseInfo();
    info.trimSpaces = options.trimSpaces;
    info.decodeEntities = options.decodeEntities;
    info.entityTable = options.entityTable;
    info.escapeChar = options.escapeChar;
    info.lenientClosingTags = options.lenientClosingTags;
    info.stop = &job->stopRequested;

    XMLParseQueue& queue = TheXMLParseQueue();
    std::lock_guard<std::mutex> lock(queue.mutex);
    queue.jobs.push_back(job);
    if (!queue.workerRunning) {
        queue.workerRunning = true;
        std::thread(WorkerLoop).detach();
    }
    queue.ready.notify_one();
    return job;
}

XMLFileParse::~XMLFileParse()
{
    DeleteChunks();
    document.Clear();
}

void XMLFileParse::DeleteChunks()
{
    for (Buffer* chunk : chunks)
        delete chunk;
    chunks.RemoveAll(true, false);
}

// Otherwise one block with room for the terminating zero, filled block by block: the text is held
// once (and a few blocks more) while it is joined, whatever its size. The blocks came from the
// heap's arenas, which keep what is freed for later use: the freed ones are handed back to the
// system every kJoinTrimBytes, or each joined reply would stay resident twice.
void XMLFileParse::JoinChunks()
{
    constexpr u64 kJoinTrimBytes = 16u << 20;
    u64 freedSinceTrim = 0;
    // A text in one block (a reply kept whole) is parsed where it lies.
    if (chunks.GetCount() == 1 && chunkSkip == 0) {
        text.Swap(*chunks[0]);
        DeleteChunks();
        return;
    }
    u64 whole = 0;
    for (const Buffer* chunk : chunks)
        whole += chunk->GetLength();
    u64 skip = chunkSkip;
    if (whole > skip && whole - skip < 0xFFFFFFFFu && text.Reserve(static_cast<u32>(whole - skip) + 1)) {
        for (u32 i = 0; i < chunks.GetCount() && !stopRequested.load(std::memory_order_relaxed); ++i) {
            Buffer*& chunk = chunks[i];
            const u32 length = chunk->GetLength();
            const u32 from = skip < length ? static_cast<u32>(skip) : length;
            skip -= from;
            if (length > from)
                text.AddData(length - from, chunk->GetData() + from);
            freedSinceTrim += chunk->GetCapacity();
            delete chunk;
            chunk = nullptr;
            if (freedSinceTrim >= kJoinTrimBytes) {
                malloc_trim(0);
                freedSinceTrim = 0;
            }
        }
    }
    DeleteChunks();
    if (freedSinceTrim > 0)
        malloc_trim(0);
}

void XMLFileParse::WorkerLoop()
{
    XMLParseQueue& queue = TheXMLParseQueue();
    std::unique_lock<std::mutex> lock(queue.mutex);
    for (;;) {
        if (queue.jobs.empty() && !queue.ready.wait_for(lock, kXMLParseWorkerLinger, [&] { return !queue.jobs.empty(); })) {
            queue.workerRunning = false;
            return;
        }
        std::shared_ptr<XMLFileParse> job = queue.jobs.front().lock();
        queue.jobs.pop_front();
        if (job == nullptr)
            continue;
        lock.unlock();
        job->Run();
        // The last reference may be this one: the tree then goes here, off the caller's thread.
        job.reset();
        lock.lock();
    }
}

// The parser reads up to a terminating zero: the bytes are parsed where they lie, with room for
// it made only when the block has none past them.
void XMLFileParse::Run()
{
    if (!chunks.IsEmpty())
        JoinChunks();
    if (steps != nullptr && !stopRequested.load(std::memory_order_relaxed))
        steps->BeforeParse(text);
    const u32 length = text.GetLength();
    const bool ready = !stopRequested.load(std::memory_order_relaxed) && length > 0 && length < 0xFFFFFFFFu &&
                       text.Reserve(length + 1);
    if (ready) {
        text.GetData()[length] = 0;
        document.SetTotal(text.GetLength());
        parsed = document.Parse(reinterpret_cast<const char*>(text.GetData())) != nullptr;
        if (parsed)
            document.RecountSubtree();
        else
            document.Clear();
    }
    text.Reallocate(0);
    textShare.Give();
    if (steps != nullptr && !stopRequested.load(std::memory_order_relaxed))
        steps->AfterParse(document, parsed);
    // The position pointed into the text, which is gone.
    document.GetParseInfo().errorPosition = nullptr;
    document.GetParseInfo().stop = nullptr;
    done.store(true, std::memory_order_release);
}

} // namespace Corvane::EngineCore
