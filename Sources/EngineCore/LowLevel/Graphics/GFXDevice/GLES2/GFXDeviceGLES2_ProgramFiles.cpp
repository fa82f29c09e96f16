/*
 * Keeps shader programs on disk and builds them from text lists. Linking a pair first asks
 * LoadProgramBinary for a saved binary; when that gives none, the freshly linked program goes to
 * StoreProgramBinary, and both derive the same file name from the two keys. The list methods print
 * the device's caches as space-separated entries, widen such a list by light counts, or build
 * programs from one. CompileShaderList meters that work against a game budget share and a
 * per-frame count, both of which live with the caches.
 */
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES2/GLES2Functions.h"
#include "EngineCore/LowLevel/System/System.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>

namespace Corvane::EngineCore {

// `failed` selects what is appended to `out`: true for keys marked as failed, false for the
// others. Linked pairs appear in neither list.
void GFXDeviceGLES2ListEntries(const GFXDevice& device, bool failed, String& out);
// Whether the program was made, or (a generic vertex one) failed already.
bool GFXDeviceGLES2HasProgram(const GFXDevice& device, bool special, bool fragment, u64 key);
// Shaders compiled and kept, and generic vertex keys that failed (they are compiled again at each use).
u32 GFXDeviceGLES2ProgramCount(const GFXDevice& device);
// Makes the caches when there are none yet. The share lives inside them, so the reference ends
// with FreeProgramCaches; the frame count below is bound the same way.
GameBudgetShare& GFXDeviceGLES2ListShare(GFXDevice& device);
// The programs the lists made in the current frame (zero at a new frame).
u32& GFXDeviceGLES2ListMadeInFrame(GFXDevice& device);

namespace {

constexpr GLenum kProgramBinaryLength = 0x8741;
// A list expanded past this many entries is cut (and logged): every entry is a program to build.
constexpr u32 kMaxVariations = 65536;
// A list given to CompileShaderList makes no program once the device holds this many: each costs
// milliseconds of the call and a few hundred kilobytes of the driver's (3,000 took 13 s and
// 660 MB), and a program the list does not make is still made when it is first drawn.
constexpr u32 kMaxListPrograms = 1024;

u32 High(u64 key) { return static_cast<u32>(key >> 32); }
u32 Low(u64 key) { return static_cast<u32>(key); }

// A configured folder is returned as it stands, while the system's home gets a closing slash.
// DumpShaderSource appends its folder name directly, so a configured folder has to bring its own
// slash. An empty result means there is nowhere to write.
String HomeFolder(const String& configured)
{
    if (!configured.IsEmpty())
        return configured;
    String home;
    if (!System::GetHomeDirectory(home))
        return String();
    if (!home.EndsWith(String("/")))
        home.Append("/");
    return home;
}

// "G0123456789abcdefV.G0123456789abcdefF.lpo" under the cache folder, named for this OS
// version and engine build so that binaries of another one are never read.
bool BinaryPath(u64 vertexKey, u64 fragmentKey, bool special, String& path, String& folder)
{
    // The folder is handed back separately so that StoreProgramBinary can create it before saving;
    // loading just tries the path.
    if (!System::GetCacheDirectory(folder))
        return false;
    folder.Append("/Shaders");
    u32 major = 0, minor = 0, patch = 0;
    System::GetOSVersion(major, minor, patch);
    const char kind = special ? 'S' : 'G';
    path.Format("%s/%u.%u.%u.%s.%c%08x%08xV.%c%08x%08xF.lpo", folder.GetBuffer(), major, minor, patch,
                System::GetEngineBuildString(), kind, High(vertexKey), Low(vertexKey), kind, High(fragmentKey),
                Low(fragmentKey));
    return true;
}

// Lowest byte first whatever the host's order: 0x11223344 is stored as 44 33 22 11. GetU32 reads
// the same order back.
void PutU32(u8* at, u32 value)
{
    for (u32 i = 0; i < 4; ++i)
        at[i] = static_cast<u8>(value >> (8 * i));
}

// The top byte is widened to u32 before its shift: a u8 promotes to a signed int, where 0x80 << 24
// does not fit.
u32 GetU32(const u8* at) { return at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<u32>(at[3]) << 24); }

// Reads sixteen digits, each pushing the earlier ones up four bits, so a text ending in `1f` ends
// in 1 * 16 + 15 = 31. The first other character, a terminator included, ends the scan with
// `value` half built, so use it only on success.
bool ParseHex(const char* text, u64& value)
{
    value = 0;
    for (u32 i = 0; i < 16; ++i) {
        const char c = text[i];
        u32 digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = (value << 4) | digit;
    }
    return true;
}

// "G0123456789abcdef" at the start of `entry`.
bool ParseKind(const char* entry, size_t length, char& kind, u64& key)
{
    // Seventeen is the kind letter plus sixteen digits. Testing it first keeps ParseHex inside the
    // entry, which in a list is not terminated.
    if (length < 17 || (entry[0] != 'G' && entry[0] != 'S'))
        return false;
    kind = entry[0];
    return ParseHex(entry + 1, key);
}

} // namespace

