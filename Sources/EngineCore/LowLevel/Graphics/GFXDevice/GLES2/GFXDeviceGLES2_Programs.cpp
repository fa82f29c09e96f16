/*
 * Turns shader keys into GL shaders and linked programs, and caches them by key. A draw comes in
 * through UseProgram, which finds or links the pair, compiling missing shaders on the way, and
 * then points the current context at the program and its uniform locations. Linking needs both
 * shaders in the caches unless a stored binary loads. Failed compiles are cached under a marker
 * name so they are not repeated, except generic vertex ones, which are retried at each use. Shader
 * lists and ReloadShaders fill the same caches, and destroying entries lowers what the lists hold
 * of the game budget.
 */
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable128.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable64.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"

#include <chrono>
#include <cstdio>

namespace Corvane::EngineCore {

// Generic and special programs have separate tables, so equal keys of the two kinds do not
// collide. The whole struct is made on first need and hangs from the device.
struct GFXDevice::ProgramCaches {
    IntegerHashTable64<VertexProgram, MemoryCategory::Shaders> genericVertex;
    IntegerHashTable64<VertexProgram, MemoryCategory::Shaders> specialVertex;
    IntegerHashTable64<FragmentProgram, MemoryCategory::Shaders> genericFragment;
    IntegerHashTable64<FragmentProgram, MemoryCategory::Shaders> specialFragment;
    IntegerHashTable128<LinkedProgram, MemoryCategory::Shaders> genericLinked;
    IntegerHashTable128<LinkedProgram, MemoryCategory::Shaders> specialLinked;
    // Generic vertex keys whose failure was already reported: they are retried at each use,
    // but their compiler message is logged once.
    IntegerHashTable64<u8, MemoryCategory::Shaders> reportedVertexFailures;
    // What the programs made by shader lists hold of the game budget (kHeldPerListProgram each),
    // never more than that figure for every program held: destroying programs brings it down.
    GameBudgetShare listShare;
    // The frame (GFXDevice::iFrameSerial) the lists last made programs in, and how many.
    u32 listFrame = 0;
    // Means something only while `listFrame` equals the device's frame serial, so it is read
    // through GFXDeviceGLES2ListMadeInFrame, which resets it.
    u32 listMadeInFrame = 0;
};

u32 GFXDeviceGLES2ProgramCount(const GFXDevice& device);
// Brings the lists' share down to what the programs still held can hold.
void RecountListPrograms(GFXDevice& device);

namespace {

constexpr u32 kRendering = 2;

u32 High(u64 key) { return static_cast<u32>(key >> 32); }
u32 Low(u64 key) { return static_cast<u32>(key); }
// The vertex key is the low half and the fragment key the high half; ReloadShaders takes pairs
// apart in that order.
uint128 PairKey(u64 vertexKey, u64 fragmentKey) { return uint128{vertexKey, fragmentKey}; }
// A cached name is zero, the failure marker or a real GL name. Only the last may be attached or
// deleted.
bool Valid(u64 name) { return name != 0 && name != GFXDevice::kFailedProgram; }

// Runs from construction on the steady clock, so a change of the system time does not distort a
// measurement.
class Seconds {
public:
    Seconds() : start(std::chrono::steady_clock::now()) {}
    f32 Elapsed() const
    {
        return std::chrono::duration<f32>(std::chrono::steady_clock::now() - start).count();
    }

private:
    std::chrono::steady_clock::time_point start;
};

// The position of a name is its slot: LinkProgram stores the location of name i in element i of
// the record, so inserting or moving a name shifts the slots after it for whoever uploads
// uniforms. The pointer arrays point into the character arrays of the same object, so a copy would
// still point at the original.
struct NameTables {
    // The longest name, `uVPModelViewProjRow3`, has 20 characters and needs 21 bytes with its
    // terminator.
    char vertex[GFXDevice::kVertexUniformSlots][24];
    char fragment[GFXDevice::kFragmentUniformSlots][24];
    const char* vertexNames[GFXDevice::kVertexUniformSlots];
    const char* fragmentNames[GFXDevice::kFragmentUniformSlots];

