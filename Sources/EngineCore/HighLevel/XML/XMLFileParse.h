#pragma once

#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/LowLevel/Core/Buffer.h"

#include <atomic>
#include <memory>

namespace Corvane::EngineCore {

class XMLParseInfo;

// Parses a text into a document of its own on the XML parse worker, so that a large text costs
// the thread that asked for it nothing: that thread polls IsDone and then takes the finished
// tree. The tree is charged to the game budget as it is built; a text the
// budget cannot hold fails. Dropping the last reference (or Stop) ends a parse that runs.
class XMLFileParse {
public:
    // Queues the parse of the bytes, which it takes from `text` (left empty) without copying
    // them, with the options of `options` (trimming, entities, escape character, closing tags).
    static std::shared_ptr<XMLFileParse> Start(Buffer& text, const XMLParseInfo& options);

    XMLFileParse(const XMLFileParse&) = delete;
    XMLFileParse& operator=(const XMLFileParse&) = delete;
    ~XMLFileParse();

    bool IsDone() const { return done.load(std::memory_order_acquire); }
    // Once done: whether the text parsed (the tree is then in the document).
    bool HasParsed() const { return parsed; }
    // Once done: the parsed tree, or the empty document with the first error in its parse info.
    XMLDoc& GetDocument() { return document; }
    void Stop() { stopRequested.store(true, std::memory_order_relaxed); }

private:
    XMLFileParse() = default;
    static void WorkerLoop();
    void Run();

    Buffer text;
    XMLDoc document;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> done{false};
    bool parsed = false;
};

} // namespace Corvane::EngineCore
