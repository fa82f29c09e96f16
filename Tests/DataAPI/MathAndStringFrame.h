/*
 * Stands in for the script machine's call frame, so that a package body can be run without a
 * script. Call moves the argument values into a Frame, runs the body on it and returns what the
 * body pushed; Number and Text reduce that to a single result. Positions are 1-based, as in the
 * script interface, and a read of a missing or unsuitable argument yields a default instead of
 * failing.
 */
#pragma once

// A frame of plain values for calling package bodies directly: arguments in, results out,
// with the conversions the script machine makes (numbers read as their "%g" text, numeric
// texts as numbers).
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/Scripting/ScriptAPIFunction.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace MathAndStringFrame {

using namespace Corvane::EngineCore;

using Body = ScriptAPIFunction::Body;

// Only the field that matches kind carries meaning; the others keep their defaults, so a default
// Value is nil.
struct Value {
    ScriptFrame::ValueKind kind = ScriptFrame::kNil;
    f32 number = 0.0f;
    std::string text;
    bool boolean = false;
    u32 handle = 0;
};

inline Value N(f32 number)
{
    Value value;
    value.kind = ScriptFrame::kNumber;
    value.number = number;
    return value;
}

inline Value S(const std::string& text)
{
    Value value;
    value.kind = ScriptFrame::kString;
    value.text = text;
    return value;
}

inline Value B(bool boolean)
{
    Value value;
    value.kind = ScriptFrame::kBoolean;
    value.boolean = boolean;
    return value;
}

inline Value Nil() { return Value(); }

class Frame final : public ScriptFrame {
public:
    // One text buffer per argument is made here and the vector is not resized later, so a pointer
    // from ReadString is not moved by reads of other positions.
    explicit Frame(std::vector<Value> values) : arguments(std::move(values)) { texts.resize(arguments.size()); }

    u32 GetArgumentCount() const override { return static_cast<u32>(arguments.size()); }
    // A position past the arguments is kNone, while a nil that was passed is kNil.
    ValueKind GetKind(u32 position) const override { return Has(position) ? At(position).kind : kNone; }
    bool IsNumber(u32 position) const override
    {
        f32 number = 0.0f;
        return Has(position) && Convert(At(position), number);
    }
    bool IsString(u32 position) const override
    {
        // Numbers count as strings because ReadString can give their text; booleans, handles and
        // nil do not.
        return Has(position) && (At(position).kind == kString || At(position).kind == kNumber);
    }
    f32 ReadNumber(u32 position) const override
    {
        f32 number = 0.0f;
        // The test matters for a text such as "12ab": strtof has already stored 12 in number, but
        // the read must give 0.
        return Has(position) && Convert(At(position), number) ? number : 0.0f;
    }
    bool ReadBoolean(u32 position) const override
    {
        // Script truth: nil, false and a missing argument are false, while the number 0 and an
        // empty text are true.
        return Has(position) && At(position).kind != kNil && !(At(position).kind == kBoolean && !At(position).boolean);
    }
    const char* ReadString(u32 position, u32& length) const override
    {
        length = 0;
        if (!IsString(position))
            return nullptr;
        // The returned pointer refers to this buffer and holds until the same position is read
        // again or the frame goes.
        std::string& text = texts[position - 1];
        if (At(position).kind == kNumber) {
            char number[32];
            std::snprintf(number, sizeof(number), "%g", static_cast<double>(At(position).number));
            text = number;
        } else {
            text = At(position).text;
        }
        length = static_cast<u32>(text.size());
        return text.c_str();
    }
    u32 ReadHandle(u32 position) const override { return Has(position) && At(position).kind == kHandle ? At(position).handle : 0; }

    void PushNil() override { results.push_back(Nil()); }
    void PushNumber(f32 value) override { results.push_back(N(value)); }
    void PushString(const char* text, u32 length) override { results.push_back(S(std::string(text, length))); }
    void PushBoolean(bool value) override { results.push_back(B(value)); }
    void PushHandle(u32 handle) override
    {
        Value value;
        value.kind = kHandle;
        value.handle = handle;
        results.push_back(value);
    }

    std::vector<Value> results;

private:
    bool Has(u32 position) const { return position >= 1 && position <= arguments.size(); }
    const Value& At(u32 position) const { return arguments[position - 1]; }
    static bool Convert(const Value& value, f32& number)
    {
        // A text converts only if strtof uses all of it: "16" gives 16, "12ab" stops at the a and
        // fails.
        if (value.kind == kNumber) {
            number = value.number;
            return true;
        }
        if (value.kind != kString || value.text.empty())
            return false;
        char* end = nullptr;
        number = std::strtof(value.text.c_str(), &end);
        return *end == '\0';
    }

    std::vector<Value> arguments;
    mutable std::vector<std::string> texts;
};

// Runs a body on the arguments and gives its results.
inline std::vector<Value> Call(Body body, std::vector<Value> arguments)
{
    Frame frame(std::move(arguments));
    const int count = body(frame);
    // The body's returned count decides the size: extra pushes are dropped from the end, missing
    // ones become nil.
    frame.results.resize(static_cast<size_t>(count));
    return frame.results;
}

inline f32 Number(Body body, std::vector<Value> arguments)
{
    const std::vector<Value> results = Call(body, std::move(arguments));
    // NAN compares unequal to every expected number, so a wrong count or kind of result fails an
    // equality check.
    return results.size() == 1 && results[0].kind == ScriptFrame::kNumber ? results[0].number : NAN;
}

inline std::string Text(Body body, std::vector<Value> arguments)
{
    const std::vector<Value> results = Call(body, std::move(arguments));
    return results.size() == 1 && results[0].kind == ScriptFrame::kString ? results[0].text : "<no text>";
}

} // namespace MathAndStringFrame