    NameTables()
    {
        u32 v = 0;
        // Writes one name and advances one slot. The calls below fill slots 0 to 72, and
        // kVertexUniformSlots has to agree with that count. Formats that use fewer than two
        // numbers ignore the rest.
        auto addV = [&](const char* format, u32 a, u32 b) { std::snprintf(vertex[v++], 24, format, a, b); };
        for (u32 r = 0; r < 4; ++r)
            addV("uVPModelViewRow%u", r, 0);
        for (u32 r = 0; r < 3; ++r)
            addV("uVPModelViewITRow%u", r, 0);
        for (u32 r = 0; r < 4; ++r)
            addV("uVPModelViewProjRow%u", r, 0);
        addV("uVPModelMatrixRow1", 0, 0);
        // Rows are the outer loop, so the four stages of one row lie side by side: the block
        // starts at slot 12, and `uVPTexGen2Row1` is 12 + 4 * 1 + 2 = 18.
        for (u32 r = 0; r < 4; ++r)
            for (u32 stage = 0; stage < 4; ++stage)
                addV("uVPTexGen%uRow%u", stage, r);
        // Same layout, starting at slot 28: `uVPTexMod0Row1` is 28 + 4 = 32.
        for (u32 r = 0; r < 2; ++r)
            for (u32 stage = 0; stage < 4; ++stage)
                addV("uVPTexMod%uRow%u", stage, r);
        addV("uVPHeightFogParams", 0, 0);
        addV("uVPEmissive", 0, 0);
        addV("uVPShininess", 0, 0);
        addV("uVPSpecular", 0, 0);
        // Four slots for each light from slot 40 on, so light n starts at 40 + 4n and light 5 ends
        // at 63.
        for (u32 n = 0; n < 6; ++n) {
            addV("uVPLight%uDir", n, 0);
            addV("uVPLight%uHalf", n, 0);
            addV("uVPLight%uColor", n, 0);
            addV("uVPLight%uPos", n, 0);
        }
        for (u32 n = 0; n < 8; ++n)
            addV("uVPCustom%u", n, 0);
        addV("uVPSkinMatrices", 0, 0);

        u32 f = 0;
        auto addF = [&](const char* format, u32 a) { std::snprintf(fragment[f++], 24, format, a); };
        addF("uFPEffectParams", 0);
        addF("uFPFogParams", 0);
        addF("uFPAlphaParams", 0);
        addF("uFPSpecular", 0);
        addF("uFPFresnel", 0);
        for (u32 n = 0; n < 10; ++n)
            addF("uFPCustom%u", n);
        // Lights start at slot 15, so light n below 23 begins at 15 + 4n. Light 23 has its colour
        // at 107 and its position at 108, and light 24 begins at 109 instead of 111.
        for (u32 n = 0; n < 32; ++n) {
            // Light 23 has no direction or half-vector slot: the lights after it sit two lower.
            if (n != 23) {
                addF("uFPLight%uDir", n);
                addF("uFPLight%uHalf", n);
            }
            addF("uFPLight%uColor", n);
            addF("uFPLight%uPos", n);
        }
        for (u32 i = 0; i < GFXDevice::kVertexUniformSlots; ++i)
            vertexNames[i] = vertex[i];
        for (u32 i = 0; i < GFXDevice::kFragmentUniformSlots; ++i)
            fragmentNames[i] = fragment[i];
    }
};

const NameTables& Names()
{
    // Built at the first call and kept until the process ends, so the pointers given out stay
    // good.
    static const NameTables tables;
    return tables;
}

const char* const kAttributeNames[] = {"aPosition", "aNormal",    "aColor",  "aTangent", "aLmpCoord",
                                       "aTexCoord0", "aTexCoord1", "aWeight", "aMatrix"};
// Parallel to the names above. `aTexCoord1` and `aWeight` share location 6, which keeps everything
// within the eight locations GLES2 guarantees, but a single shader can then use only one of the
// two.
const GLuint kAttributeLocations[] = {0, 1, 2, 3, 4, 5, 6, 6, 7};

// The driver's log of a shader or program, or an empty text.
template <typename GetLength, typename GetLog>
String InfoLog(GLuint object, GetLength getLength, GetLog getLog)
{
    // Shaders and programs have different GL calls for the same question, so the caller passes the
    // matching pair. The length counts the terminator: 1 already means an empty log.
    GLint length = 0;
    getLength(object, GL_INFO_LOG_LENGTH, &length);
    String text;
    if (length <= 1)
        return text;
    char* buffer = static_cast<char*>(Memory::Alloc(static_cast<u32>(length), MemoryCategory::Shaders, __FILE__, __LINE__));
    if (buffer == nullptr)
        return text;
    getLog(object, length, nullptr, buffer);
    // Terminated here too, so that Assign stops inside the buffer whatever the driver wrote.
    buffer[length - 1] = '\0';
    text.Assign(buffer);
    Memory::Free(buffer, static_cast<u32>(length));
    return text;
}

// `outName` is written only on success; otherwise the shader object is deleted and the name keeps
// the caller's value. Time and count go into the frame statistics for successful compiles alone.
bool CompileShader(GFXDevice& device, GLenum kind, u64& outName, const char* source)
{
    const GLES2Functions* gl = GLES2Functions::Current();
    if (gl == nullptr)
        return false;
    const Seconds timer;
    const GLuint shader = gl->CreateShader(kind);
    if (shader == 0)
        return false;
    // With no length array GL reads up to the terminator, so `source` has to be a terminated
    // string.
    gl->ShaderSource(shader, 1, &source, nullptr);
    gl->CompileShader(shader);
    GLint ok = 0;
    gl->GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) {
        outName = shader;
        device.frameStats.fShaderCompileTime += timer.Elapsed();
        device.frameStats.iCompiledShaders += 1;
        return true;
    }
    const String log = InfoLog(shader, gl->GetShaderiv, gl->GetShaderInfoLog);
    if (!log.IsEmpty())
        Log::WarningF(kRendering, kind == GL_VERTEX_SHADER ? "Error compiling vertex shader : %s"
                                                           : "Error compiling fragment shader : %s",
                      log.GetBuffer());
    gl->DeleteShader(shader);
    return false;
}

} // namespace

