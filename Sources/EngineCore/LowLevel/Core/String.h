#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

// The engine's text: a length-counted byte string whose block is taken from the string pool.
// The length counts the terminating NUL and is 0 for an empty String; lengths 0 and 1 both
// hold no characters. The block may be larger than the length: appending grows it by doubling,
// so that building a text byte by byte costs time in proportion to its length; copies and
// assignments take blocks of their own length. Bytes are not interpreted. Only EmptyText
// makes a String of length 1, and copies keep it: script keys tell "no text" (length 0) from
// the empty text "" (length 1).
class String {
public:
    static constexpr u32 kFormatBufferSize = 2048;

    String() = default;
    String(const char* text);
    // The empty text "": no characters, but a block holding the terminator (length 1).
    static String EmptyText();
    String(u32 value, u32 base);
    explicit String(float value);
    String(const String& other);
    String(String&& other) noexcept;
    ~String();

    String& operator=(const String& other);
    String& operator=(String&& other) noexcept;
    String& operator=(const char* text);

    void Empty();
    String& Assign(const char* text);
    String& Assign(const String& other);
    // printf-style; output beyond 2,047 characters is cut off.
    String& Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

    // Bytes including the terminator; 0 when empty.
    u32 GetLength() const { return length; }
    // Characters, without the terminator.
    u32 GetCharacterCount() const { return length > 0 ? length - 1 : 0; }
    bool IsEmpty() const { return length <= 1; }
    // The C text: "" when there is no block.
    const char* GetBuffer() const { return length > 0 && buffer != nullptr ? buffer : ""; }
    char* GetWritableBuffer() { return buffer; }
    char operator[](u32 index) const { return buffer[index]; }

    String& Append(const String& other);
    String& Append(const char* text);
    String& Append(char c);
    String& AppendBytes(u32 n, const char* bytes);
    String& InsertAt(const String& other, u32 position);
    String& RemoveAt(u32 position, u32 count);

    u32 FindFirst(const char* what, u32 start = 0, u32 end = kInvalidIndex, bool caseSensitive = true,
                  bool wholeWord = false) const;
    // Where whatLength bytes of what first occur in text's bytes [from, end) (NULs included), or
    // kInvalidIndex; linear in both lengths.
    static u32 FindBytes(const char* text, u32 from, u32 end, const char* what, u32 whatLength);
    u32 FindLast(const char* what, u32 start = 0, u32 end = kInvalidIndex, bool caseSensitive = true,
                 bool wholeWord = false) const;
    u32 FindFirstOf(const char* set, u32 start = 0, u32 end = kInvalidIndex, bool caseSensitive = true) const;
    u32 FindLastOf(const char* set, u32 start = 0, u32 end = kInvalidIndex, bool caseSensitive = true) const;
    bool StartsWith(const String& prefix) const;
    bool EndsWith(const String& suffix) const;
    bool MatchWildcard(const char* pattern, u32 start = 0, bool caseSensitive = true) const;

    String& Replace(const String& what, const String& with, bool wholeWord, const String& wordCharacters);
    String& Replace(const String& what, const String& with) { return Replace(what, with, false, String()); }
    String& ReplaceChar(char what, char with);
    String& TrimLeft(const char* set);
    String& TrimRight(const char* set);
    bool SplitPath(String& directory, String& name, bool excludeSlash) const;
    String GetPathDirectory(bool excludeSlash, bool emptyWhenNoSlash) const;

    bool ToFloat(float* out) const;
    static bool ParseFloat(const char* text, u32 length, bool strict, float* out);
    // The value of a hexadecimal digit (either case); -1 for any other byte.
    static i32 HexDigitValue(u8 c);
    bool ToUInt(u32* out) const;
    bool ToBool(bool* out) const;
    i32 Compare(const String& other, bool caseSensitive) const;

    // Encodings, line wrapping and the pattern matcher live in their own source file.
    String& EncodeHTML();
    String& DecodeHTML();
    String& EncodeURL();
    String& DecodeURL();
    String EncodeUTF8(const char* escapeFormat) const;
    // stopCheck, when given, is asked now and then and ends a long encoding that it answers true
    // for (an empty result).
    static String EncodeUTF8(const char* text, u32 count, const char* escapeFormat, bool (*stopCheck)() = nullptr);
    String WrapLines(u32 count) const;
    bool FindFirstMatching(const char* pattern, u32& matchStart, u32& matchEnd, u32 start, u32 end) const;
    // The same over count bytes of text, without a copy of it.
    // stopCheck, when given, is asked now and then and ends a long search that it answers true
    // for (no match).
    static bool FindFirstMatching(const char* text, u32 count, const char* pattern, u32& matchStart, u32& matchEnd,
                                  u32 start, u32 end, bool (*stopCheck)() = nullptr);

    friend bool operator==(const String& a, const String& b);
    friend bool operator==(const String& a, const char* b);

private:
    // Replaces the block by a new one of newLength bytes; false (nothing changed) on failure.
    bool TakeBlock(u32 newLength, char*& block);
    String& AssignCharacters(u32 characters, const char* bytes);
    // Gives back the old block and keeps this one, of blockSize bytes (newLength when 0).
    void SetBlock(u32 newLength, char* block, u32 blockSize = 0);
    // Appends n bytes (which may lie in this String's own block) in amortised constant time per byte.
    String& AppendRaw(u32 n, const char* bytes);
    bool MatchesAt(u32 index, const char* what, u32 whatLength, bool caseSensitive) const;
    bool IsWholeWordAt(u32 index, u32 whatLength, u32 end) const;

    u32 length = 0;
    u32 capacity = 0; // bytes of the block; at least length
    char* buffer = nullptr;
};

} // namespace Corvane::EngineCore
