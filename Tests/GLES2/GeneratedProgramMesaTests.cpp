/*
 * Builds sets of 64-bit program keys, has the device write and translate the program for each, and
 * compiles the resulting GLSL on Mesa. Vertex shaders are first linked with one plain fragment
 * shader; each fragment shader is then linked with a vertex key derived from its program text,
 * unless no generated vertex program can feed it. The vertex shaders are cached by key, so the
 * partners share them with the covering set. Every translated source is also dumped to a folder,
 * and the collected paths go to the reference validator at the end.
 */
#include "GLES2TestSupport.h"
#include "MesaContext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

using namespace GLES2TestSupport;

namespace {

// The one is widened before the shift, because the keys use bits above 31, such as 51.
u64 Bit(u32 n) { return u64(1) << n; }

// Every vertex key field at each of its values, and the fields the writer combines.
std::set<u64> VertexCovering()
{
    std::set<u64> keys;
    // The low three bits form one field, tried at 0 to 7 on its own.
    for (u64 skin = 0; skin < 8; ++skin)
        keys.insert(skin);
    // Two-bit fields at bits 3, 5 and 32. Zero is left out because it would give key 0 again,
    // which the loop above has added.
    for (u32 shift : {3u, 5u, 32u})
        for (u64 n = 1; n < 4; ++n)
            keys.insert(n << shift);
    for (u32 bit : {7u, 8u, 21u, 22u, 23u, 24u, 25u, 26u, 27u, 28u, 29u, 30u, 31u})
        keys.insert(Bit(bit));
    // Each of four stages owns three bits from bit 9: a two-bit value and a flag above it. Stage 0
    // uses bits 9 to 11 and stage 3 uses bits 18 to 20.
    for (u32 stage = 0; stage < 4; ++stage)
        for (u64 gen = 0; gen < 4; ++gen) {
            keys.insert(gen << (9 + 3 * stage));
            keys.insert((gen << (9 + 3 * stage)) | Bit(11 + 3 * stage));
        }
    // The two-bit counts at bits 34 and 36 are tried together with the fields at bits 5 and 32 set
    // to 3, rather than alone.
    for (u64 count = 0; count < 4; ++count) {
        keys.insert((u64(3) << 5) | (count << 34));
        keys.insert((u64(3) << 32) | (count << 36));
        keys.insert((u64(3) << 5) | (count << 34) | Bit(27));
    }
    // Values 1 to 4 of the low field are crossed with the other vertex features, since
    // single-field keys would not show how the pieces work together in one program.
    for (u64 skin = 1; skin <= 4; ++skin) {
        keys.insert(skin | (u64(1) << 3));
        keys.insert(skin | Bit(21));
        keys.insert(skin | Bit(26));
        keys.insert(skin | Bit(8) | Bit(21) | Bit(24));
        keys.insert(skin | (u64(3) << 3) | (u64(3) << 5) | (u64(3) << 32) | Bit(27) | Bit(7) | Bit(23));
    }
    keys.insert((u64(3) << 3) | (u64(3) << 5) | (u64(3) << 32) | Bit(27) | Bit(25) | Bit(24) | Bit(30));
    keys.insert((u64(1) << 3) | Bit(27) | Bit(7) | Bit(23) | Bit(24));
    keys.insert(Bit(22) | Bit(26) | Bit(24) | Bit(25));
    keys.insert(Bit(22) | Bit(26) | Bit(11) | Bit(14) | Bit(17));
    keys.insert(Bit(21) | Bit(29) | Bit(28));
    keys.insert(Bit(28) | Bit(31));
    keys.insert(Bit(9) | Bit(13) | Bit(17) | (u64(3) << 18) | Bit(20) | (u64(1) << 5));
    keys.insert(Bit(8) | Bit(21) | Bit(28) | Bit(24) | Bit(25));
    return keys;
}

// Every fragment key field at each value with the combine modes, and the pairs the writer
// combines; only keys a device of eight units runs.
std::set<u64> FragmentCovering()
{
    std::set<u64> keys;
    // A shared base with 1 in the three-bit field at bit 32 and 1 in the four-bit field at bit 35.
    const u64 lit = (u64(1) << 32) | (u64(1) << 35);
    // Twelve modes, thirteen extras and bit 8 set or clear give 312 keys before the device's
    // filter.
    for (u64 mode = 0; mode < 12; ++mode)
        for (u64 extra : {u64(0), Bit(21), Bit(51), Bit(23), Bit(28), Bit(23) | Bit(28), Bit(20), Bit(31),
                          Bit(20) | Bit(31), Bit(9), Bit(9) | Bit(6), lit, lit | Bit(15) | Bit(21)}) {
            keys.insert(0x100 | mode | extra);
            keys.insert(mode | extra);
        }
    for (u64 mode : {12u, 63u})
        keys.insert(0x100 | mode);
    for (u32 bit : {6u, 9u, 10u, 12u, 13u, 14u, 15u, 16u, 17u, 18u, 19u, 20u, 21u, 22u, 23u, 24u, 25u, 26u, 27u,
                    28u, 29u, 30u, 31u, 51u})
        for (u64 base : {u64(0x101), u64(0x102), u64(0x101) | lit}) {
            keys.insert(base | Bit(bit));
        }
    for (u64 n = 1; n < 8; ++n)
        keys.insert(0x101 | (n << 32));
    // The four-bit fields at bits 35 and 39 are paired with those at bits 43 and 47, both halves
    // holding the same n.
    for (u64 n = 1; n < 16; ++n) {
        keys.insert(0x101 | (n << 35) | (n << 43));
        keys.insert(0x101 | (n << 39) | (n << 47));
    }
    keys.insert(0x101 | (u64(7) << 32) | (u64(15) << 35) | (u64(15) << 39) | (u64(3) << 43) | (u64(5) << 47) |
                Bit(17) | Bit(16));
    for (u64 normalMap : {Bit(15), Bit(15) | Bit(22), Bit(15) | Bit(29), Bit(15) | Bit(18), Bit(15) | Bit(18) | Bit(22)})
        for (u64 base : {u64(0x101), u64(0x10A), u64(0x101) | Bit(21), u64(0x105)})
            for (u64 specular : {u64(0), Bit(14) | Bit(17), Bit(14) | Bit(19) | Bit(17)})
                keys.insert(base | normalMap | specular | lit);
    for (u64 fresnel : {Bit(24), Bit(25), Bit(26), Bit(27)})
        for (u64 alpha : {u64(0), Bit(10), Bit(23)})
            keys.insert(0x101 | fresnel | alpha | lit);
    keys.insert(0x109 | Bit(9) | Bit(30) | Bit(6));
    keys.insert(0x107 | Bit(23) | Bit(28) | Bit(9));
    keys.insert(0x101 | Bit(12));
    keys.insert(0x101 | Bit(13) | lit | Bit(15));
    keys.insert(0x100 | (u64(2) << 35) | Bit(17) | Bit(16) | Bit(14) | Bit(19));
    // The filter uses a device with the default eight units, whatever Mesa reports, and drops the
    // keys that CanRunFragmentProgram refuses. The set handed back can therefore be smaller than
    // the one built above.
    auto device = MakeProgramDevice();
    std::set<u64> runnable;
    for (u64 key : keys)
        if (device->CanRunFragmentProgram(key))
            runnable.insert(key);
    return runnable;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A vertex key whose outputs cover what the fragment program reads, or 0 with `linkable` false
// when no generated vertex program writes it (coordinate sets 4 and 5 as texture coordinates).
u64 VertexPartner(u64 fragmentKey, const std::string& fragmentText, bool& linkable)
{
    // The text of the fragment program decides, not its key. Set 4 rules a link out when it is
    // used as a texture coordinate; any use of set 5 does so.
    linkable = !Contains(fragmentText, "fragment.texcoord[4], texture") &&
               !Contains(fragmentText, "fragment.texcoord[5]");
    u64 key = 0;
    // Either of fragment bits 20 and 31 asks for value 3 in the vertex key's field at bit 9. With
    // no other match in the text, fragment key 0x100101 gets partner 0x600.
    if ((fragmentKey >> 20 & 1) || (fragmentKey >> 31 & 1))
        key |= u64(3) << 9;
    if (Contains(fragmentText, "fragment.texcoord[7]"))
        key |= Bit(28);
    // Set 6 is looked for first: a text that reads both sets 6 and 4 gets bit 21 and not bit 29.
    if (Contains(fragmentText, "fragment.texcoord[6]"))
        key |= Bit(21);
    else if (Contains(fragmentText, "fragment.texcoord[4]"))
        key |= Bit(29);
    if (Contains(fragmentText, "fragment.fogcoord"))
        key |= Bit(24);
    return key;
}

std::filesystem::path DumpFolder() { return std::filesystem::path(CORVANE_BINARY_DIR) / "ShaderDump" / "Shaders"; }

std::string Dump(u64 key, bool fragment, const std::string& source)
{
    // The name is G, sixteen hex digits and a suffix, so fragment key 0x101 becomes
    // G0000000000000101.fps. That takes 21 characters and the terminator, within the 32 here.
    char name[32];
    std::snprintf(name, sizeof(name), "G%08x%08x.%s", static_cast<u32>(key >> 32), static_cast<u32>(key),
                  fragment ? "fps" : "vps");
    const std::filesystem::path path = DumpFolder() / name;
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before its path is returned.
    std::ofstream(path, std::ios::binary) << source;
    return path.string();
}

class GeneratedPrograms : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The window comes first because the limit queries below need a current context.
        ASSERT_NE(MesaWindow(), nullptr);
        GLint uniforms = 0, units = 0;
        glGetIntegerv(GL_MAX_VERTEX_UNIFORM_VECTORS, &uniforms);
        glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
        // The unit count is capped at eight but follows Mesa when it offers fewer; the uniform
        // limit is passed on as reported.
        device = MakeProgramDevice(units < 8 ? units : 8, uniforms);
        std::filesystem::create_directories(DumpFolder());
    }