const char* const* GFXDevice::GetVertexUniformNames() { return Names().vertexNames; }

const char* const* GFXDevice::GetFragmentUniformNames() { return Names().fragmentNames; }

// Makes no GL call of its own: where the shaders and programs have to go as well, the Destroy
// methods must run first, while the tables still know their names.
void GFXDevice::FreeProgramCaches()
{
    if (pProgramCaches == nullptr)
        return;
    Memory::Free(pProgramCaches, true);
    pProgramCaches = nullptr;
}

// Overwrites the pointer without looking at it, so it may run only while there are no caches;
// Caches makes sure of that.
[[gnu::noinline]] static GFXDevice::ProgramCaches& MakeCaches(GFXDevice& device)
{
    device.pProgramCaches = CORVANE_NEW(GFXDevice::ProgramCaches, MemoryCategory::Shaders);
    return *device.pProgramCaches;
}

// The caches exist after the first program: each draw's look-up reads the pointer inline, where
// one function making them too saved registers on every call.
[[gnu::always_inline]] static inline GFXDevice::ProgramCaches& Caches(GFXDevice& device)
{
    return device.pProgramCaches != nullptr ? *device.pProgramCaches : MakeCaches(device);
}

// `out` is reset first, so a failed compile does not leave the name of an earlier shader in it.
bool GFXDevice::CompileVertexShader_GLES2(VertexProgram& out, const char* source)
{
    out = VertexProgram{};
    return CompileShader(*this, GL_VERTEX_SHADER, out.iName, source);
}

bool GFXDevice::CompileFragmentShader_GLES2(FragmentProgram& out, const char* source)
{
    out = FragmentProgram{};
    return CompileShader(*this, GL_FRAGMENT_SHADER, out.iName, source);
}

// Ready GLSL for the key comes first; an empty text means there is none, and the source is then
// written from the key and translated. Unlike the other three Create methods, this one does not
// look for a cached shader, so callers check before calling.
bool GFXDevice::CreateGenericVertexProgram(u64 key)
{
    if (iDriverType != kDriverTypeGLES2)
        return false;
    ProgramCaches& caches = Caches(*this);
    const char* source = GetGenericVertexProgramGLSL(key);
    if (source[0] == '\0')
        source = TranslateProgram(key, WriteGenericVertexProgram(key, nullptr));
    if (source[0] == '\0')
        return false;
    VertexProgram program;
    // Looked up before compiling, so the first failure is logged and later ones of the same key
    // are muted. The push and pop have to stay paired around the compile.
    const bool reported = caches.reportedVertexFailures.Find(key) != nullptr;
    if (reported)
        Log::PushWarningMute();
    const bool compiled = CompileVertexShader_GLES2(program, source);
    if (reported)
        Log::PopWarningMute();
    if (!compiled) {
        // Not cached: the key is tried again at its next use.
        caches.reportedVertexFailures.Add(key, 1);
        return false;
    }
    Log::MessageF(kRendering, "Created generic vertex program %d : 0x%08x%08x", static_cast<int>(program.iName),
                  High(key), Low(key));
    DumpShaderSource(key, source, false, false);
    return caches.genericVertex.Add(key, program);
}

