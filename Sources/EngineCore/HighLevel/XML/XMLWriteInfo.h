#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class XMLEntityTable;

// Options of the XML writer and of the JSON export.
struct XMLWriteInfo {
    u8 prettyPrint;
    u8 encodeEntities;
    // State of the JSON export: the node being written is a member of an array.
    u8 inArray;
    u8 quote;
    const XMLEntityTable* entityTable;
    // Indentation depth; a write brings it back to where it found it.
    u32 depth;
    // Asked now and then by a long write, which fails (an empty text) once it answers true; null
    // for none.
    bool (*shouldStop)();

    // The shared options every writer of the engine uses: pretty printing, entity encoding,
    // double quotation marks, the built-in entity table. Main thread only.
    static XMLWriteInfo& GetDefault();
};

} // namespace Corvane::EngineCore
