/*
 * Holds and edits byte text in blocks taken from a StringManager. The length counts the text and
 * its NUL terminator, while the capacity is the size the block was taken with and the size it is
 * given back by. An edit that needs another block takes it first, copies into it and only then
 * lets SetBlock free the old one; so a failed allocation leaves the text as it was, and the bytes
 * copied may come from the old block. Searches and conversions to numbers only read the text.
 */
#include "EngineCore/LowLevel/Core/String.h"

#include "EngineCore/LowLevel/Core/Growth.h"
#include "EngineCore/LowLevel/Core/StringManager.h"
#include "EngineCore/LowLevel/Core/WildcardPattern.h"

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

// The limit includes the terminator, so a text has at most 0xFFFFFFFE characters and its length
// never wraps to 0.
constexpr u32 kMaxLength = 0xFFFFFFFFu;

// The cast matters where char is signed: toupper is undefined for negative values other than EOF,
// which bytes from 0x80 would become.
char Upper(char c)
{
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

bool SameCharacter(char a, char b, bool caseSensitive)
{
    return caseSensitive ? a == b : Upper(a) == Upper(b);
}

// Letters and digits of the C locale; every byte from 0x80 is a word boundary.
bool IsWordCharacter(char c)
{
    unsigned char byte = static_cast<unsigned char>(c);
    return byte < 0x80 && std::isalnum(byte);
}

bool InSet(char c, const char* set, bool caseSensitive)
{
    for (const char* p = set; *p != '\0'; ++p)
        if (SameCharacter(c, *p, caseSensitive))
            return true;
    return false;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

} // namespace

String::String(const char* text)
{
    Assign(text);
}

// Digits come out lowest first and are reversed into the block: 10 in base 2 yields 0, 1, 0, 1 and
// is stored as "1010". A base outside 2 to 16 leaves the String empty.
String::String(u32 value, u32 base)
{
    if (base < 2 || base > 16)
        return;
    static const char kDigits[] = "0123456789abcdef";
    // Base 2 is the longest case, with 32 digits for a u32.
    char digits[33];
    u32 n = 0;
    // The body runs before the test so that 0 still gives one digit, "0".
    do {
        digits[n++] = kDigits[value % base];
        value /= base;
    } while (value != 0);
    char* block = nullptr;
    if (!TakeBlock(n + 1, block))
        return;
    for (u32 i = 0; i < n; ++i)
        block[i] = digits[n - 1 - i];
    block[n] = '\0';
    SetBlock(n + 1, block);
}

String::String(float value)
{
    // The longest finite float needs 47 characters with "%f": a sign, 39 digits, the point and 6
    // decimals. So nothing is cut off.
    char text[64];
    std::snprintf(text, sizeof(text), "%f", double(value));
    Assign(text);
}

String::String(const String& other)
{
    Assign(other);
}

// The block changes owner without a copy. The source must be cleared, or its destructor would free
// the same block again.
String::String(String&& other) noexcept : length(other.length), capacity(other.capacity), buffer(other.buffer)
{
    other.length = 0;
    other.capacity = 0;
    other.buffer = nullptr;
}

String::~String()
{
    Empty();
}

String& String::operator=(const String& other)
{
    return Assign(other);
}

String& String::operator=(String&& other) noexcept
{
    // Without this test a self-move would free the text in Empty and then keep the dangling
    // pointer.
    if (this != &other) {
        Empty();
        length = other.length;
        capacity = other.capacity;
        buffer = other.buffer;
        other.length = 0;
        other.capacity = 0;
        other.buffer = nullptr;
    }
    return *this;
}

String& String::operator=(const char* text)
{
    return Assign(text);
}

// newLength includes the terminator. On false the String itself is untouched, so callers can
// simply return.
bool String::TakeBlock(u32 newLength, char*& block)
{
    block = StringManager::GetInstance().Alloc(newLength);
    return block != nullptr;
}

// Frees the old block and adopts the new one, so everything needed from the old text must be
// copied before this call. A blockSize of 0 means the block holds exactly newLength bytes; any
// other value is recorded as the capacity, because the block must later be freed by the size it
// was taken with.
void String::SetBlock(u32 newLength, char* block, u32 blockSize)
{
    StringManager::GetInstance().Free(capacity, buffer);
    length = newLength;
    capacity = blockSize != 0 ? blockSize : newLength;
    buffer = block;
}

void String::Empty()
{
    if (length == 0 && buffer == nullptr)
        return;
    StringManager::GetInstance().Free(capacity, buffer);
    length = 0;
    capacity = 0;
    buffer = nullptr;
}

String& String::Assign(const char* text)
{
    if (text == nullptr || text[0] == '\0') {
        Empty();
        return *this;
    }
    std::size_t characters = std::strlen(text);
    // A text too long for the u32 length is refused and the String keeps what it had, unlike null
    // or "", which empty it.
    if (characters >= kMaxLength)
        return *this;
    return AssignCharacters(static_cast<u32>(characters), text);
}

String& String::Assign(const String& other)
{
    if (this == &other)
        return *this;
    if (other.length == 0 || other.buffer == nullptr) {
        Empty();
        return *this;
    }
    return AssignCharacters(other.GetCharacterCount(), other.buffer);
}

// Goes past Assign, which would turn "" into a String with no block. The result has length 1 and a
// block holding just the terminator; if that block cannot be had, it is a plain empty String.
String String::EmptyText()
{
    String text;
    text.AssignCharacters(0, "");
    return text;
}

// Copies characters (which may hold NUL bytes) and a terminator, reusing the block when the
// text fills at least half of it (a text grown by appending does not keep a large block for a
// short one).
String& String::AssignCharacters(u32 characters, const char* bytes)
{
    u32 newLength = characters + 1;
    // With a capacity of 100, a newLength of 50 reuses the block and 49 takes a smaller one. The
    // product is 64-bit because doubling a u32 could wrap.
    if (buffer != nullptr && newLength <= capacity && u64(newLength) * 2 >= capacity) {
        length = newLength;
        // The source may be a part of this very text, so the ranges can overlap and memcpy would
        // not do.
        std::memmove(buffer, bytes, characters);
        buffer[characters] = '\0';
        return *this;
    }
    char* block = nullptr;
    if (TakeBlock(newLength, block)) {
        std::memcpy(block, bytes, characters);
        block[characters] = '\0';
        SetBlock(newLength, block);
    }
    return *this;
}

String& String::Format(const char* format, ...)
{
    if (format == nullptr) {
        Empty();
        return *this;
    }
    // Each call has its own buffer: Strings formatted on several threads at once never mix.
    char text[kFormatBufferSize];
    std::va_list arguments;
    va_start(arguments, format);
    // Output longer than the buffer is cut to kFormatBufferSize - 1 characters. As the result is
    // built on the stack, the arguments may point into this String's own text.
    std::vsnprintf(text, sizeof(text), format, arguments);
    va_end(arguments);
    return Assign(text);
}

String& String::Append(const String& other)
{
    return AppendBytes(other.GetCharacterCount(), other.GetBuffer());
}

String& String::Append(const char* text)
{
    if (text == nullptr)
        return *this;
    std::size_t characters = std::strlen(text);
    if (characters >= kMaxLength)
        return *this;
    return AppendBytes(static_cast<u32>(characters), text);
}

String& String::Append(char c)
{
    // Skips AppendBytes and its test of the first byte, so a NUL character can be appended too.
    return AppendRaw(1, &c);
}

// Bytes that start with NUL count as empty and add nothing, even when n is not 0; NULs after the
// first byte are copied.
String& String::AppendBytes(u32 n, const char* bytes)
{
    if (n == 0 || bytes == nullptr || bytes[0] == '\0')
        return *this;
    return AppendRaw(n, bytes);
}

// A full block is replaced by one taken by the growth rule, so a text built by n appends is
// copied O(n) bytes in all. The old block is given back only after the
// bytes are copied: they may come from it.
String& String::AppendRaw(u32 n, const char* bytes)
{
    u32 own = GetCharacterCount();
    // Summed in 64 bits, since own + n + 1 could wrap in a u32 and pass as a small length.
    if (u64(own) + n + 1 > kMaxLength)
        return *this;
    u32 newLength = own + n + 1;
    if (buffer != nullptr && newLength <= capacity) {
        std::memmove(buffer + own, bytes, n);
        buffer[own + n] = '\0';
        length = newLength;
        return *this;
    }
    const u32 blockSize = Growth::NextCapacity(capacity, newLength, kMaxLength);
    char* block = nullptr;
    if (!TakeBlock(blockSize, block))
        return *this;
    std::memcpy(block, GetBuffer(), own);
    std::memcpy(block + own, bytes, n);
    block[own + n] = '\0';
    SetBlock(newLength, block, blockSize);
    return *this;
}

// Inserting "XY" into "abcd" at 2 moves "cd" up to 4 and gives "abXYcd". A position equal to the
// character count appends; a larger one, or a result that would be too long, changes nothing.
String& String::InsertAt(const String& other, u32 position)
{
    u32 own = GetCharacterCount();
    u32 added = other.GetCharacterCount();
    if (added == 0 || position > own || u64(own) + added + 1 > kMaxLength)
        return *this;
    u32 newLength = own + added + 1;
    // Inserting a String into itself takes the new block below, because moving the tail here would
    // overwrite the text still to be inserted.
    if (this != &other && buffer != nullptr && newLength <= capacity) {
        // Room in the block (a text grown by appends): the tail moves up in place.
        std::memmove(buffer + position + added, buffer + position, own - position);
        std::memcpy(buffer + position, other.GetBuffer(), added);
        buffer[newLength - 1] = '\0';
        length = newLength;
        return *this;
    }
    char* block = nullptr;
    if (!TakeBlock(newLength, block))
        return *this;
    std::memcpy(block, GetBuffer(), position);
    std::memcpy(block + position, other.GetBuffer(), added);
    std::memcpy(block + position + added, GetBuffer() + position, own - position);
    block[newLength - 1] = '\0';
    SetBlock(newLength, block);
    return *this;
}

String& String::RemoveAt(u32 position, u32 count)
{
    u32 own = GetCharacterCount();
    // The position is tested first so that own - position cannot wrap. A range reaching past the
    // end is refused whole, not shortened.
    if (count == 0 || position > own || count > own - position)
        return *this;
    if (count == own) {
        // Nothing left: an empty String has length 0, so that it equals every other empty one.
        Empty();
        return *this;
    }
    // The length already counts the terminator: removing 2 characters at 1 from "abcdef" gives 7 -
    // 2 = 5, for "adef" and its NUL.
    u32 newLength = length - count;
    char* block = nullptr;
    if (!TakeBlock(newLength, block))
        return *this;
    std::memcpy(block, buffer, position);
    std::memcpy(block + position, buffer + position + count, own - position - count);
    block[newLength - 1] = '\0';
    SetBlock(newLength, block);
    return *this;
}

// Makes no bounds check: the caller must ensure that index + whatLength stays within the text, as
// both searches do through their range tests.
bool String::MatchesAt(u32 index, const char* what, u32 whatLength, bool caseSensitive) const
{
    for (u32 i = 0; i < whatLength; ++i)
        if (!SameCharacter(buffer[index + i], what[i], caseSensitive))
            return false;
    return true;
}

// The end of the searched range counts as a word boundary, even if the text goes on after it. On
// the left the real preceding byte is looked at, even when it lies before the search's start.
bool String::IsWholeWordAt(u32 index, u32 whatLength, u32 end) const
{
    if (index > 0 && IsWordCharacter(buffer[index - 1]))
        return false;
    u32 after = index + whatLength;
    return after >= end || !IsWordCharacter(buffer[after]);
}

u32 String::FindFirst(const char* what, u32 start, u32 end, bool caseSensitive, bool wholeWord) const
{
    u32 characters = GetCharacterCount();
    if (what == nullptr || what[0] == '\0' || characters == 0)
        return kInvalidIndex;
    if (end == kInvalidIndex)
        end = characters;
    std::size_t whatLength = std::strlen(what);
    // An end past the text finds nothing here, while FindLast shortens it to the text. The last
    // test also keeps end - n below from wrapping.
    if (start > characters || end < start || end > characters || end - start < whatLength)
        return kInvalidIndex;
    u32 n = static_cast<u32>(whatLength);
    if (caseSensitive) {
        // A hit that is not a whole word moves the search on by one byte only. Looking for "cat"
        // in "concat cat", the hit at 3 follows 'n' and is rejected, and the one at 7 is returned.
        for (u32 i = start; (i = FindBytes(buffer, i, end, what, n)) != kInvalidIndex; ++i)
            if (!wholeWord || IsWholeWordAt(i, n, end))
                return i;
        return kInvalidIndex;
    }
    // Without case only the engine's own short names are searched.
    for (u32 i = start; i <= end - n; ++i)
        if (MatchesAt(i, what, n, caseSensitive) && (!wholeWord || IsWholeWordAt(i, n, end)))
            return i;
    return kInvalidIndex;
}

u32 String::FindBytes(const char* text, u32 from, u32 end, const char* what, u32 whatLength)
{
    if (whatLength == 0 || end < from || end - from < whatLength)
        return kInvalidIndex;
    // The C library's search is linear in both lengths (a naive one costs their product).
    const void* at = memmem(text + from, end - from, what, whatLength);
    // The index counts from the start of text, not from `from`, so callers can use it on the
    // buffer directly.
    return at != nullptr ? static_cast<u32>(static_cast<const char*>(at) - text) : kInvalidIndex;
}

u32 String::FindLast(const char* what, u32 start, u32 end, bool caseSensitive, bool wholeWord) const
{
    u32 characters = GetCharacterCount();
    if (what == nullptr || what[0] == '\0' || characters == 0)
        return kInvalidIndex;
    if (end == kInvalidIndex || end > characters)
        end = characters;
    std::size_t whatLength = std::strlen(what);
    if (start > characters || end < start || end - start < whatLength)
        return kInvalidIndex;
    u32 n = static_cast<u32>(whatLength);
    // The first index tried is end - n, the last place where the text fits. Comparing before the
    // decrement lets the loop reach index 0 and stop there although i is unsigned.
    for (u32 i = end - n + 1; i-- > start;)
        if (MatchesAt(i, what, n, caseSensitive) && (!wholeWord || IsWholeWordAt(i, n, end)))
            return i;
    return kInvalidIndex;
}

u32 String::FindFirstOf(const char* set, u32 start, u32 end, bool caseSensitive) const
{
    u32 characters = GetCharacterCount();
    // An end beyond the text, kInvalidIndex included, is brought down to the character count; a
    // start at or past it finds nothing.
    if (set == nullptr || end > characters)
        end = characters;
    if (set == nullptr)
        return kInvalidIndex;
    for (u32 i = start; i < end; ++i)
        if (InSet(buffer[i], set, caseSensitive))
            return i;
    return kInvalidIndex;
}

u32 String::FindLastOf(const char* set, u32 start, u32 end, bool caseSensitive) const
{
    u32 characters = GetCharacterCount();
    if (set == nullptr || characters == 0)
        return kInvalidIndex;
    // Here end is the last index examined, not one past it. For "a/b/c" a large end becomes 4, and
    // a search for "/" tries 4, then 3, and returns 3.
    if (end >= characters)
        end = characters - 1;
    if (start > end)
        return kInvalidIndex;
    for (u32 i = end + 1; i-- > start;)
        if (InSet(buffer[i], set, caseSensitive))
            return i;
    return kInvalidIndex;
}

bool String::StartsWith(const String& prefix) const
{
    u32 n = prefix.GetCharacterCount();
    if (n > GetCharacterCount())
        return false;
    // An empty String may have no buffer, so memcmp is reached only when there are bytes to
    // compare. An empty prefix fits every text.
    return n == 0 || std::memcmp(buffer, prefix.buffer, n) == 0;
}

bool String::EndsWith(const String& suffix) const
{
    u32 n = suffix.GetCharacterCount();
    u32 characters = GetCharacterCount();
    if (n > characters)
        return false;
    return n == 0 || std::memcmp(buffer + characters - n, suffix.buffer, n) == 0;
}

// '*' matches any run of bytes, an empty one too; every other byte matches itself. A caller that
// matches one pattern against many names prepares a WildcardPattern once instead.
bool String::MatchWildcard(const char* pattern, u32 start, bool caseSensitive) const
{
    return WildcardPattern(pattern, caseSensitive).Matches(*this, start);
}

// Replaces occurrences from left to right without looking again at replaced text. The whole-word
// rule uses wordCharacters alone and is off when that set is empty. `what` and `with` may be this
// String itself, as its old block lives until the final SetBlock.
String& String::Replace(const String& what, const String& with, bool wholeWord, const String& wordCharacters)
{
    u32 whatLength = what.GetCharacterCount();
    if (whatLength == 0 || what == with)
        return *this;
    u32 characters = GetCharacterCount();
    const char* text = GetBuffer();
    const char* words = wordCharacters.GetBuffer();
    u32 wordCount = wordCharacters.GetCharacterCount();
    auto isWordCharacter = [&](char c) { return wordCount > 0 && std::memchr(words, c, wordCount) != nullptr; };

    const u32 withLength = with.GetCharacterCount();
    // Calls replace (index) for each occurrence that is replaced, left to right.
    auto walk = [&](auto&& replace) {
        // The search goes on after the whole occurrence, even one the word rule skipped, so
        // matches never overlap: "aa" is found once in "aaa". For a match at the very end, the
        // byte read after it is the terminator.
        for (u32 i = 0; (i = FindBytes(text, i, characters, what.GetBuffer(), whatLength)) != kInvalidIndex;) {
            if (!wholeWord || wordCount == 0 ||
                ((i == 0 || !isWordCharacter(text[i - 1])) && !isWordCharacter(text[i + whatLength])))
                replace(i);
            i += whatLength;
        }
    };
    // Two passes: the first counts the occurrences, so that the result is written once, into a
    // block of its own length, however many there are.
    u64 count = 0;
    walk([&](u32) { ++count; });
    if (count == 0) {
        if (characters == 0)
            Empty();
        return *this;
    }
    // Replacing "-" by "--" in "a-b-c" gives 5 - 2 + 4 = 7 characters. The sum is 64-bit because
    // many long replacements can exceed a u32, which the length test below must be able to see.
    const u64 newCharacters = u64(characters) - count * whatLength + count * withLength;
    if (newCharacters == 0) {
        Empty();
        return *this;
    }
    // Too long for a String, or out of memory: the String keeps its text.
    char* block = nullptr;
    if (newCharacters >= kMaxLength || !TakeBlock(static_cast<u32>(newCharacters) + 1, block))
        return *this;
    char* out = block;
    u32 copiedUpTo = 0;
    // Each call copies the untouched text since the previous occurrence, then the replacement. It
    // has to visit the same occurrences as the counting pass, since the block was sized from that
    // count.
    walk([&](u32 i) {
        std::memcpy(out, text + copiedUpTo, i - copiedUpTo);
        out += i - copiedUpTo;
        std::memcpy(out, with.GetBuffer(), withLength);
        out += withLength;
        copiedUpTo = i + whatLength;
    });
    // The text after the last occurrence is still missing at this point.
    std::memcpy(out, text + copiedUpTo, characters - copiedUpTo);
    block[newCharacters] = '\0';
    SetBlock(static_cast<u32>(newCharacters) + 1, block);
    return *this;
}

// One byte takes the place of another, so the length and the block stay the same and the call
// cannot fail for lack of memory.
String& String::ReplaceChar(char what, char with)
{
    u32 characters = GetCharacterCount();
    for (u32 i = 0; i < characters; ++i)
        if (buffer[i] == what)
            buffer[i] = with;
    return *this;
}

String& String::TrimLeft(const char* set)
{
    if (set == nullptr || set[0] == '\0')
        return *this;
    u32 characters = GetCharacterCount();
    u32 first = 0;
    while (first < characters && std::strchr(set, buffer[first]) != nullptr)
        ++first;
    // Nothing to trim gives a count of 0, which RemoveAt ignores; a text made up wholly of set
    // characters becomes empty.
    return RemoveAt(0, first);
}

String& String::TrimRight(const char* set)
{
    if (set == nullptr || set[0] == '\0')
        return *this;
    u32 characters = GetCharacterCount();
    u32 end = characters;
    while (end > 0 && std::strchr(set, buffer[end - 1]) != nullptr)
        --end;
    return RemoveAt(end, characters - end);
}

// Splits at the last slash: "a/b.txt" gives "a/" and "b.txt", or "a" when the slash is excluded,
// and "a/" gives an empty name. Without a slash both outputs are left alone.
bool String::SplitPath(String& directory, String& name, bool excludeSlash) const
{
    u32 slash = FindLastOf("/");
    if (slash == kInvalidIndex)
        return false;
    // Both parts are built before either output is written, so directory or name may be this
    // String.
    String directoryPart;
    String namePart;
    directoryPart.AppendBytes(excludeSlash ? slash : slash + 1, buffer);
    namePart.AppendBytes(GetCharacterCount() - slash - 1, buffer + slash + 1);
    directory = static_cast<String&&>(directoryPart);
    name = static_cast<String&&>(namePart);
    return true;
}

// A text with no slash is returned whole, unless the caller asks for an empty result in that case.
String String::GetPathDirectory(bool excludeSlash, bool emptyWhenNoSlash) const
{
    u32 slash = FindLastOf("/");
    if (slash == kInvalidIndex)
        return emptyWhenNoSlash ? String() : String(*this);
    String directory;
    directory.AppendBytes(excludeSlash ? slash : slash + 1, buffer);
    return directory;
}

i32 String::HexDigitValue(u8 c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Reads at most length bytes, so the text needs no terminator. Strict parsing fails on any foreign
// character; otherwise leading blanks are skipped, a blank text counts as 0, and parsing stops at
// the first foreign character, so "12px" gives 12. The output is set to 0 first and stays 0 on
// failure.
bool String::ParseFloat(const char* text, u32 length, bool strict, float* out)
{
    if (out != nullptr)
        *out = 0.0f;
    if (text == nullptr || length == 0 || out == nullptr)
        return false;
    u32 i = 0;
    if (!strict) {
        while (i < length && IsBlank(text[i]))
            ++i;
        if (i == length)
            return true;
    }
    // The exponent saturates: a longer run of digits cannot change powf's answer any more.
    constexpr i32 kExponentLimit = 100000;
    float value = 0.0f;
    float scale = 10.0f;
    bool fraction = false;
    bool hasExponent = false;
    bool negativeExponent = false;
    bool negative = false;
    i32 exponent = 0;
    for (; i < length; ++i) {
        char c = text[i];
        if (c == '+')
            continue;
        // After an 'e' the minus belongs to the exponent. Before it, a minus that follows a
        // non-zero value fails in both modes, as in "3-4".
        if (c == '-') {
            if (hasExponent)
                negativeExponent = true;
            else if (value != 0.0f)
                return false;
            else
                negative = true;
        } else if (c == '.') {
            // From here scale is the weight of the latest decimal, shrunk before each use: in
            // "12.5" the 5 is weighted 0.1 and added to 12.
            fraction = true;
            scale = 1.0f;
        } else if (c >= '0' && c <= '9') {
            int digit = c - '0';
            if (hasExponent) {
                exponent = exponent * 10 + digit;
                // Clamping after each digit keeps the next step within an i32: 100000 * 10 + 9 is
                // the largest value reached.
                if (exponent > kExponentLimit)
                    exponent = kExponentLimit;
            } else if (fraction) {
                scale = scale * 0.1f;
                value = value + scale * float(digit);
            } else {
                value = value * 10.0f + float(digit);
            }
        } else if (c == 'e' || c == 'E') {
            if (hasExponent && exponent < kExponentLimit)
                exponent = exponent * 10 > kExponentLimit ? kExponentLimit : exponent * 10;
            hasExponent = true;
            scale = 1.0f;
        } else if (strict) {
            return false;
        } else {
            break;
        }
    }
    if (hasExponent)
        value = value * powf(10.0f, float(negativeExponent ? -exponent : exponent));
    *out = negative ? -value : value;
    return true;
}

bool String::ToFloat(float* out) const
{
    u32 characters = GetCharacterCount();
    if (characters == 0)
        return false;
    // With no output to fill, the loop below only checks that each character may occur in a
    // number, not that their order makes sense.
    if (out != nullptr)
        return ParseFloat(buffer, characters, true, out);
    for (u32 i = 0; i < characters; ++i) {
        char c = buffer[i];
        if (!(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.' && c != 'E' && c != 'e')
            return false;
    }
    return true;
}

bool String::ToUInt(u32* out) const
{
    u32 characters = GetCharacterCount();
    if (characters == 0)
        return false;
    // At least one digit must follow the prefix: "0x" alone is taken as decimal and fails on the
    // 'x'. "0x1F" gives 31.
    bool hex = characters >= 3 && buffer[0] == '0' && buffer[1] == 'x';
    for (u32 i = hex ? 2 : 0; i < characters; ++i) {
        unsigned char c = static_cast<unsigned char>(buffer[i]);
        if (hex ? !std::isxdigit(c) : !std::isdigit(c))
            return false;
    }
    // Only digits are left by now, so strtoull meets no sign or blank. A number too long even for
    // it comes back as its maximum, which the range test rejects as well.
    unsigned long long value = std::strtoull(buffer + (hex ? 2 : 0), nullptr, hex ? 16 : 10);
    // A number that does not fit a u32 is not a valid u32.
    if (value > 0xFFFFFFFFull)
        return false;
    if (out != nullptr)
        *out = static_cast<u32>(value);
    return true;
}

bool String::ToBool(bool* out) const
{
    const char* text = GetBuffer();
    bool value;
    if (std::strcmp(text, "true") == 0)
        value = true;
    else if (std::strcmp(text, "false") == 0)
        value = false;
    else
        return false;
    // Reached only for exactly "true" or "false"; on any other text the output is left unwritten.
    if (out != nullptr)
        *out = value;
    return true;
}

i32 String::Compare(const String& other, bool caseSensitive) const
{
    // This order stops at the first NUL byte, while the caseless one below runs over the full
    // character counts.
    if (caseSensitive)
        return std::strcmp(GetBuffer(), other.GetBuffer());
    u32 own = GetCharacterCount();
    u32 theirs = other.GetCharacterCount();
    u32 common = own < theirs ? own : theirs;
    for (u32 i = 0; i < common; ++i) {
        // Bytes are compared as signed values, so 0xC3 is -61 and sorts before 'A', whereas strcmp
        // puts it after. Data sorted in one of the two orders must not be searched by the other.
        auto a = static_cast<i8>(Upper(buffer[i]));
        auto b = static_cast<i8>(Upper(other.buffer[i]));
        if (a != b)
            return a < b ? -1 : 1;
    }
    return own == theirs ? 0 : (own < theirs ? -1 : 1);
}

bool operator==(const String& a, const String& b)
{
    u32 n = a.GetCharacterCount();
    // The counts are compared first, so NUL bytes inside the texts take part in memcmp, and it is
    // not called for empty texts, which may have no buffer.
    return n == b.GetCharacterCount() && (n == 0 || std::memcmp(a.buffer, b.buffer, n) == 0);
}

bool operator==(const String& a, const char* b)
{
    // A null pointer compares as "".
    return std::strcmp(a.GetBuffer(), b != nullptr ? b : "") == 0;
}

} // namespace Corvane::EngineCore