// A failed compile is cached with the failure marker, and later calls return false without
// compiling. A key with no source at all is not cached, so it is looked for again next time.
bool GFXDevice::CreateSpecialVertexProgram(u64 key)
{
    if (iDriverType != kDriverTypeGLES2)
        return false;
    ProgramCaches& caches = Caches(*this);
    if (const VertexProgram* cached = caches.specialVertex.Find(key); cached != nullptr && cached->iName != 0)
        return cached->iName != kFailedProgram;
    const char* source = GetSpecialVertexProgramGLSL(key);
    if (source[0] == '\0') {
        const char* text = GetSpecialVertexProgramText(key);
        if (text == nullptr || text[0] == '\0')
            return false;
        source = TranslateProgram(key, text);
        if (source[0] == '\0')
            return false;
    }
    VertexProgram program;
    if (!CompileVertexShader_GLES2(program, source)) {
        caches.specialVertex.Add(key, VertexProgram{kFailedProgram});
        return false;
    }
    Log::MessageF(kRendering, "Created special vertex program %d : 0x%08x%08x", static_cast<int>(program.iName),
                  High(key), Low(key));
    DumpShaderSource(key, source, true, false);
    return caches.specialVertex.Add(key, program);
}

// A key the device cannot run, or one without source, leaves no trace in the cache; only a failed
// compile is marked.
bool GFXDevice::CreateGenericFragmentProgram(u64 key)
{
    if (iDriverType != kDriverTypeGLES2 || !CanRunFragmentProgram(key))
        return false;
    ProgramCaches& caches = Caches(*this);
    if (const FragmentProgram* cached = caches.genericFragment.Find(key); cached != nullptr && cached->iName != 0)
        return cached->iName != kFailedProgram;
    const char* source = GetGenericFragmentProgramGLSL(key);
    if (source[0] == '\0')
        source = TranslateProgram(key, WriteGenericFragmentProgram(key));
    if (source[0] == '\0')
        return false;
    // Written before compiling, so a source that fails is on disk as well. The vertex methods dump
    // only what compiled.
    DumpShaderSource(key, source, false, true);
    FragmentProgram program;
    if (!CompileFragmentShader_GLES2(program, source)) {
        caches.genericFragment.Add(key, FragmentProgram{kFailedProgram});
        Log::WarningF(kRendering, "Could not create generic fragment program : 0x%08x%08x", High(key), Low(key));
        return false;
    }
    Log::MessageF(kRendering, "Created generic fragment program %d : 0x%08x%08x", static_cast<int>(program.iName),
                  High(key), Low(key));
    return caches.genericFragment.Add(key, program);
}

// Here a missing source is treated like a failed compile: the key is marked and logged, and later
// calls stop at the cached marker.
bool GFXDevice::CreateSpecialFragmentProgram(u64 key)
{
    if (iDriverType != kDriverTypeGLES2)
        return false;
    ProgramCaches& caches = Caches(*this);
    if (const FragmentProgram* cached = caches.specialFragment.Find(key); cached != nullptr && cached->iName != 0)
        return cached->iName != kFailedProgram;
    const char* source = GetSpecialFragmentProgramGLSL(key);
    if (source[0] == '\0') {
        const char* text = GetSpecialFragmentProgramText(key);
        source = text == nullptr || text[0] == '\0' ? "" : TranslateProgram(key, text);
    }
    FragmentProgram program;
    bool compiled = false;
    if (source[0] != '\0') {
        DumpShaderSource(key, source, true, true);
        compiled = CompileFragmentShader_GLES2(program, source);
    }
    if (!compiled) {
        caches.specialFragment.Add(key, FragmentProgram{kFailedProgram});
        Log::WarningF(kRendering, "Could not create special fragment program : 0x%08x%08x", High(key), Low(key));
        return false;
    }
    Log::MessageF(kRendering, "Created special fragment program %d : 0x%08x%08x", static_cast<int>(program.iName),
                  High(key), Low(key));
    return caches.specialFragment.Add(key, program);
}

