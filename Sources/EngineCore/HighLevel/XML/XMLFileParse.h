#pragma once

#include "EngineCore/HighLevel/XML/XMLDoc.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"

#include <atomic>
#include <memory>

namespace Corvane::EngineCore {

class XMLParseInfo;

// Work of the caller's own that runs on the parse worker around the parse: before it, on the
// text (which it may rewrite), and after it, on the tree (which it may read and trim). Its
// results are the caller's to read once the parse is done.
class XMLParseSteps {
public:
    virtual ~XMLParseSteps() = default;
    virtual void BeforeParse(Buffer& text) { (void)text; }
    virtual void AfterParse(XMLDoc& document, bool parsed) { (void)document, (void)parsed; }
};

// Parses a text into a document of its own on the XML parse worker, so that a large text costs
// the thread that asked for it nothing: that thread polls IsDone and then takes the finished
// tree. The tree is charged to the game budget as it is built; a text the
// budget cannot hold fails. Dropping the last reference (or Stop) ends a parse that runs.
class XMLFileParse {
public:
    // Queues the parse of the bytes, which it takes from `text` (left empty) without copying
    // them, with the options of `options` (trimming, entities, escape character, closing tags).
    // `steps`, when given, run on the worker before and after the parse. `held`, when given, is
    // what the caller took of the game budget for the text: the parse keeps it while the text
    // waits and is parsed, and gives it back when the text goes (or the parse is dropped).
    static std::shared_ptr<XMLFileParse> Start(Buffer& text, const XMLParseInfo& options,
                                               std::shared_ptr<XMLParseSteps> steps = nullptr,
                                               GameBudgetShare held = GameBudgetShare());
    // The same for a text that lies in several blocks (a download kept in memory): the blocks
    // are taken from `chunks` (left empty), the first `skip` bytes are not the text's, and the
    // worker joins the rest into one, deleting each block as it is copied.
    static std::shared_ptr<XMLFileParse> Start(Array<Buffer*>& chunks, u32 skip, const XMLParseInfo& options,
                                               GameBudgetShare held);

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
    static std::shared_ptr<XMLFileParse> Queue(std::shared_ptr<XMLFileParse> job, const XMLParseInfo& options);
    static void WorkerLoop();
    void Run();
    void JoinChunks();
    void DeleteChunks();

    Buffer text;
    Array<Buffer*> chunks;
    u32 chunkSkip = 0;
    GameBudgetShare textShare;
    XMLDoc document;
    std::shared_ptr<XMLParseSteps> steps;
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> done{false};
    bool parsed = false;
};

} // namespace Corvane::EngineCore
