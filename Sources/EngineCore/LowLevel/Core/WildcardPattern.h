#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

#include <string>

namespace Corvane::EngineCore {

class String;

// A '*' pattern read once, for matching against many names: '*' matches any run of bytes, an
// empty one too; every other byte matches itself. The stars cut the pattern into literal pieces;
// those are kept (runs of stars as one), with the count of their bytes, so that a name shorter
// than that is refused at once and any other is matched in time bounded by its own length,
// whatever the pattern's: reading the pattern for each name cost names times the pattern.
class WildcardPattern {
public:
    // `pattern` is a C text (null or "" matches nothing); it is copied, not kept.
    explicit WildcardPattern(const char* pattern, bool caseSensitive = true);

    // Whether the bytes of text from start to its end match; an empty text never does.
    bool Matches(const String& text, u32 start = 0) const;

private:
    bool MatchesFrom(const char* text, u32 length) const;
    bool PieceAt(const char* text, u32 at, const char* piece, u32 length) const;
    u32 FindPiece(const char* text, u32 from, u32 end, const char* piece, u32 length) const;

    // Before the first star (the whole pattern when it has none), after the last one, and the
    // non-empty pieces between them, each followed by one '*'.
    std::string head;
    std::string tail;
    std::string middle;
    // The bytes a match needs at least: the pattern without its stars.
    u64 literalBytes = 0;
    bool hasStar = false;
    bool empty = true;
    bool caseSensitive = true;
};

} // namespace Corvane::EngineCore