// Tries the stored binary first, which needs neither shader, and otherwise links the two cached
// ones. A failure is not recorded, so the pair is tried again at its next use. Only special pairs
// are looked up here; for generic ones the caller has to check.
static bool LinkProgram(GFXDevice& device, bool special, u64 vertexKey, u64 fragmentKey)
{
    const GLES2Functions* gl = GLES2Functions::Current();
    if (gl == nullptr)
        return false;
    GFXDevice::ProgramCaches& caches = Caches(device);
    auto& linked = special ? caches.specialLinked : caches.genericLinked;
    const uint128 pair = PairKey(vertexKey, fragmentKey);
    if (special) {
        if (const GFXDevice::LinkedProgram* cached = linked.Find(pair); cached != nullptr && cached->iName != 0)
            return true;
    }
    const Seconds timer;
    const char* suffix = "";
    GLuint program = device.LoadProgramBinary(vertexKey, fragmentKey, special);
    if (program != 0) {
        suffix = ", cached";
    } else {
        const GFXDevice::VertexProgram* vertex =
            (special ? caches.specialVertex : caches.genericVertex).Find(vertexKey);
        const GFXDevice::FragmentProgram* fragment =
            (special ? caches.specialFragment : caches.genericFragment).Find(fragmentKey);
        // Returns without a log line, because UseProgram also calls this before the shaders exist,
        // hoping for a binary.
        if (vertex == nullptr || fragment == nullptr || !Valid(vertex->iName) || !Valid(fragment->iName))
            return false;
        program = gl->CreateProgram();
        if (program == 0)
            return false;
        gl->AttachShader(program, static_cast<GLuint>(vertex->iName));
        gl->AttachShader(program, static_cast<GLuint>(fragment->iName));
        // Bindings count only from the next link on, so they come before LinkProgram. Nine is the
        // length of both attribute tables; the three change together.
        for (u32 i = 0; i < 9; ++i)
            gl->BindAttribLocation(program, kAttributeLocations[i], kAttributeNames[i]);
        gl->LinkProgram(program);
        gl->ValidateProgram(program);
        GLint ok = 0;
        // Only the link status decides; the outcome of the validation is not read.
        gl->GetProgramiv(program, GL_LINK_STATUS, &ok);
        if (!ok) {
            const String log = InfoLog(program, gl->GetProgramiv, gl->GetProgramInfoLog);
            if (!log.IsEmpty())
                Log::WarningF(kRendering, "Error linking program : %s", log.GetBuffer());
            gl->DeleteProgram(program);
            return false;
        }
        // The result is ignored: without a stored file the pair is simply linked from its shaders
        // again next time.
        device.StoreProgramBinary(vertexKey, fragmentKey, program, special);
    }
    device.frameStats.fShaderLinkTime += timer.Elapsed();
    device.frameStats.iLinkedShaders += 1;

    GFXDevice::LinkedProgram record;
    record.iName = program;
    for (i32& slot : record.aVertexUniforms)
        slot = -1;
    for (i32& slot : record.aFragmentUniforms)
        slot = -1;
    // Locations belong to one linked program, so they are asked for each time. GL answers -1 for a
    // name the program does not use and ignores uploads to -1, so unused slots need no special
    // care.
    for (u32 i = 0; i < GFXDevice::kVertexUniformSlots; ++i)
        record.aVertexUniforms[i] = gl->GetUniformLocation(program, GFXDevice::GetVertexUniformNames()[i]);
    for (u32 i = 0; i < GFXDevice::kFragmentUniformSlots; ++i)
        record.aFragmentUniforms[i] = gl->GetUniformLocation(program, GFXDevice::GetFragmentUniformNames()[i]);
    for (u32 unit = 0; unit < 8; ++unit) {
        char name[16];
        std::snprintf(name, sizeof(name), "uFPTexture%u", unit);
        record.aSamplers[unit] = gl->GetUniformLocation(program, name);
    }
    GLint uniforms = 0;
    gl->GetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniforms);
    // The message prints the fragment key first, the reverse of binary file names and list
    // entries.
    Log::MessageF(kRendering,
                  special ? "Created special linked program %d : 0x%08x%08x - 0x%08x%08x (%d uniforms%s)"
                          : "Created generic linked program %d : 0x%08x%08x - 0x%08x%08x (%d uniforms%s)",
                  static_cast<int>(program), High(fragmentKey), Low(fragmentKey), High(vertexKey), Low(vertexKey),
                  uniforms, suffix);
    return linked.Add(pair, record);
}

bool GFXDevice::LinkGenericProgram(u64 vertexKey, u64 fragmentKey)
{
    return iDriverType == kDriverTypeGLES2 && LinkProgram(*this, false, vertexKey, fragmentKey);
}

bool GFXDevice::LinkSpecialProgram(u64 vertexKey, u64 fragmentKey)
{
    return iDriverType == kDriverTypeGLES2 && LinkProgram(*this, true, vertexKey, fragmentKey);
}

// Only looks: it neither makes the caches nor links. The result points into the table, so it must
// not be kept past DestroyLinkedPrograms.
const GFXDevice::LinkedProgram* GFXDevice::FindLinkedProgram(bool special, u64 vertexKey, u64 fragmentKey) const
{
    if (pProgramCaches == nullptr)
        return nullptr;
    const auto& linked = special ? pProgramCaches->specialLinked : pProgramCaches->genericLinked;
    u32 index = 0;
    return linked.SearchIndex(PairKey(vertexKey, fragmentKey), index) ? &linked.GetValueAt(index) : nullptr;
}