// The file name has the form of a list entry: generic vertex key 1 gives `G0000000000000001.vps`.
// Any failure on the way just skips the dump, as callers go on compiling either way.
void GFXDevice::DumpShaderSource(u64 key, const char* source, bool special, bool fragment)
{
    if (!GetShaderDump())
        return;
    const String home = HomeFolder(sShaderHomeFolder);
    if (home.IsEmpty())
        return;
    String folder(home);
    folder.Append("Shaders");
    if (!System::CreateDirectoryRecursive(folder))
        return;
    String path;
    path.Format("%sShaders/%c%08x%08x.%s", home.GetBuffer(), special ? 'S' : 'G', High(key), Low(key),
                fragment ? "fps" : "vps");
    File file;
    if (!file.OpenForSave(path.GetBuffer(), false, 0x100000))
        return;
    file.WriteString(String(source));
    file.Close();
    Log::MessageF(0, "Wrote: %s", path.GetBuffer());
}

// The file is an eight-byte header and the driver's binary: bytes 0 to 3 hold the checksum of the
// binary alone, bytes 4 to 7 its format, so a 1,000-byte binary makes a 1,008-byte file. False
// means that nothing was saved; LinkProgram ignores it and keeps the program it has.
bool GFXDevice::StoreProgramBinary(u64 vertexKey, u64 fragmentKey, u32 program, bool special)
{
    const GLES2Functions* gl = GLES2Functions::Current();
    if (!bProgramBinaries || gl == nullptr || gl->GetProgramBinaryOES == nullptr)
        return false;
    GLint length = 0;
    gl->GetProgramiv(program, kProgramBinaryLength, &length);
    if (length < 1)
        return false;
    Buffer buffer;
    if (!buffer.Reserve(static_cast<u32>(length) + 8) || !buffer.SetDataSize(static_cast<u32>(length) + 8))
        return false;
    GLsizei written = 0;
    GLenum format = 0;
    gl->GetProgramBinaryOES(program, length, &written, &format, buffer.GetData() + 8);
    // The checksum and the file both cover `length` bytes, so a driver that wrote fewer would
    // leave a tail with no meaning; such a result is dropped.
    if (written != length)
        return false;
    PutU32(buffer.GetData(), Crc32::Compute(static_cast<u32>(length), buffer.GetData() + 8, 0));
    PutU32(buffer.GetData() + 4, format);
    String path, folder;
    if (!BinaryPath(vertexKey, fragmentKey, special, path, folder) || !System::CreateDirectoryRecursive(folder))
        return false;
    return buffer.SaveToFile(path.GetBuffer());
}

// Zero stands for every kind of miss, and LinkProgram answers it by linking from the compiled
// shaders. A program returned here belongs to the caller.
u32 GFXDevice::LoadProgramBinary(u64 vertexKey, u64 fragmentKey, bool special)
{
    const GLES2Functions* gl = GLES2Functions::Current();
    if (!bProgramBinaries || gl == nullptr || gl->ProgramBinaryOES == nullptr)
        return 0;
    String path, folder;
    Buffer buffer;
    if (!BinaryPath(vertexKey, fragmentKey, special, path, folder) || !buffer.LoadFromFile(path.GetBuffer(), 0, 0))
        return 0;
    // A file too short for its header holds no program.
    if (buffer.GetLength() <= 8)
        return 0;
    const u32 length = buffer.GetLength() - 8;
    // Checked before the driver sees the bytes, so a cut or damaged file ends as a plain miss.
    if (Crc32::Compute(length, buffer.GetData() + 8, 0) != GetU32(buffer.GetData()))
        return 0;
    const GLuint program = gl->CreateProgram();
    if (program == 0)
        return 0;
    gl->ProgramBinaryOES(program, GetU32(buffer.GetData() + 4), buffer.GetData() + 8, static_cast<GLint>(length));
    GLint ok = 0;
    // The driver may refuse a binary it does not recognise, which shows as a failed link status.
    // The program object exists by then and has to be deleted.
    gl->GetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        gl->DeleteProgram(program);
        return 0;
    }
    return program;
}

