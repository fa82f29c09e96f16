#include "EngineCore/LowLevel/Core/WildcardPattern.h"

#include "EngineCore/LowLevel/Core/String.h"

#include <cctype>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

bool SameByte(char a, char b, bool caseSensitive)
{
    if (caseSensitive)
        return a == b;
    return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
}

} // namespace

WildcardPattern::WildcardPattern(const char* pattern, bool caseSensitive) : caseSensitive(caseSensitive)
{
    if (pattern == nullptr || pattern[0] == '\0')
        return;
    empty = false;
    const char* firstStar = std::strchr(pattern, '*');
    if (firstStar == nullptr) {
        head = pattern;
        literalBytes = head.size();
        return;
    }
    hasStar = true;
    const char* lastStar = std::strrchr(pattern, '*');
    head.assign(pattern, firstStar);
    tail = lastStar + 1;
    literalBytes = head.size() + tail.size();
    for (const char* piece = firstStar + 1; piece < lastStar;) {
        const char* pieceEnd = std::strchr(piece, '*');
        if (pieceEnd > piece) {
            middle.append(piece, pieceEnd);
            middle.push_back('*');
            literalBytes += u64(pieceEnd - piece);
        }
        piece = pieceEnd + 1;
    }
}

bool WildcardPattern::Matches(const String& text, u32 start) const
{
    const u32 characters = text.GetCharacterCount();
    if (characters == 0 || start > characters)
        return false;
    return MatchesFrom(text.GetBuffer() + start, characters - start);
}

// The first piece must begin the text and the last must end it; each piece between them is taken
// where it first occurs after the one before, which leaves the most room for the rest, so one
// search a piece decides. Every search lies inside the text and the pieces' bytes together are
// at most the text's, so the work is bounded by the text's length.
bool WildcardPattern::MatchesFrom(const char* text, u32 length) const
{
    if (empty || literalBytes > length)
        return false;
    const u32 headLength = static_cast<u32>(head.size());
    if (!hasStar)
        return headLength == length && PieceAt(text, 0, head.data(), headLength);
    const u32 tailLength = static_cast<u32>(tail.size());
    if (!PieceAt(text, 0, head.data(), headLength) ||
        !PieceAt(text, length - tailLength, tail.data(), tailLength))
        return false;
    u32 from = headLength;
    const u32 to = length - tailLength;
    const char* pieces = middle.data();
    const char* const end = pieces + middle.size();
    while (pieces < end) {
        const char* pieceEnd = static_cast<const char*>(std::memchr(pieces, '*', std::size_t(end - pieces)));
        const u32 pieceLength = static_cast<u32>(pieceEnd - pieces);
        const u32 at = FindPiece(text, from, to, pieces, pieceLength);
        if (at == kInvalidIndex)
            return false;
        from = at + pieceLength;
        pieces = pieceEnd + 1;
    }
    return true;
}

bool WildcardPattern::PieceAt(const char* text, u32 at, const char* piece, u32 length) const
{
    if (caseSensitive)
        return std::memcmp(text + at, piece, length) == 0;
    for (u32 i = 0; i < length; ++i)
        if (!SameByte(text[at + i], piece[i], false))
            return false;
    return true;
}

// Where the piece first occurs in text's bytes [from, end), or kInvalidIndex.
u32 WildcardPattern::FindPiece(const char* text, u32 from, u32 end, const char* piece, u32 length) const
{
    if (caseSensitive)
        return String::FindBytes(text, from, end, piece, length);
    // Without case only the engine's own short names are matched.
    if (end < from || end - from < length)
        return kInvalidIndex;
    for (u32 i = from; end - i >= length; ++i)
        if (PieceAt(text, i, piece, length))
            return i;
    return kInvalidIndex;
}

} // namespace Corvane::EngineCore