// The context borrows pointers into the cached record instead of copying the locations. Null
// clears all four fields, and no GL call is made here.
static void SetContextProgram(GFXDevice& device, const GFXDevice::LinkedProgram* program)
{
    GFXDeviceContext* context = device.GetCurrentContext();
    if (context == nullptr)
        return;
    context->iProgram = program != nullptr ? program->iName : 0;
    context->pProgramUniforms = program != nullptr ? program->aVertexUniforms : nullptr;
    context->pProgramConstants = program != nullptr ? program->aFragmentUniforms : nullptr;
    context->pProgramSamplers = program != nullptr ? program->aSamplers : nullptr;
}

// Goes from cheap to costly: the linked table, a stored binary, then compiling and linking. False
// means that the pair cannot be drawn with for now.
static bool UseProgram(GFXDevice& device, bool special, u64 vertexKey, u64 fragmentKey)
{
    GFXDevice::ProgramCaches& caches = Caches(device);
    auto& linked = special ? caches.specialLinked : caches.genericLinked;
    const uint128 pair = PairKey(vertexKey, fragmentKey);
    auto link = [&] {
        special ? device.LinkSpecialProgram(vertexKey, fragmentKey) : device.LinkGenericProgram(vertexKey, fragmentKey);
    };
    if (device.bLinkedProgramCache && device.bProgramBinaries) {
        // With neither shader compiled yet, this link succeeds only from a stored binary. If it
        // fails, the code below makes the shaders and links again.
        if (linked.Find(pair) == nullptr)
            link();
        if (const GFXDevice::LinkedProgram* found = linked.Find(pair)) {
            SetContextProgram(device, found);
            return true;
        }
    }
    // The switches for vertex and fragment programs apply to generic pairs; special ones always
    // need both shaders.
    if (special || device.bUseVertexPrograms) {
        auto& cache = special ? caches.specialVertex : caches.genericVertex;
        const GFXDevice::VertexProgram* found = cache.Find(vertexKey);
        if (found == nullptr) {
            special ? device.CreateSpecialVertexProgram(vertexKey) : device.CreateGenericVertexProgram(vertexKey);
            // The table is asked again instead of trusting the return value. A failed special key
            // is found with its marker and refused by Valid, without another compile; a failed
            // generic vertex key is absent, so each use compiles it anew.
            found = cache.Find(vertexKey);
        }
        if (found == nullptr || !Valid(found->iName)) {
            device.iCurrentVertexProgram = 0;
            return false;
        }
        device.iCurrentVertexProgram = found->iName;
    }
    if (special || device.bUseFragmentPrograms) {
        auto& cache = special ? caches.specialFragment : caches.genericFragment;
        const GFXDevice::FragmentProgram* found = cache.Find(fragmentKey);
        if (found == nullptr) {
            special ? device.CreateSpecialFragmentProgram(fragmentKey)
                    : device.CreateGenericFragmentProgram(fragmentKey);
            found = cache.Find(fragmentKey);
        }
        if (found == nullptr || !Valid(found->iName)) {
            device.iCurrentFragmentProgram = 0;
            return false;
        }
        device.iCurrentFragmentProgram = found->iName;
    }
    // Without the linked cache the two current shader names are the whole result, and the context
    // is left alone.
    if (!device.bLinkedProgramCache)
        return true;
    const GFXDevice::LinkedProgram* found = linked.Find(pair);
    if (found == nullptr) {
        link();
        found = linked.Find(pair);
    }
    // After a failed link `found` is null, which clears the context so that the previous program
    // is not drawn with by mistake.
    SetContextProgram(device, found);
    return found != nullptr;
}

bool GFXDevice::UseGenericProgram(u64 vertexKey, u64 fragmentKey)
{
    return UseProgram(*this, false, vertexKey, fragmentKey);
}

bool GFXDevice::UseSpecialProgram(u64 vertexKey, u64 fragmentKey)
{
    return UseProgram(*this, true, vertexKey, fragmentKey);
}

// Preloading is an ordinary use: kind 0 is generic, kind 1 special, and the pair becomes the
// current one. Other kinds do nothing and return false.
bool GFXDevice::PreloadProgram(u8 kind, u64 vertexKey, u64 fragmentKey)
{
    if (kind == 0)
        return UseGenericProgram(vertexKey, fragmentKey);
    if (kind == 1)
        return UseSpecialProgram(vertexKey, fragmentKey);
    return false;
}

// Refuses zero but not the failure marker, so callers go through Valid first. Names are kept as
// u64 and narrowed to GL's 32 bits here.
bool GFXDevice::DeleteVertexShader(u64 name)
{
    const GLES2Functions* gl = GLES2Functions::Current();
    if (iDriverType != kDriverTypeGLES2 || name == 0 || gl == nullptr)
        return false;
    gl->DeleteShader(static_cast<GLuint>(name));
    return true;
}