bool GFXDevice::LoadShaderPack(const void* /*pack*/)
{
    // Packed programs serve driver types 5, 10 and 11, none of which exists here.
    return false;
}

// Failed generic vertex keys do not show up here: they sit in a table of their own that the
// listing does not read.
String GFXDevice::GetFailedShaderList() const
{
    String list;
    GFXDeviceGLES2ListEntries(*this, true, list);
    return list;
}

String GFXDevice::GetCompiledShaderList() const
{
    String list;
    GFXDeviceGLES2ListEntries(*this, false, list);
    return list;
}

// Each generic entry stands for itself and for every combination of equal or lower light counts.
// Special entries pass through unchanged, malformed ones are dropped, and the result keeps the
// order of first appearance.
String GFXDevice::GetEstimatedShaderVariations(const String& list) const
{
    std::string result;
    std::unordered_set<std::string> present;
    bool capped = false;
    auto append = [&](const std::string& entry) {
        // Repeats leave before the size test, so a full list followed only by repeats is not
        // reported as cut.
        if (present.count(entry) != 0)
            return;
        if (present.size() >= kMaxVariations) {
            capped = true;
            return;
        }
        present.insert(entry);
        if (!result.empty())
            result += ' ';
        result += entry;
    };
    const std::string text = list.GetBuffer();
    size_t start = 0;
    while (start < text.size() && !capped) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string entry = text.substr(start, end - start);
        start = end + 1;
        char kind = 0;
        u64 key = 0;
        // Twenty-one characters are the letter, sixteen digits, a dot and a three-letter
        // extension.
        if (entry.size() != 21 || !ParseKind(entry.c_str(), entry.size(), kind, key) || entry[17] != '.')
            continue;
        if (kind == 'S') {
            append(entry);
            continue;
        }
        const std::string extension = entry.substr(18);
        const bool vertex = extension == "vps";
        if (!vertex && extension != "fps")
            continue;
        append(entry);
        // The light-count fields of the key, each run from 0 up to its value in the entry.
        static const u32 vertexShifts[5] = {3, 5, 32, 34, 36};
        static const u32 vertexWidths[5] = {2, 2, 2, 2, 2};
        static const u32 fragmentShifts[5] = {32, 35, 39, 43, 47};
        static const u32 fragmentWidths[5] = {3, 4, 4, 4, 4};
        const u32* shifts = vertex ? vertexShifts : fragmentShifts;
        const u32* widths = vertex ? vertexWidths : fragmentWidths;
        u64 limits[5], cleared = key;
        for (u32 f = 0; f < 5; ++f) {
            // The first vertex field has shift 3 and width 2, so its mask is 3 << 3 = 0x18; a key
            // with both bits set has the limit 3, and `cleared` loses those bits.
            const u64 mask = ((u64(1) << widths[f]) - 1) << shifts[f];
            limits[f] = (key & mask) >> shifts[f];
            cleared &= ~mask;
        }
        u64 values[5] = {};
        // Counts like an odometer with the first field turning fastest. Limits 1, 2, 0, 0, 0 give
        // (0,0), (1,0), (0,1), (1,1), (0,2), (1,2): six variations, the last being the entry
        // itself, which `append` drops as a repeat. Full fragment fields would give 8 * 16^4 =
        // 524,288, hence the test of `capped` on each turn.
        while (!capped) {
            u64 variation = cleared;
            for (u32 f = 0; f < 5; ++f)
                variation |= values[f] << shifts[f];
            char name[24];
            std::snprintf(name, sizeof(name), "G%08x%08x.%s", High(variation), Low(variation), extension.c_str());
            append(name);
            u32 f = 0;
            while (f < 5 && values[f] == limits[f])
                values[f++] = 0;
            if (f == 5)
                break;
            ++values[f];
        }
    }
    if (capped)
        Log::WarningF(2, "Shader variation list cut at %u entries", kMaxVariations);
    return String(result.c_str());
}

