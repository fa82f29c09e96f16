#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <string>

namespace Corvane::EngineCore {

class ScriptFrame;

// The string package: lengths and bytes, a printf-style formatter, plain and pattern search,
// splitting, case changes, number parsing, digests and text encodings. Texts end at their
// first NUL and indices are 0-based bytes. The hidden rows are Lua's own string functions.
class AIScriptAPI_String final : public ScriptTablePackage {
public:
    // The longest item format, "%" to conversion character, handed to the C
    // formatter, and the most bytes one formatted item adds.
    static constexpr u32 kMaxItemFormat = 20;
    static constexpr u32 kMaxItem = 512;
    // The longest formatted text string.format keeps from its measuring pass (on the stack).
    static constexpr u32 kShortResult = 1024;
    // Bytes a digest or a coding goes through between two asks for a due quit.
    static constexpr u32 kBytesPerQuitCheck = 1u << 20;

    AIScriptAPI_String();

    static AIScriptAPI_String& GetInstance();

    static int IsEmpty(ScriptFrame& frame);
    static int GetLength(ScriptFrame& frame);
    static int GetByte(ScriptFrame& frame);
    static int Format(ScriptFrame& frame);
    static int Replace(ScriptFrame& frame);
    static int Contains(ScriptFrame& frame);
    static int FindFirst(ScriptFrame& frame);
    static int FindFirstMatching(ScriptFrame& frame);
    static int Explode(ScriptFrame& frame);
    static int Lower(ScriptFrame& frame);
    static int Upper(ScriptFrame& frame);
    static int ToNumber(ScriptFrame& frame);
    static int GetSubString(ScriptFrame& frame);
    static int Crc32(ScriptFrame& frame);
    static int MD5(ScriptFrame& frame);
    static int SHA1(ScriptFrame& frame);
    static int HMACSHA1(ScriptFrame& frame);
    static int Reverse(ScriptFrame& frame);
    static int Compare(ScriptFrame& frame);
    static int EncodeHTML(ScriptFrame& frame);
    static int DecodeHTML(ScriptFrame& frame);
    static int EncodeURL(ScriptFrame& frame);
    static int DecodeURL(ScriptFrame& frame);
    static int EncodeBase64(ScriptFrame& frame);
    static int EncodeUTF8(ScriptFrame& frame);
    static int StartsWith(ScriptFrame& frame);
    static int EndsWith(ScriptFrame& frame);

    // Lua's own string functions, reached from scripts only.
    static int LuaLen(ScriptFrame& frame);
    static int LuaSub(ScriptFrame& frame);
    static int LuaChar(ScriptFrame& frame);
    static int LuaRep(ScriptFrame& frame);
    static int LuaByte(ScriptFrame& frame);
    static int LuaDump(ScriptFrame& frame);
    static int LuaFind(ScriptFrame& frame);
    static int LuaGFind(ScriptFrame& frame);
    static int LuaGSub(ScriptFrame& frame);

    // The length of the formatted text of the frame's arguments from position 2 on, by the format
    // at 1; the text is written to out when out is given. The format's warnings are logged only
    // when it is not (the length is measured first, then the text written); that measuring pass
    // also keeps the text in shortText when it takes at most shortCapacity bytes.
    static u64 FormatArguments(const ScriptFrame& frame, std::string* out, char* shortText = nullptr,
                               u32 shortCapacity = 0);
};

} // namespace Corvane::EngineCore