// GL deletes shaders of either kind with the same call.
bool GFXDevice::DeleteFragmentShader(u64 name) { return DeleteVertexShader(name); }

bool GFXDevice::DeleteProgram(u64 name)
{
    const GLES2Functions* gl = GLES2Functions::Current();
    if (iDriverType != kDriverTypeGLES2 || name == 0 || gl == nullptr)
        return false;
    gl->DeleteProgram(static_cast<GLuint>(name));
    return true;
}

void GFXDevice::DestroyLinkedPrograms()
{
    if (pProgramCaches == nullptr)
        return;
    for (auto* table : {&pProgramCaches->genericLinked, &pProgramCaches->specialLinked}) {
        for (u32 i = 0; i < table->GetCount(); ++i)
            if (Valid(table->GetValueAt(i).iName))
                DeleteProgram(table->GetValueAt(i).iName);
        table->RemoveAll(true);
    }
    // The context still points into the records just removed, so it is cleared before anything can
    // read them.
    SetContextProgram(*this, nullptr);
    // Has to follow the removal, since the new ceiling is worked out from the table counts.
    RecountListPrograms(*this);
}

// GL keeps a deleted shader alive while it is attached to a program, so linked programs go on
// working. The reported failures stay, so a key that failed before remains muted.
void GFXDevice::DestroyVertexPrograms()
{
    if (pProgramCaches == nullptr)
        return;
    for (auto* table : {&pProgramCaches->genericVertex, &pProgramCaches->specialVertex}) {
        for (u32 i = 0; i < table->GetCount(); ++i)
            if (Valid(table->GetValueAt(i).iName))
                DeleteVertexShader(table->GetValueAt(i).iName);
        table->RemoveAll(true);
    }
    iCurrentVertexProgram = 0;
    RecountListPrograms(*this);
}

void GFXDevice::DestroyFragmentPrograms()
{
    if (pProgramCaches == nullptr)
        return;
    for (auto* table : {&pProgramCaches->genericFragment, &pProgramCaches->specialFragment}) {
        for (u32 i = 0; i < table->GetCount(); ++i)
            if (Valid(table->GetValueAt(i).iName))
                DeleteFragmentShader(table->GetValueAt(i).iName);
        table->RemoveAll(true);
    }
    iCurrentFragmentProgram = 0;
    RecountListPrograms(*this);
}

// Destroys everything first and then rebuilds as much as fits into `seconds`. With zero or less
// nothing is rebuilt, and the programs return as they are used. The time is checked between
// programs, so the last one can overrun.
bool GFXDevice::ReloadShaders(f32 seconds)
{
    Log::Message(1, "Reloading shaders...");
    const Seconds timer;
    ProgramCaches& caches = Caches(*this);
    auto keys64 = [](const auto& table) {
        Array<u64> keys;
        for (u32 i = 0; i < table.GetCount(); ++i)
            keys.Add(table.GetKeyAt(i));
        return keys;
    };
    auto keys128 = [](const auto& table) {
        Array<uint128> keys;
        for (u32 i = 0; i < table.GetCount(); ++i)
            keys.Add(table.GetKeyAt(i));
        return keys;
    };
    // The keys are copied out because the Destroy calls empty the tables. Failed keys are among
    // them, so a reload gives them another try.
    Array<u64> genericVertex = keys64(caches.genericVertex), specialVertex = keys64(caches.specialVertex);
    Array<u64> genericFragment = keys64(caches.genericFragment), specialFragment = keys64(caches.specialFragment);
    const Array<uint128> genericLinked = keys128(caches.genericLinked), specialLinked = keys128(caches.specialLinked);
    DestroyLinkedPrograms();
    DestroyVertexPrograms();
    DestroyFragmentPrograms();
    // With binaries on, linking can load programs without shaders, so only the pairs are rebuilt.
    // A pair without a usable binary fails quietly here and is compiled at its next use.
    if (bProgramBinaries) {
        genericVertex.RemoveAll(true, true);
        specialVertex.RemoveAll(true, true);
        genericFragment.RemoveAll(true, true);
        specialFragment.RemoveAll(true, true);
    }
    // Once the budget is spent every remaining list stops: those programs come back on use.
    auto inBudget = [&] { return timer.Elapsed() < seconds; };
    // Shaders come before pairs because LinkProgram takes both from the caches.
    for (u32 i = 0; i < genericVertex.GetCount() && inBudget(); ++i)
        CreateGenericVertexProgram(genericVertex[i]);
    for (u32 i = 0; i < specialVertex.GetCount() && inBudget(); ++i)
        CreateSpecialVertexProgram(specialVertex[i]);
    for (u32 i = 0; i < genericFragment.GetCount() && inBudget(); ++i)
        CreateGenericFragmentProgram(genericFragment[i]);
    for (u32 i = 0; i < specialFragment.GetCount() && inBudget(); ++i)
        CreateSpecialFragmentProgram(specialFragment[i]);
    for (u32 i = 0; i < genericLinked.GetCount() && inBudget(); ++i)
        LinkGenericProgram(genericLinked[i].low, genericLinked[i].high);
    for (u32 i = 0; i < specialLinked.GetCount() && inBudget(); ++i)
        LinkSpecialProgram(specialLinked[i].low, specialLinked[i].high);
    return timer.Elapsed() <= seconds;
}