// Pairs go through the Use methods, so the context's current program can change during the call.
// Reaching a limit, a budget refusal or `shouldStop` ends the whole list, while an unreadable
// entry is just skipped.
void GFXDevice::CompileShaderList(const String& list, bool (*shouldStop)())
{
    const char* text = list.GetBuffer();
    const size_t total = std::strlen(text);
    GameBudgetShare& share = GFXDeviceGLES2ListShare(*this);
    u32& madeInFrame = GFXDeviceGLES2ListMadeInFrame(*this);
    // Each entry takes what it may make from the game budget first (a pair: both shaders and
    // their link), then keeps what it made; a refusal ends the list with the budget's line.
    const auto make = [&](u32 most, auto&& build) {
        const u32 before = GFXDeviceGLES2ProgramCount(*this);
        if (!share.Take(u64(most) * kHeldPerListProgram, "Shader list program"))
            return false;
        build();
        const u32 after = GFXDeviceGLES2ProgramCount(*this);
        const u32 made = after > before ? after - before : 0;
        // A pair takes three parts; if only its link was new, `made` is 1 and two parts go back.
        // Capping `made` at `most` keeps the unsigned subtraction from wrapping. Failed entries
        // kept in the caches count as made.
        share.ShrinkTo(share.GetBytes() - u64(most - (made < most ? made : most)) * kHeldPerListProgram);
        madeInFrame += made;
        return true;
    };
    size_t i = 0;
    while (i < total) {
        // Read again for each entry because building changes it. The test comes between entries,
        // so a pair begun at 1,023 can end at 1,026.
        const u32 held = GFXDeviceGLES2ProgramCount(*this);
        if (held >= kMaxListPrograms || madeInFrame >= kMaxListProgramsPerFrame) {
            // The list is the game's text: the line goes through its log budget.
            if (LogBudget::Game().Admit(96)) {
                if (held >= kMaxListPrograms)
                    Log::WarningF(2, "Shader list stopped: the device holds %u programs, the rest are made when "
                                     "first drawn", kMaxListPrograms);
                else
                    Log::WarningF(2, "Shader list stopped: one frame makes at most %u programs, the rest are made "
                                     "when first drawn", kMaxListProgramsPerFrame);
            }
            return;
        }
        if (shouldStop != nullptr && shouldStop())
            return;
        // Trailing text without a kind letter leaves an empty entry at the end of the list;
        // ParseKind refuses it and the loop ends.
        while (i < total && text[i] != 'G' && text[i] != 'S')
            ++i;
        size_t end = i;
        while (end < total && text[end] != ' ')
            ++end;
        const char* entry = text + i;
        const size_t length = end - i;
        i = end;
        char kind = 0, fragmentKind = 0;
        u64 key = 0, fragmentKey = 0;
        if (!ParseKind(entry, length, kind, key))
            continue;
        // A pair is laid out as letter 0, digits 1 to 16, `V.` at 17 and 18, letter 19, digits 20
        // to 35 and `F` at 36, hence 37. More text may follow, such as the extension of a binary's
        // file name.
        if (length >= 37 && entry[17] == 'V' && entry[18] == '.' && ParseKind(entry + 19, length - 19, fragmentKind, fragmentKey) &&
            entry[36] == 'F') {
            // A pair already linked takes nothing from the budget, so it is used directly and
            // cannot end the list by a refusal.
            if (FindLinkedProgram(kind == 'S', key, fragmentKey) != nullptr) {
                kind == 'G' ? UseGenericProgram(key, fragmentKey) : UseSpecialProgram(key, fragmentKey);
                continue;
            }
            if (!make(3, [&] { kind == 'G' ? UseGenericProgram(key, fragmentKey) : UseSpecialProgram(key, fragmentKey); }))
                return;
            continue;
        }
        if (length < 21 || entry[17] != '.')
            continue;
        const bool special = kind == 'S';
        const std::string extension(entry + length - 4, 4);
        bool made = true;
        // Keys already present, failed ones included, are passed over before any budget is taken,
        // so repeats cost nothing.
        if (extension == ".vps" && !GFXDeviceGLES2HasProgram(*this, special, false, key))
            made = make(1, [&] { special ? CreateSpecialVertexProgram(key) : CreateGenericVertexProgram(key); });
        else if (extension == ".fps" && !GFXDeviceGLES2HasProgram(*this, special, true, key))
            made = make(1, [&] { special ? CreateSpecialFragmentProgram(key) : CreateGenericFragmentProgram(key); });
        if (!made)
            return;
    }
}

} // namespace Corvane::EngineCore
