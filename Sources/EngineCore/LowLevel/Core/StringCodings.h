#pragma once

#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class String;

// The HTML and URL codings of a String in place (String::EncodeHTML and the others), with a stop
// check for a long text: when given, it is asked every kBytesPerStopCheck bytes of the text; once
// it answers true the coding is given up, the text left empty and false returned.
namespace StringCodings {

constexpr u32 kBytesPerStopCheck = 1u << 20;

bool EncodeHTML(String& text, bool (*stopCheck)());
bool DecodeHTML(String& text, bool (*stopCheck)());
bool EncodeURL(String& text, bool (*stopCheck)());
bool DecodeURL(String& text, bool (*stopCheck)());
// How many entity names HTML decoding has compared so far in this process.
u64 NamedEntityComparisons();

} // namespace StringCodings

} // namespace Corvane::EngineCore