// The debug lists read the caches: expose their entries to the list code.
void GFXDeviceGLES2ListEntries(const GFXDevice& device, bool failed, String& out)
{
    const GFXDevice::ProgramCaches* caches = device.pProgramCaches;
    if (caches == nullptr)
        return;
    auto add = [&](const auto& table, const char* kind, const char* extension) {
        for (u32 i = 0; i < table.GetCount(); ++i) {
            const u64 name = table.GetValueAt(i).iName;
            // Keeps an entry when its state matches the request: marked names for the failed list,
            // all others for the compiled one.
            if ((name == GFXDevice::kFailedProgram) != failed)
                continue;
            const u64 key = table.GetKeyAt(i);
            char entry[40];
            // The separator depends on `out` itself, so text already in it is followed by a space.
            // The longest entry is a space, a letter, 16 digits, a dot and three letters: 22
            // characters.
            std::snprintf(entry, sizeof(entry), "%s%s%08x%08x.%s", out.IsEmpty() ? "" : " ", kind, High(key),
                          Low(key), extension);
            out.Append(entry);
        }
    };
    add(caches->genericVertex, "G", "vps");
    add(caches->specialVertex, "S", "vps");
    add(caches->genericFragment, "G", "fps");
    add(caches->specialFragment, "S", "fps");
}

// Counts table entries, not live GL objects: a key marked as failed adds one, and so does a
// reported generic vertex key, so a list of failing keys still runs into its limits.
u32 GFXDeviceGLES2ProgramCount(const GFXDevice& device)
{
    const GFXDevice::ProgramCaches* caches = device.pProgramCaches;
    if (caches == nullptr)
        return 0;
    // Linked pairs count: a list of pairs over a few shaders links a program for each.
    return caches->genericVertex.GetCount() + caches->specialVertex.GetCount() + caches->genericFragment.GetCount() +
           caches->specialFragment.GetCount() + caches->reportedVertexFailures.GetCount() +
           caches->genericLinked.GetCount() + caches->specialLinked.GetCount();
}

GameBudgetShare& GFXDeviceGLES2ListShare(GFXDevice& device) { return Caches(device).listShare; }

// The first call in a new frame sets the count to zero. The caller adds to the counter itself
// through the reference, so several lists in one frame share the same limit.
u32& GFXDeviceGLES2ListMadeInFrame(GFXDevice& device)
{
    GFXDevice::ProgramCaches& caches = Caches(device);
    if (caches.listFrame != device.iFrameSerial) {
        caches.listFrame = device.iFrameSerial;
        caches.listMadeInFrame = 0;
    }
    return caches.listMadeInFrame;
}

// The ceiling covers every entry held, including those made by draws: with five entries left, the
// lists may keep at most five times kHeldPerListProgram.
void RecountListPrograms(GFXDevice& device)
{
    if (device.pProgramCaches == nullptr)
        return;
    device.pProgramCaches->listShare.ShrinkTo(u64(GFXDeviceGLES2ProgramCount(device)) * GFXDevice::kHeldPerListProgram);
}

// Reads the share directly and gives zero without caches, where GFXDeviceGLES2ListShare would
// create them.
u64 GFXDevice::GetListProgramBytes() const
{
    return pProgramCaches != nullptr ? pProgramCaches->listShare.GetBytes() : 0;
}

// Tells whether the key has an entry, not whether it works: failed keys count as present, so a
// shader list does not retry them.
bool GFXDeviceGLES2HasProgram(const GFXDevice& device, bool special, bool fragment, u64 key)
{
    const GFXDevice::ProgramCaches* caches = device.pProgramCaches;
    if (caches == nullptr)
        return false;
    u32 index = 0;
    if (fragment)
        return (special ? caches->specialFragment : caches->genericFragment).SearchIndex(key, index);
    // A generic vertex key that failed is not kept, but a list that repeats it compiles it once.
    return (special ? caches->specialVertex : caches->genericVertex).SearchIndex(key, index) ||
           (!special && caches->reportedVertexFailures.SearchIndex(key, index));
}

} // namespace Corvane::EngineCore
