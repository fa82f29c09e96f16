/*
 * Translates ARB-style assembly programs, vertex or fragment, into GLSL ES source held in the
 * device's aTranslatedProgram buffer. The text is walked once per section, for inputs, parameters
 * and samplers, outputs, temporaries and finally instructions, so that GLSL declarations precede
 * their use. An instruction is split into operands, the operands are respelled, the destination
 * decides the constructor type, and a form from the opcode table is filled in. Statements that no
 * walk recognises are left out silently, whereas text beyond the fixed limits empties the whole
 * result. Declared types and constructor types come from separate name lists that have to agree.
 */
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2TextWriter.h"

#include <cstdio>
#include <cstring>

namespace Corvane::EngineCore {

namespace {

// Longest statement and operand in characters; the buffers hold one more for the terminator.
constexpr u32 kStatementLimit = 255;
constexpr u32 kOperandLimit = 31;
constexpr u32 kOperandCount = 4;

bool Has(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }
bool StartsWith(const char* text, const char* part) { return std::strncmp(text, part, std::strlen(part)) == 0; }
bool Same(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// Cuts a program into statements at line feeds and semicolons; a statement longer than the
// limit stops the walk and is remembered.
class Statements {
public:
    explicit Statements(const char* text) : cursor(text) {}
    // Separators are skipped first, so empty statements are never returned. False means either the
    // end of the text or an overlong statement, and TooLong tells the two apart. The walker keeps
    // a pointer into the text, which must outlive it.
    bool Next()
    {
        while (*cursor == ' ' || *cursor == '\n' || *cursor == ';' || *cursor == '\t' || *cursor == '\r')
            ++cursor;
        if (*cursor == '\0')
            return false;
        u32 length = 0;
        while (cursor[length] != '\0' && cursor[length] != '\n' && cursor[length] != ';')
            ++length;
        // 255 characters still fit; 256 end the walk before anything is copied.
        if (length > kStatementLimit) {
            tooLong = true;
            return false;
        }
        std::memcpy(statement, cursor, length);
        statement[length] = '\0';
        cursor += length;
        return true;
    }
    const char* Text() const { return statement; }
    bool TooLong() const { return tooLong; }

private:
    const char* cursor;
    char statement[kStatementLimit + 1] = {};
    bool tooLong = false;
};

// The declared name: the word after the statement's first word.
void DeclaredName(const char* statement, char* name, u32 size, bool stopAtBracket)
{
    const char* p = statement;
    while (*p != '\0' && *p != ' ')
        ++p;
    while (*p == ' ')
        ++p;
    // With stopAtBracket "PARAM uVPSkinMatrices[54]" gives "uVPSkinMatrices"; without it the
    // bracket stays in the name. A name that does not fit is cut to size - 1 characters.
    u32 length = 0;
    while (p[length] != '\0' && p[length] != ' ' && p[length] != '=' && p[length] != ';' && p[length] != '\n' &&
           !(stopAtBracket && p[length] == '[') && length + 1 < size)
        ++length;
    std::memcpy(name, p, length);
    name[length] = '\0';
}

// Matches by substring, so negated and swizzled operands count as well. The names must be the ones
// that TemporaryType declares as vec3, or the constructors would not fit the variables.
bool IsVec3Temporary(const char* name)
{
    // This name contains "rNormalMap" but is declared as a vec4, so it has to be ruled out before
    // the list is searched.
    if (Has(name, "rNormalMapHD"))
        return false;
    static const char* const names[] = {"rEyeSpaceNormal", "rNormalizedEyePos", "rNormalMap", "rNormal",
                                        "rBitangent",      "rTangent",          "rSpecularMap", "rLightMap",
                                        "rHalf"};
    for (const char* n : names)
        if (Has(name, n))
            return true;
    return false;
}

// Picks the declaration type for a TEMP statement; the trailing blank separates it from the name
// appended next. The order matters for rNormalMapHD, which would otherwise match rNormalMap and
// become a vec3.
const char* TemporaryType(const char* statement, bool wide)
{
    if (Has(statement, "rBaseUV"))
        return wide ? "mediump vec4 " : "mediump vec2 ";
    if (Has(statement, "rEyeSpaceNormal") || Has(statement, "rNormalizedEyePos"))
        return "mediump vec3 ";
    if (Has(statement, "rNormalMapHD"))
        return "mediump vec4 ";
    static const char* const vec3s[] = {"rNormalMap", "rNormal", "rBitangent", "rTangent", "rSpecularMap",
                                        "rLightMap",  "rHalf"};
    for (const char* n : vec3s)
        if (Has(statement, n))
            return "mediump vec3 ";
    if (Has(statement, "rFresnelTerm"))
        return "mediump vec4 ";
    if (Has(statement, "rObjPos"))
        return "highp vec4 ";
    // Without a qualifier the stage's default precision applies: highp in a vertex shader, and
    // mediump in a fragment shader through the precision line that TranslateProgram writes.
    return "vec4 ";
}

// The unit n of the first "texture[n]" (or set n of "fragment.texcoord[n]") in the statement,
// or -1.
int FirstIndexed(const char* statement, const char* prefix)
{
    char probe[32];
    // Indices are tried in ascending order, so if a statement names several, the lowest is
    // returned, wherever it stands in the text.
    for (int n = 0; n < 8; ++n) {
        std::snprintf(probe, sizeof(probe), "%s[%d]", prefix, n);
        if (Has(statement, probe))
            return n;
    }
    return -1;
}

// Respells one operand for GLSL. The first rule that fits the entire operand writes the result,
// and an operand that fits none is copied unchanged.
void Rewrite(const char* operand, char* out, u32 size)
{
    auto suffixAfter = [&](const char* head, const char* replacement, const char* const* suffixes) {
        const u32 n = static_cast<u32>(std::strlen(head));
        if (std::strncmp(operand, head, n) != 0)
            return false;
        // What follows the head must equal a listed suffix exactly. "fragment.texcoord[2].x"
        // becomes "vTexCoord2.x", and the "result.color" rule cannot catch "result.color[1]",
        // because "[1]" is not in its list.
        for (const char* const* s = suffixes; *s != nullptr; ++s)
            if (Same(operand + n, *s)) {
                std::snprintf(out, size, "%s%s", replacement, *s);
                return true;
            }
        return false;
    };
    static const char* const components[] = {"", ".x", ".y", ".z", ".w", nullptr};
    static const char* const colorParts[] = {"", ".rgb", ".a", nullptr};
    if (suffixAfter("result.position", "gl_Position", components))
        return;
    if (suffixAfter("result.color[0]", "gl_FragData[0]", colorParts) ||
        suffixAfter("result.color[1]", "gl_FragData[1]", colorParts))
        return;
    if (suffixAfter("result.color", "gl_FragColor", colorParts))
        return;
    char head[32], replacement[32];
    for (int n = 0; n < 8; ++n) {
        std::snprintf(head, sizeof(head), "fragment.texcoord[%d]", n);
        std::snprintf(replacement, sizeof(replacement), "vTexCoord%d", n);
        if (suffixAfter(head, replacement, components))
            return;
        std::snprintf(head, sizeof(head), "texture[%d]", n);
        if (Same(operand, head)) {
            std::snprintf(out, size, "uFPTexture%d", n);
            return;
        }
    }
    // vFogCoord and a0 are declared as scalars, which GLSL ES does not let a program swizzle, so
    // their ".x" is dropped, also inside the matrix index. Components of uFPConstant1 turn into
    // literals, with the negated ones listed separately because the comparison is exact.
    static const char* const pairs[][2] = {
        {"vFogCoord.x", "vFogCoord"},   {"uFPConstant1.x", "2.0"},   {"uFPConstant1.y", "0.5"},
        {"uFPConstant1.z", "0.01"},     {"uFPConstant1.w", "1.0"},   {"-uFPConstant1.x", "-2.0"},
        {"-uFPConstant1.y", "-0.5"},    {"-uFPConstant1.z", "-0.01"}, {"-uFPConstant1.w", "-1.0"},
        {"a0.x", "a0"},                 {"uVPSkinMatrices[a0.x+0]", "uVPSkinMatrices[a0]"},
        {"uVPSkinMatrices[a0.x+1]", "uVPSkinMatrices[a0+1]"},
        {"uVPSkinMatrices[a0.x+2]", "uVPSkinMatrices[a0+2]"}};
    for (const auto& pair : pairs)
        if (Same(operand, pair[0])) {
            std::snprintf(out, size, "%s", pair[1]);
            return;
        }
    std::snprintf(out, size, "%s", operand);
}

// Returns the constructor with its parenthesis open; the opcode forms supply the closing one. A
// write mask decides by its length, so "gl_FragColor.rgb" gives "vec3(". Without a mask the name
// decides, and the answer must match the type the variable was declared with.
const char* StatementType(const char* destination, bool wide)
{
    static const char* const bySize[] = {"vec4(", "float(", "vec2(", "vec3(", "vec4("};
    if (const char* dot = std::strrchr(destination, '.')) {
        const size_t count = std::strlen(dot + 1);
        return count >= 1 && count <= 4 ? bySize[count] : "vec4(";
    }
    if (Has(destination, "a0"))
        return "int(";
    if (IsVec3Temporary(destination))
        return "vec3(";
    if (Has(destination, "vFogCoord"))
        return "float(";
    if (Has(destination, "vTexCoord") || Has(destination, "rBaseUV"))
        return wide ? "vec4(" : "vec2(";
    return "vec4(";
}

// Operand 0 is the destination, except for KIL and DSC, where it is the value tested. The zeroed
// arrays make a missing operand read as an empty string.
struct Instruction {
    char opcode[16] = {};
    char operands[kOperandCount][kOperandLimit + 1] = {};
    u32 count = 0;
};

// Splits "OPC a, b, c" into its opcode and operands; false when an operand or their number
// breaks the limits.
bool Parse(const char* statement, Instruction& in)
{
    // The instruction must come in fresh, since count is only increased. Blanks separate operands
    // just as commas do, so "uVPSkinMatrices[a0.x+1]" is one operand but would become three with
    // blanks around the plus.
    u32 length = 0;
    while (statement[length] != '\0' && statement[length] != ' ' && length + 1 < sizeof(in.opcode))
        ++length;
    std::memcpy(in.opcode, statement, length);
    in.opcode[length] = '\0';
    const char* p = statement + length;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0')
            break;
        // Reached only when more text follows, so four operands pass and a fifth fails.
        if (in.count == kOperandCount)
            return false;
        u32 n = 0;
        while (p[n] != '\0' && p[n] != ' ' && p[n] != ',' && p[n] != ';' && p[n] != '\n')
            ++n;
        if (n > kOperandLimit)
            return false;
        std::memcpy(in.operands[in.count], p, n);
        in.operands[in.count][n] = '\0';
        ++in.count;
        p += n;
        // Steps over one separator; the blank after a comma is skipped at the top of the loop.
        if (*p != '\0')
            ++p;
    }
    return true;
}

// One opcode with its plain and its _SAT form. Because %T opens a parenthesis, a form must close
// one for each %T. "MUL r0.xyz, r1, r2" becomes "r0.xyz = vec3(vec3(r1) * vec3(r2))", where the
// inner constructors trim wider sources to the mask. A null saturated form means that the _SAT
// variant writes nothing.
struct Opcode {
    const char* name;
    const char* plain;
    const char* saturated;
};

// The statement forms: %d destination, %a %b %c sources, %T the statement's constructor.
const Opcode kOpcodes[] = {
    {"MOV", "%d = %T%a)", "%d = %Tclamp(%a, 0.0, 1.0))"},
    {"ARL", "%d = %T%a)", nullptr},
    {"ADD", "%d = %T%T%a) + %T%b))", "%d = %Tmin(%T%a) + %T%b), 1.0))"},
    {"SUB", "%d = %T%a) - %T%b)", "%d = clamp(%T%a) - %T%b), 0.0, 1.0)"},
    {"MUL", "%d = %T%T%a) * %T%b))", "%d = %Tmin(%T%a) * %T%b), 1.0))"},
    {"MAD", "%d = %T%T%a) * %T%b) + %T%c))", "%d = %Tmin(%T%a) * %T%b) + %T%c), 1.0))"},
    {"DP3", "%d = %Tdot(vec3(%a), vec3(%b)))", "%d = %Tmax(dot(vec3(%a), vec3(%b)), 0.0))"},
    {"DP4", "%d = %Tdot(%a, %b))", "%d = %Tclamp(dot(%a, %b), 0.0, 1.0))"},
    {"ABS", "%d = %Tabs(%a))", "%d = %Tclamp(abs(%a), 0.0, 1.0))"},
    {"MAX", "%d = %Tmax(%a, %b))", "%d = %Tclamp(max(%a, %b), 0.0, 1.0))"},
    {"MIN", "%d = %Tmin(%a, %b))", "%d = %Tclamp(min(%a, %b), 0.0, 1.0))"},
    {"FRC", "%d = %Tfract(%a))", "%d = %Tclamp(fract(%a), 0.0, 1.0))"},
    {"POW", "%d = %Tpow(%a, %b))", "%d = %Tclamp(pow(%a, %b), 0.0, 1.0))"},
    {"RSQ", "%d = %Tinversesqrt(%a))", "%d = %Tmin(inversesqrt(%a), 1.0))"},
    {"RCP", "%d = %T1.0 / %a)", "%d = %Tclamp(1.0 / %a, 0.0, 1.0))"},
    {"XPD", "%d = %Tvec4(cross(vec3(%a), vec3(%b)), 0.0))",
     "%d = %Tclamp(vec4(cross(vec3(%a), vec3(%b)), 0.0), 0.0, 1.0))"},
    {"LRP", "%d = mix(%T%c), %T%b), %a)", "%d = clamp(mix(%T%c), %T%b), %a), 0.0, 1.0)"},
    {"SGE", "%d = %Tstep(%b, %a))", "%d = %Tstep(%b, %a))"},
    {"SLT", "%d = %T(%a<%b)?1.0:0.0)", "%d = %T(%a<%b)?1.0:0.0)"},
    {"EX2", "%d = %Texp2(%a))", "%d = %Tclamp(exp2(%a), 0.0, 1.0))"},
    {"KIL", "if(%d<0.0) discard", nullptr},
    {"DSC", "if(%d<=%a) discard", nullptr},
    {"NRM", "%d = normalize(%a)", nullptr},
};

// Copies a form and replaces its markers; values[0] is the destination and the sources follow.
// Unknown markers vanish. A form must not end in a lone percent sign, as the loop would then step
// past its terminator.
void Expand(GLES2TextWriter& w, const char* form, const char* type, const char* const* values)
{
    for (const char* p = form; *p != '\0'; ++p) {
        if (*p != '%') {
            w.Append(p, 1);
            continue;
        }
        ++p;
        switch (*p) {
        case 'T': w.Append(type); break;
        case 'd': w.Append(values[0]); break;
        case 'a': w.Append(values[1]); break;
        case 'b': w.Append(values[2]); break;
        case 'c': w.Append(values[3]); break;
        default: break;
        }
    }
}

// Returns false when a statement breaks the limits.
bool KnownOpcode(const char* statement)
{
    // Lets through three-letter opcodes followed by a blank, the end or "_SAT ". Headers and
    // declarations fail here and never reach Parse, so their length and word count cannot trip the
    // operand limits. A new opcode needs an entry here as well as in kOpcodes.
    static const char* const names[] = {"MOV", "ARL", "ADD", "SUB", "MUL", "MAD", "DP3", "DP4", "ABS", "MAX",
                                        "MIN", "FRC", "POW", "RSQ", "RCP", "XPD", "LRP", "SGE", "SLT", "EX2",
                                        "KIL", "DSC", "NRM", "TEX", "TXP"};
    for (const char* name : names)
        if (StartsWith(statement, name) &&
            (statement[3] == ' ' || statement[3] == '\0' || StartsWith(statement + 3, "_SAT ")))
            return true;
    return false;
}

// Returns false only when Parse meets a broken limit. A statement without a matching form writes
// nothing and still counts as success.
bool TranslateInstruction(GLES2TextWriter& w, const char* statement, bool wide)
{
    if (!KnownOpcode(statement))
        return true;
    Instruction in;
    if (!Parse(statement, in))
        return false;
    char rewritten[kOperandCount][64] = {};
    for (u32 i = 0; i < in.count; ++i)
        Rewrite(in.operands[i], rewritten[i], sizeof(rewritten[i]));
    // The type has to come from the respelled destination: "a0.x" has a one-letter mask and would
    // give "float(", while "a0" gives the "int(" that its declaration needs.
    const char* type = StatementType(rewritten[0], wide);
    // GLSL builds no vec4 from a vec3 alone: a whole three-component temporary read by a
    // four-component statement (the encoded normal written as the colour) gets w = 1.
    for (u32 i = 1; i < in.count; ++i)
        if (Same(type, "vec4(") && IsVec3Temporary(rewritten[i]) && std::strchr(rewritten[i], '.') == nullptr &&
            rewritten[i][0] != '-') {
            // An operand has at most 31 characters, so the widened text needs no more than 42.
            char widened[64];
            std::snprintf(widened, sizeof(widened), "vec4(%s, 1.0)", in.operands[i]);
            std::memcpy(rewritten[i], widened, sizeof(widened));
        }
    const char* values[4] = {rewritten[0], rewritten[1], rewritten[2], rewritten[3]};

    const char* op = in.opcode;
    const bool texture = StartsWith(op, "TEX") || StartsWith(op, "TXP");
    if (texture && (Same(op, "TEX") || Same(op, "TEX_SAT") || Same(op, "TXP") || Same(op, "TXP_SAT"))) {
        // The second letter separates TXP from TEX. Operand 1 is the coordinate, 2 the texture
        // unit and 3 the target, where anything but "2D" selects the rectangle functions.
        const bool projective = op[1] == 'X';
        const bool saturate = std::strlen(op) > 3;
        const bool plain2D = Same(in.operands[3], "2D");
        // A lookup yields four components, so narrower destinations need a constructor around it.
        // "TEX r0.xyz, fragment.texcoord[0], texture[0], 2D" becomes "r0.xyz =
        // vec3(texture2D(uFPTexture0, vTexCoord0.xy));".
        const bool wrap = !Same(type, "vec4(");
        w.Append(values[0]);
        w.Append(" = ");
        if (wrap)
            w.Append(type);
        if (saturate)
            w.Append("clamp(");
        w.Append(projective ? (plain2D ? "texture2DProj(" : "texture2DRectProj(")
                            : (plain2D ? "texture2D(" : "texture2DRect("));
        w.Append(values[2]);
        w.Append(", ");
        w.Append(values[1]);
        // texture2D takes a vec2, but the coordinate may be a vec4 in wide programs; the
        // projective functions need the further components.
        if (!projective)
            w.Append(".xy");
        w.Append(")");
        if (saturate)
            w.Append(", 0.0, 1.0)");
        if (wrap)
            w.Append(")");
        w.Append(";\n");
        return true;
    }
    for (const Opcode& known : kOpcodes) {
        const size_t n = std::strlen(known.name);
        if (std::strncmp(op, known.name, n) != 0)
            continue;
        const char* form = op[n] == '\0' ? known.plain : (Same(op + n, "_SAT") ? known.saturated : nullptr);
        if (form == nullptr)
            return true;
        Expand(w, form, type, values);
        w.Append(";\n");
        return true;
    }
    return true;
}

} // namespace

// The returned pointer is the device's own buffer, so the next translation overwrites it. It is
// never null; an empty string reports failure. The key must belong to the text, because the
// coordinate widths are taken from its bits and not from the program.
const char* GFXDevice::TranslateProgram(u64 key, const char* text)
{
    GLES2TextWriter w(aTranslatedProgram, kProgramTextSize);
    Statements first(text);
    // The header in the first statement tells the stages apart; text without it is handled as a
    // vertex program.
    const bool fragment = first.Next() && Has(first.Text(), "!!ARBfp1.0");
    bool wide = false, wideAttributes = false;
    if (fragment) {
        // Fragment programs keep the width in bits 20 and 31, and either one makes the texture
        // coordinates vec4.
        wide = ((key >> 20) & 1) || ((key >> 31) & 1);
    } else {
        for (u32 stage = 0; stage < 4; ++stage) {
            // Each stage has three bits from bit 9 on. For stage 2, bits 15 and 16 both set make
            // the varyings vec4, and bit 17 widens the attributes. One such stage widens them for
            // the whole program.
            wide |= ((key >> (9 + 3 * stage)) & 3) == 3;
            wideAttributes |= ((key >> (11 + 3 * stage)) & 1) != 0;
        }
    }
    if (fragment)
        w.Append("precision mediump float;\n");

    // As large as a whole statement, so DeclaredName never has to cut a name here.
    char name[kStatementLimit + 1];
    bool failed = false;
    // Inputs.
    for (Statements s(text); s.Next();) {
        const char* st = s.Text();
        if (!StartsWith(st, "ATTRIB "))
            continue;
        DeclaredName(st, name, sizeof(name), false);
        // The same ATTRIB keyword means a vertex attribute in one stage and an interpolated input
        // in the other. In a fragment program "ATTRIB vColor = fragment.color" becomes "varying
        // lowp vec4 vColor;".
        w.Append(fragment ? "varying " : "attribute ");
        if (Has(st, "aPosition") || Has(st, "aWeight"))
            w.Append("highp ");
        else if (Has(st, "aColor") || Has(st, "vColor"))
            w.Append("lowp ");
        else if (Has(st, "vTexCoord"))
            w.Append("highp ");
        else
            w.Append("mediump ");
        if (Has(st, "vFogCoord"))
            w.Append("float ");
        else if (Has(st, "aTexCoord"))
            w.Append(wideAttributes ? "vec4 " : "vec2 ");
        else if (Has(st, "vTexCoord"))
            w.Append(wide ? "vec4 " : "vec2 ");
        else
            w.Append("vec4 ");
        w.Append(name);
        w.Append(";\n");
    }
    // Parameters and samplers.
    bool samplers[8] = {};
    for (Statements s(text); s.Next();) {
        const char* st = s.Text();
        if (StartsWith(st, "PARAM ")) {
            const bool isArray = Has(st, "uVPSkinMatrices");
            // The name is cut at the bracket because the array size is written separately below.
            DeclaredName(st, name, sizeof(name), true);
            if (Has(st, "uVPConstant") || Has(st, "uFPConstant")) {
                const char* open = std::strchr(st, '{');
                const char* close = open != nullptr ? std::strchr(open, '}') : nullptr;
                w.Append("const vec4 ");
                w.Append(name);
                w.Append(" = vec4( ");
                if (open != nullptr && close != nullptr) {
                    const char* start = open;
                    // Starts on the opening brace and skips it with the blanks after it, so "{
                    // 0.0, 1.0, 2.0, 3.0 }" ends up as "vec4( 0.0, 1.0, 2.0, 3.0 );".
                    while (start < close && (*start == ' ' || *start == '=' || *start == '{'))
                        ++start;
                    w.Append(start, static_cast<u32>(close - start));
                }
                w.Append(");\n");
                continue;
            }
            // GLSL ES guarantees lowp just the range from -2 to 2, so a uniform belongs in this
            // group only if its values stay within that.
            bool low = Has(st, "uFPAlphaParams");
            char probe[32];
            for (int n = 0; n < 6 && !low; ++n) {
                std::snprintf(probe, sizeof(probe), "uFPLight%dColor", n);
                low = Has(st, probe);
            }
            if (low)
                w.Append("uniform lowp vec4 ");
            else if (Has(st, "uVPModelView") || Has(st, "uVPModelMatrix") || Has(st, "uVPTexMod") || isArray)
                w.Append("uniform highp vec4 ");
            else
                w.Append("uniform mediump vec4 ");
            w.Append(name);
            if (isArray)
                w.Append("[54]");
            w.Append(";\n");
            continue;
        }
        if (!fragment || !Has(st, "texture"))
            continue;
        const int unit = FirstIndexed(st, "texture");
        // A unit used by several statements is declared once, as GLSL rejects a second
        // declaration; the first statement naming it decides between the 2D and the rectangle
        // sampler.
        if (unit < 0 || samplers[unit])
            continue;
        samplers[unit] = true;
        char line[64];
        std::snprintf(line, sizeof(line), "uniform lowp %s uFPTexture%d;\n",
                      Has(st, "RECT") ? "sampler2DRect" : "sampler2D", unit);
        w.Append(line);
    }
    // Outputs.
    bool sets[8] = {};
    for (Statements s(text); s.Next();) {
        const char* st = s.Text();
        if (!fragment) {
            if (!StartsWith(st, "OUTPUT "))
                continue;
            DeclaredName(st, name, sizeof(name), false);
            if (Has(st, "vFogCoord"))
                w.Append("varying float ");
            else if (Has(st, "vColor"))
                w.Append("varying lowp vec4 ");
            else if (Has(st, "vTexCoord"))
                w.Append(wide ? "varying highp vec4 " : "varying highp vec2 ");
            else
                w.Append("varying vec4 ");
            w.Append(name);
            w.Append(";\n");
            continue;
        }
        // Inputs bound by ATTRIB were declared under their own names in the first walk. What
        // remains are coordinates that instructions use directly, which Rewrite spells vTexCoord0
        // to vTexCoord7.
        if (StartsWith(st, "ATTRIB "))
            continue;
        const int set = FirstIndexed(st, "fragment.texcoord");
        if (set < 0 || sets[set])
            continue;
        sets[set] = true;
        char line[64];
        std::snprintf(line, sizeof(line), "varying highp %s vTexCoord%d;\n", wide ? "vec4" : "vec2", set);
        w.Append(line);
    }
    // The function head and the temporaries.
    w.Append("void main()\n{\n");
    for (Statements s(text); s.Next();) {
        const char* st = s.Text();
        if (StartsWith(st, "TEMP ")) {
            // One name is taken per statement, so each temporary needs a TEMP of its own.
            DeclaredName(st, name, sizeof(name), false);
            w.Append(TemporaryType(st, wide));
        } else if (StartsWith(st, "ADDRESS ")) {
            DeclaredName(st, name, sizeof(name), false);
            // The address register becomes a plain int, which is why Rewrite strips its ".x".
            w.Append("int ");
        } else {
            continue;
        }
        w.Append(name);
        w.Append(";\n");
    }
    // The body.
    Statements body(text);
    // A failed instruction does not end the walk. This walker is kept after the loop because its
    // TooLong answer stands for the earlier walks too: they read the same text and stop at the
    // same statement.
    while (body.Next())
        if (!TranslateInstruction(w, body.Text(), wide))
            failed = true;
    w.Append("}\n");

    if (failed || body.TooLong() || w.Overflowed()) {
        Log::WarningF(2, "Program text beyond the translator's limits (statement %u, operand %u characters, %u "
                         "operands, %u bytes): 0x%08x%08x",
                      kStatementLimit, kOperandLimit, kOperandCount, kProgramTextSize, static_cast<u32>(key >> 32),
                      static_cast<u32>(key));
        // Drops the partial source, so that a caller gets an empty string instead of a program
        // with statements missing.
        aTranslatedProgram[0] = '\0';
    }
    return aTranslatedProgram;
}

} // namespace Corvane::EngineCore
