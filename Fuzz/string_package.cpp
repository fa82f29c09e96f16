// Runs the string package's formatter, UTF-8 escape encoder, pattern search and decoders on
// arbitrary texts and values: the input is split at 0xFF bytes into a selector, a format or
// pattern text and the values that follow it.

#include "EngineCore/HighLevel/AI/API/AIScriptAPI_String.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

// A default Value is nil, with zero and empty text as fallbacks for fields that are never filled.
struct Value {
    ScriptFrame::ValueKind kind = ScriptFrame::kNil;
    f32 number = 0.0f;
    std::string text;
};

// Plain values: a text is also a number when it spells one, a number also reads as its text.
class Frame final : public ScriptFrame {
public:
    // Only a reference to the values is kept, so the caller's vector must outlive the frame and
    // stay unchanged. One text slot per value is made here and never resized, which keeps returned
    // string pointers in place.
    explicit Frame(const std::vector<Value>& values) : values(values), texts(values.size()) {}

    u32 GetArgumentCount() const override { return static_cast<u32>(values.size()); }
    // A position past the last value gives kNone, whereas a nil that was passed gives kNil.
    ValueKind GetKind(u32 p) const override { return Has(p) ? values[p - 1].kind : kNone; }
    bool IsNumber(u32 p) const override { return Has(p) && values[p - 1].kind == kNumber; }
    bool IsString(u32 p) const override { return Has(p) && (values[p - 1].kind == kString || values[p - 1].kind == kNumber); }
    f32 ReadNumber(u32 p) const override { return IsNumber(p) ? values[p - 1].number : 0.0f; }
    // Everything present except nil is true, even the number 0 and an empty text.
    bool ReadBoolean(u32 p) const override { return Has(p) && values[p - 1].kind != kNil; }
    // The pointer leads into this position's slot and holds until the same position is read again;
    // other positions don't disturb it. The text may contain zero bytes, so length counts rather
    // than the terminator.
    const char* ReadString(u32 p, u32& length) const override
    {
        length = 0;
        if (!IsString(p))
            return nullptr;
        std::string& text = texts[p - 1];
        if (values[p - 1].kind == kNumber) {
            char number[32];
            std::snprintf(number, sizeof(number), "%g", static_cast<double>(values[p - 1].number));
            text = number;
        } else {
            text = values[p - 1].text;
        }
        length = static_cast<u32>(text.size());
        return text.c_str();
    }
    u32 ReadHandle(u32) const override { return 0; }
    void PushNil() override {}
    void PushNumber(f32) override {}
    void PushString(const char*, u32) override {}
    void PushBoolean(bool) override {}
    void PushHandle(u32) override {}

private:
    // Positions start at 1. Zero must be refused before p - 1 is used as an index, since it would
    // wrap around.
    bool Has(u32 p) const { return p >= 1 && p <= values.size(); }
    const std::vector<Value>& values;
    mutable std::vector<std::string> texts;
};

// A piece of input as a value: its first byte picks the kind.
Value MakeValue(const std::string& piece)
{
    Value value;
    if (piece.empty())
        return value;
    const std::string rest = piece.substr(1);
    switch (static_cast<u8>(piece[0]) % 3) {
    case 0: value.kind = ScriptFrame::kString; value.text = rest; break;
    case 1:
        value.kind = ScriptFrame::kNumber;
        // Fewer than four bytes leave the number at 0. The copy avoids an unaligned read.
        if (rest.size() >= sizeof(f32))
            std::memcpy(&value.number, rest.data(), sizeof(f32));
        break;
    default: break; // nil
    }
    return value;
}

using Body = int (*)(ScriptFrame&);
// The input's first byte indexes this table, so reordering or adding entries changes what existing
// inputs run. With twelve entries, byte 14 gives index 2, FindFirstMatching.
const Body kBodies[] = {&AIScriptAPI_String::Format,      &AIScriptAPI_String::EncodeUTF8,  &AIScriptAPI_String::FindFirstMatching,
                        &AIScriptAPI_String::DecodeHTML,  &AIScriptAPI_String::DecodeURL,   &AIScriptAPI_String::EncodeHTML,
                        &AIScriptAPI_String::EncodeBase64, &AIScriptAPI_String::ToNumber,   &AIScriptAPI_String::GetSubString,
                        &AIScriptAPI_String::Replace,     &AIScriptAPI_String::FindFirst,   &AIScriptAPI_String::Reverse};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool quiet = [] {
        Log::Enable(0);
        return true;
    }();
    (void)quiet;
    if (size == 0)
        return 0;
    const Body body = kBodies[data[0] % (sizeof(kBodies) / sizeof(kBodies[0]))];
    std::vector<Value> values;
    std::string piece;
    bool first = true;
    // The extra step at i == size closes the last piece, and testing it first keeps data[size]
    // unread. Input after the sixteenth value is ignored.
    for (size_t i = 1; i <= size && values.size() < 16; ++i) {
        if (i == size || data[i] == 0xFF) {
            // The first piece is a string without a kind byte, even when empty. After the
            // selector, 25 64 FF 01 00 00 80 3F gives "%d" and, on a little-endian machine, the
            // number 1.
            if (first) {
                Value text;
                text.kind = ScriptFrame::kString;
                text.text = piece;
                values.push_back(text);
                first = false;
            } else {
                values.push_back(MakeValue(piece));
            }
            piece.clear();
        } else {
            piece += static_cast<char>(data[i]);
        }
    }
    Frame frame(values);
    body(frame);
    return 0;
}