    std::unique_ptr<GFXDevice> device;
};

TEST_F(GeneratedPrograms, CoveringSetCompilesLinksAndValidates)
{
    std::vector<std::string> vertexFiles, fragmentFiles;
    std::map<u64, GLuint> vertexShaders;
    // Compiles a vertex key once and remembers the result, including 0 for a failure, so a bad key
    // is reported once however many fragments ask for it. The checks are non-fatal because a fatal
    // one cannot be used in a function that returns a value.
    auto vertexShader = [&](u64 key) {
        auto found = vertexShaders.find(key);
        if (found != vertexShaders.end())
            return found->second;
        const std::string glsl = device->TranslateProgram(key, device->WriteGenericVertexProgram(key, nullptr));
        EXPECT_FALSE(glsl.empty()) << KeyText(key);
        vertexFiles.push_back(Dump(key, false, glsl));
        std::string error;
        const GLuint shader = CompileShader(GL_VERTEX_SHADER, glsl, error);
        EXPECT_NE(shader, 0u) << "vertex " << KeyText(key) << ": " << error << "\n" << glsl;
        vertexShaders[key] = shader;
        return shader;
    };
    for (u64 key : VertexCovering())
        vertexShader(key);

    std::string fragmentZeroError;
    const std::string plainFragment = device->TranslateProgram(0x100, device->WriteGenericFragmentProgram(0x100));
    const GLuint plain = CompileShader(GL_FRAGMENT_SHADER, plainFragment, fragmentZeroError);
    ASSERT_NE(plain, 0u) << fragmentZeroError;
    // At this point the map holds just the covering set; the fragment loop may add partner keys
    // later.
    for (const auto& [key, shader] : vertexShaders) {
        if (shader == 0)
            continue;
        std::string error;
        const GLuint program = LinkPair(shader, plain, error);
        EXPECT_NE(program, 0u) << "pair " << KeyText(key) << " / 0x100: " << error;
        // Deleting program 0 is ignored by OpenGL ES, so a failed link needs no branch here.
        glDeleteProgram(program);
    }

    u32 compileOnly = 0;
    const std::set<u64> fragments = FragmentCovering();
    for (u64 key : fragments) {
        const std::string text = device->WriteGenericFragmentProgram(key);
        bool linkable = true;
        const u64 partner = VertexPartner(key, text, linkable);
        const std::string glsl = device->TranslateProgram(key, text.c_str());
        ASSERT_FALSE(glsl.empty()) << KeyText(key);
        fragmentFiles.push_back(Dump(key, true, glsl));
        std::string error;
        const GLuint shader = CompileShader(GL_FRAGMENT_SHADER, glsl, error);
        EXPECT_NE(shader, 0u) << "fragment " << KeyText(key) << ": " << error << "\n" << glsl;
        if (shader == 0)
            continue;
        if (!linkable) {
            // These fragments are still compiled, dumped and validated; they skip the link alone.
            ++compileOnly;
        } else if (const GLuint vertex = vertexShader(partner)) {
            const GLuint program = LinkPair(vertex, shader, error);
            EXPECT_NE(program, 0u) << "pair " << KeyText(partner) << " / " << KeyText(key) << ": " << error;
            glDeleteProgram(program);
        }
        glDeleteShader(shader);
    }
    for (const auto& entry : vertexShaders)
        glDeleteShader(entry.second);
    glDeleteShader(plain);
    // The two bounds keep the test from passing on little work: a filter that refused most keys,
    // or a partner search that gave up on a tenth of them or more, would fail here.
    EXPECT_GT(fragments.size(), 300u);
    EXPECT_LT(compileOnly, fragments.size() / 10);

    // The reference front end checks the same files as ES 1.00 sources.
    EXPECT_EQ(Validate("vert", vertexFiles), "");
    EXPECT_EQ(Validate("frag", fragmentFiles), "");
}

} // namespace
