/*
 * Checks how materials are read, written and edited. Most tests build a file image with
 * MaterialWriter at a chosen version, store it in the fixture's folder, load it through the
 * resource factory and compare the fields, or save it again and compare the bytes. Others call the
 * setters directly and watch reference counts and the flag bits that must follow the slots. A new
 * file name is used for each load, so that what is checked comes from the bytes just written.
 */
#include "GFXMaterialTestSupport.h"

#include "MaterialWriter.h"

#include <cmath>
#include <cstring>

using namespace GFXMaterialTestSupport;
using Corvane::Tools::MaterialWriter;
using Corvane::Tools::ResourceWriter;

namespace {

std::string MaterialFile(u8 version, const MaterialWriter::Material& material)
{
    // The version goes in twice: the header announces it, and the body is laid out to suit it. The
    // two must agree, or the loader would read the fields at the wrong places.
    return ResourceWriter::File(ResourceWriter::kTagQvX, version, MaterialWriter::Body(version, material));
}

// One material written at every version: each version keeps what it can store.
MaterialWriter::Material Everything()
{
    // The values differ from what a loader falls back to, so a field that a version does not store
    // shows up as a changed value.
    MaterialWriter::Material m;
    m.combineMode = 3;
    m.effectParams[0] = 0.5f;
    m.effectParams[1] = 2.0f;
    m.flags = GFXMaterial::kFlagEffectMap0Texture | GFXMaterial::kFlagEffectMap1Texture |
              GFXMaterial::kFlagEffectMap0Modifiers | GFXMaterial::kFlagStaticLighting | GFXMaterial::kFlagLightmap;
    m.flags2 = GFXMaterial::kFlag2Default | GFXMaterial::kFlag2UseVertexAlpha;
    m.emissive = 0x01020304;
    m.diffuse = 0xA0B0C0D0;
    // Shininess and opacity are given both as bytes and as floats. Versions up to 11 in the table
    // take the floats and those from 12 take the bytes, so the result tells which pair was read:
    // 127 and 255, or 200 and 100.
    m.shininess = 200;
    m.opacity = 100;
    m.shininessFloat = 0.5f;
    // Above 1 on purpose: the old float path must stop at 255, where a plain 1.7 * 255 = 433 would
    // wrap in a byte.
    m.opacityFloat = 1.7f;
    m.sortKey = 9;
    m.depthBias = 4;
    m.opacityThreshold = 77;
    m.spareByte = 5;
    m.addressingMode = 2;
    m.filteringMode = 3;
    m.effectMap0 = "Base";
    m.effectMap1 = "Detail";
    m.modifiers0.texCoordMode = 5;
    m.modifiers0.animatedMask = 3;
    // A base of 2 keeps the record from being an identity, which saving would drop.
    m.modifiers0.scaleU.base = 2.0f;
    m.fresnel = 0x11223344;
    m.staticLightingMode = 6;
    return m;
}

// What the material made by Everything must hold after loading at one version. The fields stand in
// the order of the columns in kVersions, so a new field needs a value in every row.
struct VersionCase {
    u8 version;
    u8 combineMode;
    f32 firstParam;
    u32 flags;
    u32 flags2;
    u8 staticMode;
    u8 shininess, opacity, sortKey, depthBias, threshold, spare, addressing, filtering;
    bool modifiers;
    u8 texCoordMode, animatedMask;
    u32 fresnel;
};

// Flags of the file: two textures, modifiers on map 0, static lighting with the lightmap bit.
constexpr u32 kFileFlags = 0x10903;
// The rows sit on both sides of layout changes. For versions 3 to 6 the flags come to 0x10903 |
// 0x20 = 0x10923, and without 0x100 to 0x10823, since the modifiers bit must not be set when no
// record was read. The sort key is 127 until version 11 brings the stored 9, and the depth bias
// follows at 12.
constexpr VersionCase kVersions[] = {
    // Combine mode 1, float shininess and opacity, no addressing bytes, depth write forced,
    // no modifiers, threshold and depth-test bits set, mode derived from the lightmap bit.
    {3, 1, 1.0f, (kFileFlags | 0x20) & ~0x100u, 0x181, 3, 127, 255, 127, 0, 0, 0, 0, 1, false, 0, 0, 0},
    {5, 1, 1.0f, (kFileFlags | 0x20) & ~0x100u, 0x181, 3, 127, 255, 127, 0, 0, 0, 2, 3, false, 0, 0, 0},
    // The stored combine mode is one less.
    {6, 3, 1.0f, (kFileFlags | 0x20) & ~0x100u, 0x181, 3, 127, 255, 127, 0, 0, 0, 2, 3, false, 0, 0, 0},
    {7, 3, 1.0f, kFileFlags | 0x20, 0x181, 3, 127, 255, 127, 0, 0, 0, 2, 3, true, 0, 0, 0},
    {11, 3, 1.0f, kFileFlags | 0x20, 0x181, 3, 127, 255, 9, 0, 0, 0, 2, 3, true, 5, 3, 0},
    {12, 3, 1.0f, kFileFlags, 0x181, 3, 200, 100, 9, 4, 0, 0, 2, 3, true, 5, 3, 0},
    // The first parameter is reset unless the combine mode is 5.
    {18, 3, 1.0f, kFileFlags, 0x181, 3, 200, 100, 9, 4, 77, 5, 2, 3, true, 5, 3, 0x11223344},
    {23, 3, 0.5f, kFileFlags, 0x21, 6, 200, 100, 9, 4, 77, 5, 2, 3, true, 5, 3, 0x11223344},
};

} // namespace

TEST_F(MaterialFixture, EveryVersionLoads)
{
    // The cases share one kernel, so each version gets a name of its own, such as "V12", and the
    // material is released before the next one loads.
    for (const VersionCase& c : kVersions) {
        SCOPED_TRACE(testing::Message() << "version " << int(c.version));
        const std::string name = "V" + std::to_string(c.version);
        WriteMaterial(name.c_str(), MaterialFile(c.version, Everything()));
        GFXMaterial* m = Get<GFXMaterial>(ResourceType::Material, name.c_str());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->iTextureCombineMode, c.combineMode);
        EXPECT_EQ(m->fEffectParams[0], c.firstParam);
        // The second parameter survives in the rows for 18 and 23; the older rows must give the
        // neutral 1. The first has a rule of its own and so has a column in the table.
        EXPECT_EQ(m->fEffectParams[1], c.version >= 14 ? 2.0f : 1.0f);
        EXPECT_EQ(m->iFlags, c.flags);
        EXPECT_EQ(m->iFlags2, c.flags2);
        EXPECT_EQ(m->iStaticLightingMode, c.staticMode);
        EXPECT_EQ(m->iEmissive, 0x01020304u);
        EXPECT_EQ(m->iDiffuse, 0xA0B0C0D0u);
        EXPECT_EQ(m->iShininess, c.shininess);
        EXPECT_EQ(m->iOpacity, c.opacity);
        EXPECT_EQ(m->iSortKey, c.sortKey);
        EXPECT_EQ(m->iDepthBias, c.depthBias);
        EXPECT_EQ(m->iOpacityThreshold, c.threshold);
        // The spare byte of the file is the one that GetSurfaceID answers.
        EXPECT_EQ(m->GetSurfaceID(), c.spare);
        EXPECT_EQ(m->iTextureAddressingMode, c.addressing);
        EXPECT_EQ(m->iTextureFilteringMode, c.filtering);
        EXPECT_EQ(m->iFresnel, c.fresnel);
        // Fatal on a mismatch, because the checks below go through the pointer.
        ASSERT_EQ(m->GetEffectMap0Modifiers() != nullptr, c.modifiers);
        if (c.modifiers) {
            EXPECT_EQ(m->GetEffectMap0Modifiers()->iTexCoordMode, c.texCoordMode);
            EXPECT_EQ(m->GetEffectMap0Modifiers()->iAnimatedMask, c.animatedMask);
            // The scale is in the record at version 7 already, although the mode and the mask
            // still read 0 there.
            EXPECT_EQ(m->GetEffectMap0Modifiers()->oScaleU.base, 2.0f);
        }
        ASSERT_NE(m->GetEffectMap0(), nullptr);
        EXPECT_EQ(m->GetEffectMap0()->GetName(), String("Base"));
        ASSERT_NE(m->GetEffectMap1(), nullptr);
        EXPECT_EQ(m->GetEffectMap1()->GetName(), String("Detail"));
        m->Release();
    }
}

TEST_F(MaterialFixture, OldFloatSettingsAndCombineModes)
{
    struct Case {
        u8 version;
        u8 combineMode;
        f32 firstParam;
        f32 shininess;
        u8 expectedCombine;
        f32 expectedParam;
        u8 expectedShininess;
    };
    // The float becomes a byte by clamping, scaling by 255 and cutting the fraction: 0.5 gives
    // 127.5 and so 127, 1.7 gives 255, and -1 and NaN give 0. In the version 18 rows the float is
    // not used, and 128 is the byte the writer holds when the test sets none. Those two rows
    // differ in the combine mode: with mode 2 the stored 0.5 is replaced by 1, with mode 5 it is
    // kept.
    const Case cases[] = {
        {11, 3, 1.0f, 1.7f, 3, 1.0f, 255}, {11, 3, 1.0f, -1.0f, 3, 1.0f, 0}, {11, 3, 1.0f, NAN, 3, 1.0f, 0},
        {7, 3, 1.0f, 0.5f, 3, 1.0f, 127},   {18, 2, 0.5f, 0, 2, 1.0f, 128},   {18, 5, 0.5f, 0, 5, 0.5f, 128},
    };
    int index = 0;
    for (const Case& c : cases) {
        MaterialWriter::Material written;
        written.combineMode = c.combineMode;
        written.effectParams[0] = c.firstParam;
        written.shininessFloat = c.shininess;
        const std::string name = "F" + std::to_string(index++);
        WriteMaterial(name.c_str(), MaterialFile(c.version, written));
        GFXMaterial* m = Get<GFXMaterial>(ResourceType::Material, name.c_str());
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->iTextureCombineMode, c.expectedCombine) << name;
        EXPECT_EQ(m->fEffectParams[0], c.expectedParam) << name;
        EXPECT_EQ(m->iShininess, c.expectedShininess) << name;
        m->Release();
    }
}

// Every kind of map and both modifiers records survive save, load and save unchanged.
TEST_F(MaterialFixture, SaveLoadSaveIsByteIdentical)
{
    // Made under a name but without a file, so that Save with an empty argument can derive the
    // path from the name.
    auto* m = static_cast<GFXMaterial*>(
        kernel->GetResourceFactory()->CreateNamedResource(ResourceType::Material, String("Round"), String()));
    ASSERT_NE(m, nullptr);
    // Four different kinds go into the four slots, so the file must record the kind of each slot
    // as well as the name.
    auto* movie = Get<MOVMovie>(ResourceType::Movie, "Intro");
    auto* renderMap = Get<GFXRenderMap>(ResourceType::RenderMap, "Mirror");
    auto* normal = Get<GFXTexture>(ResourceType::Texture, "Bumps");
    auto* specular = Get<GFXTextureClip>(ResourceType::TextureClip, "Shine");
    m->SetEffectMap0Movie(movie);
    m->SetEffectMap1RenderMap(renderMap);
    m->SetNormalMapTexture(normal);
    m->SetSpecularMapTextureClip(specular);
    for (Resource* r : {static_cast<Resource*>(movie), static_cast<Resource*>(renderMap),
                        static_cast<Resource*>(normal), static_cast<Resource*>(specular)})
        r->Release();
    // The records do not exist until they are created, and the getters used below would answer
    // null.
    ASSERT_TRUE(m->CreateEffectMap0Modifiers());
    ASSERT_TRUE(m->CreateEffectMap1Modifiers());
    m->GetEffectMap0Modifiers()->iTexCoordMode = 7;
    m->GetEffectMap1Modifiers()->iAnimatedMask = 0xC;
    // The amplitude of 0.25 is checked again after loading; together with the wave type it makes
    // this record differ from an identity.
    m->GetEffectMap1Modifiers()->oScaleV = {WaveModifier::kWaveTypeSinus, 1.0f, 0.25f, 0.5f, 2.0f};
    m->GetEffectMap1Modifiers()->oWave5.phase = 0.75f;
    m->iTextureCombineMode = 9;
    m->fEffectParams[3] = -4.0f;
    m->iFresnel = 0xDEADBEEF;
    m->SetStaticLightingMode(7);
    m->SetStaticLighting(true);
    m->SetEffectMap0AlphaMode(2);
    m->iSpareByte = 42;
    ASSERT_TRUE(m->Save(String()));
    const Bytes first = ReadMaterial("Round");
    // Fatal when the file is short or absent, because the next line reads byte 7, where the header
    // keeps the version.
    ASSERT_GT(first.size(), 8u);
    EXPECT_EQ(first[7], GFXMaterial::kNewestVersion);
    m->Release();

    // The same bytes under a second name give a material that is built from the file, not the
    // object that wrote it.
    WriteMaterial("Again", std::string(first.begin(), first.end()));
    GFXMaterial* loaded = Get<GFXMaterial>(ResourceType::Material, "Again");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetEffectMap0Kind(), kMapKindMovie);
    EXPECT_EQ(loaded->GetEffectMap1Kind(), kMapKindRenderMap);
    EXPECT_EQ(loaded->GetNormalMapKind(), kMapKindTexture);
    EXPECT_EQ(loaded->GetSpecularMapKind(), kMapKindTextureClip);
    EXPECT_EQ(loaded->GetEffectMap1Modifiers()->oScaleV.amplitude, 0.25f);
    ASSERT_TRUE(loaded->Save(String()));
    // Comparing the whole file also covers the fields without a check of their own here, such as
    // the negative parameter, the fresnel colour and the spare byte.
    EXPECT_EQ(ReadMaterial("Again"), first);
    loaded->Release();
}

// An old file saved again holds the newest layout with its load-time conversions.
TEST_F(MaterialFixture, SavingAnOldFileWritesTheNewestVersion)
{
    WriteMaterial("Old", MaterialFile(12, Everything()));
    GFXMaterial* m = Get<GFXMaterial>(ResourceType::Material, "Old");
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->Save(String()));
    // Starts from the same values and then replaces those that version 12 lacks or converts: both
    // parameters become 1, the threshold, spare byte and fresnel become 0, and the lighting mode
    // becomes 3, derived from the lightmap bit. The byte settings, names and modifiers pass
    // through unchanged.
    MaterialWriter::Material expected = Everything();
    expected.effectParams[0] = 1.0f;
    expected.effectParams[1] = 1.0f;
    expected.flags = kFileFlags;
    expected.flags2 = 0x181;
    expected.opacityThreshold = 0;
    expected.spareByte = 0;
    expected.fresnel = 0;
    expected.staticLightingMode = 3;
    expected.modifiers0.scaleU.base = 2.0f;
    const std::string bytes = MaterialFile(23, expected);
    EXPECT_EQ(ReadMaterial("Old"), Bytes(bytes.begin(), bytes.end()));
    m->Release();
}

// A modifiers record that cannot be allocated is read past: the second record, the fresnel
// colour and the lighting mode still come from their own bytes.
TEST_F(MaterialFixture, AnUnallocatableModifiersRecordIsReadPast)
{
    // The records get different modes, 2 and 4, so the checks can tell whose bytes the second
    // record was filled from.
    MaterialWriter::Material written;
    written.flags |= GFXMaterial::kFlagEffectMap0Modifiers | GFXMaterial::kFlagEffectMap1Modifiers;
    written.modifiers0.texCoordMode = 2;
    written.modifiers1.texCoordMode = 4;
    written.modifiers1.offsetV.base = 0.125f;
    written.fresnel = 0x0A0B0C0D;
    written.staticLightingMode = 5;
    WriteMaterial("Tight", MaterialFile(23, written));
    // Static, so that the lambda below can use it without a capture; it is set to zero separately
    // to make the test repeatable within one process.
    static int refusals;
    refusals = 0;
    Memory::SetFailureInjector([](u32 size, MemoryTag) {
        // The size is compared first, so other allocations are not counted. The first modifiers
        // record sees 0 and is refused, the second sees 1 and is granted, which leaves the counter
        // at 2.
        return size == sizeof(GFXMapModifier) && refusals++ == 0;
    });
    GFXMaterial* m = Get<GFXMaterial>(ResourceType::Material, "Tight");
    // Removed before the first assertion, so a failing check cannot leave the injector in place
    // for later tests.
    Memory::SetFailureInjector(nullptr);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(refusals, 2);
    EXPECT_EQ(m->GetEffectMap0Modifiers(), nullptr);
    // The flag must go with the record, or code that trusts the bit would follow a null pointer.
    EXPECT_EQ(m->iFlags & GFXMaterial::kFlagEffectMap0Modifiers, 0u);
    ASSERT_NE(m->GetEffectMap1Modifiers(), nullptr);
    EXPECT_EQ(m->GetEffectMap1Modifiers()->iTexCoordMode, 4);
    EXPECT_EQ(m->GetEffectMap1Modifiers()->oOffsetV.base, 0.125f);
    EXPECT_EQ(m->iFresnel, 0x0A0B0C0Du);
    EXPECT_EQ(m->iStaticLightingMode, 5);
    m->Release();
}

TEST_F(MaterialFixture, MapsThatCannotBeLoaded)
{
    MaterialWriter::Material written;
    // A texture and a clip announced together on map 0: only the clip's name is there.
    written.flags |= GFXMaterial::kFlagEffectMap0Texture | GFXMaterial::kFlagEffectMap0TextureClip |
                     GFXMaterial::kFlagNormalMapTexture;
    written.flags2 |= GFXMaterial::kFlag2EffectMap1Movie;
    written.effectMap0 = "MissingClip";
    written.effectMap1 = "Film";
    written.normalMap = "Bumps";
    WriteMaterial("Holes", MaterialFile(23, written));

    SetDeviceMaps(false, true);
    WarningLog log;
    GFXMaterial* m = Get<GFXMaterial>(ResourceType::Material, "Holes");
    ASSERT_NE(m, nullptr);
    EXPECT_TRUE(log.Contains("Could not load texture clip : 'MissingClip'"));
    EXPECT_TRUE(log.Contains("Did not load movie 'Film' (multitexture not supported)"));
    EXPECT_EQ(m->GetEffectMap0(), nullptr);
    EXPECT_EQ(m->GetEffectMap1(), nullptr);
    // The kind bits are spread over two flag words, so both are checked: a slot left empty may not
    // keep a bit in either.
    EXPECT_EQ(m->iFlags & (GFXMaterial::kEffectMap0KindFlags | GFXMaterial::kEffectMap1KindFlags), 0u);
    EXPECT_EQ(m->iFlags2 & (GFXMaterial::kEffectMap0KindFlags2 | GFXMaterial::kEffectMap1KindFlags2), 0u);
    // The names after the refused ones are still read in step.
    ASSERT_NE(m->GetNormalMap(), nullptr);
    EXPECT_EQ(m->GetNormalMap()->GetName(), String("Bumps"));
    m->Release();

    // Without fragment programs the normal map is dropped without a word.
    SetDeviceMaps(true, false);
    WarningLog quiet;
    // The same content under a new name, so that it is loaded afresh with the changed device
    // settings.
    WriteMaterial("Holes2", MaterialFile(23, written));
    m = Get<GFXMaterial>(ResourceType::Material, "Holes2");
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetNormalMap(), nullptr);
    EXPECT_FALSE(quiet.Contains("Could not load texture : 'Bumps'"));
    m->Release();
}

TEST_F(MaterialFixture, CorruptFilesFailAndKeepTheDefaults)
{
    MaterialWriter::Material written = Everything();
    // The intact image is built once, and the cuts below take prefixes of it.
    const std::string whole = MaterialFile(23, written);
    // Cut inside the colours, inside a map name and inside the modifiers record.
    for (size_t cut : {size_t(30), whole.size() - 120, whole.size() - 10}) {
        const std::string name = "Cut" + std::to_string(cut);
        WriteMaterial(name.c_str(), whole.substr(0, cut));
        // Loaded directly and not through the factory, which hands back null on failure; here the
        // object itself must be looked at after the failed load.
        auto* m = static_cast<GFXMaterial*>(GFXMaterial::Create());
        m->SetName(String(name.c_str()));
        EXPECT_FALSE(m->Load()) << cut;
        EXPECT_EQ(m->iFlags, GFXMaterial::kFlagDepthWrite) << cut;
        EXPECT_EQ(m->iFlags2, 0x101u) << cut;
        // The two later cuts lie behind the colours, so 0xA0B0C0D0 has been read by then. Finding
        // the default shows that a failed load does not leave a half-filled material.
        EXPECT_EQ(m->iDiffuse, 0x7F7F7FFFu) << cut;
        EXPECT_EQ(m->GetEffectMap0(), nullptr) << cut;
        EXPECT_EQ(m->GetEffectMap0Modifiers(), nullptr) << cut;
        m->Release();
    }
    // A name length beyond the file.
    std::string huge = MaterialFile(23, written);
    // The four bytes before the text hold its length. Setting the last of them to 0x7F makes the
    // length run past the end of the file.
    const size_t nameAt = huge.find("Base") - 4;
    huge[nameAt + 3] = '\x7F';
    WriteMaterial("Huge", huge);
    EXPECT_EQ(Get<GFXMaterial>(ResourceType::Material, "Huge"), nullptr);
}

// Slots --------------------------------------------------------------------------------------

TEST_F(MaterialFixture, SlotAssignmentKeepsReferencesAndKindBits)
{
    auto* m = static_cast<GFXMaterial*>(GFXMaterial::Create());
    auto* texture = Get<GFXTexture>(ResourceType::Texture, "T");
    auto* clip = Get<GFXTextureClip>(ResourceType::TextureClip, "C");
    // Counts are compared with this starting value, since the factory may hold references too.
    const u32 textureRefs = texture->GetRefCount();

    m->SetEffectMap0Texture(texture);
    // Assigning the map a slot already holds must not add a second reference, nor drop the one it
    // has.
    m->SetEffectMap0Texture(texture);
    EXPECT_EQ(texture->GetRefCount(), textureRefs + 1);
    m->SetEffectMap0TextureClip(clip);
    EXPECT_EQ(texture->GetRefCount(), textureRefs);
    // Compared with the whole mask and not just the clip's bit, so a texture bit left behind would
    // fail.
    EXPECT_EQ(m->iFlags & GFXMaterial::kEffectMap0KindFlags, GFXMaterial::kFlagEffectMap0TextureClip);
    // A clip without frames yields no texture.
    EXPECT_EQ(m->GetEffectMap0Texture(0.0f), nullptr);

    m->SetEffectMap0FromRenderTarget(true);
    // The slot counts as filled although it holds no map object, so code must not take
    // HasEffectMap0 as proof that GetEffectMap0 is not null.
    EXPECT_TRUE(m->HasEffectMap0());
    EXPECT_EQ(m->GetEffectMap0(), nullptr);
    EXPECT_EQ(m->GetEffectMap0Texture(0.0f), nullptr);
    EXPECT_EQ(m->iFlags & GFXMaterial::kEffectMap0KindFlags, 0u);
    // Assigning a real map ends the render target mode. The time passed two lines below has no
    // influence on a plain texture.
    m->SetEffectMap0Texture(texture);
    EXPECT_FALSE(m->IsEffectMap0FromRenderTarget());
    EXPECT_EQ(m->GetEffectMap0Texture(1.0f), texture);

    m->SetNormalMapTexture(nullptr);
    EXPECT_EQ(m->iFlags & GFXMaterial::kNormalMapKindFlags, 0u);
    m->Release();
    // Destroying the material gave back the reference of the slot that was still filled.
    EXPECT_EQ(texture->GetRefCount(), textureRefs);
    texture->Release();
    clip->Release();
}

TEST(Material, StaticLightingModeSetsItsDerivedBits)
{
    struct Case {
        u8 mode;
        bool lightmap, vertexLightmap;
    };
    // Modes 3 and 6 stand for the lightmap bit, 5 and 7 for the vertex lightmap bit, and 1 for
    // neither.
    for (const Case& c : {Case{3, true, false}, Case{5, false, true}, Case{1, false, false}, Case{6, true, false},
                          Case{7, false, true}}) {
        GFXMaterial m;
        // Set beforehand, so that modes 3, 1 and 6 have to clear it and not merely leave it unset.
        m.iFlags2 |= GFXMaterial::kFlag2VertexLightmap;
        m.SetStaticLightingMode(c.mode);
        EXPECT_EQ((m.iFlags & GFXMaterial::kFlagLightmap) != 0, c.lightmap) << int(c.mode);
        EXPECT_EQ((m.iFlags2 & GFXMaterial::kFlag2VertexLightmap) != 0, c.vertexLightmap) << int(c.mode);
    }
    // Modes 0 and 9 are stored, but they leave the derived bits as they were.
    for (u8 untouched : {u8(0), u8(9)}) {
        GFXMaterial m;
        m.iFlags |= GFXMaterial::kFlagLightmap;
        m.SetStaticLightingMode(untouched);
        EXPECT_EQ(m.iStaticLightingMode, untouched);
        EXPECT_EQ(m.iFlags & GFXMaterial::kFlagLightmap, GFXMaterial::kFlagLightmap);
    }
}

TEST(Material, IdentityModifiersAreNotSaved)
{
    GFXMaterial m;
    ASSERT_TRUE(m.CreateEffectMap0Modifiers());
    m.GetEffectMap0Modifiers()->oScaleU.base = 0.5f;
    // Base and amplitude add up to a scale of 1, and the record is expected to count as an
    // identity even though neither value is the default.
    m.GetEffectMap0Modifiers()->oScaleU.amplitude = 0.5f;
    ASSERT_TRUE(m.CreateEffectMap1Modifiers());
    // A small departure in a single wave is enough for a record to be kept.
    m.GetEffectMap1Modifiers()->oWave5.base = 0.01f;
    File file;
    ASSERT_TRUE(file.OpenForSave((::testing::TempDir() + "identity.mat").c_str(), true));
    // Saving changes the material: the identity record is deleted and its flag cleared before the
    // flags are written. The remaining record takes 102 bytes, and with no map names the body
    // comes to 160 bytes.
    ASSERT_TRUE(m.SaveBody(file));
    EXPECT_EQ(m.GetEffectMap0Modifiers(), nullptr);
    EXPECT_EQ(m.iFlags & GFXMaterial::kFlagEffectMap0Modifiers, 0u);
    EXPECT_NE(m.GetEffectMap1Modifiers(), nullptr);
    // Combine mode, parameters, flags, flags2, colours, six bytes, float, two bytes, one record,
    // fresnel and the mode byte.
    EXPECT_EQ(file.GetLength(), 1u + 16 + 4 + 4 + 16 + 6 + 4 + 2 + (2 + 100) + 4 + 1);
}

TEST_F(MaterialFixture, ReferencedResourcesFollowClips)
{
    auto* m = static_cast<GFXMaterial*>(GFXMaterial::Create());
    auto* clip = Get<GFXTextureClip>(ResourceType::TextureClip, "Anim");
    auto* frame = Get<GFXTexture>(ResourceType::Texture, "Frame");
    u32 index = 0;
    clip->AddFrame(frame, index);
    m->SetEffectMap0TextureClip(clip);
    // The same texture is now reachable twice, as the clip's frame and as the normal map, yet it
    // must be listed once.
    m->SetNormalMapTexture(frame);
    Array<ResourceRef> list;
    EXPECT_TRUE(m->SearchReferencedResources(ResourceType::Texture, list, false));
    ASSERT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list[0], ResourceRef(ResourceType::Texture, String("Frame")));
    // This type value also matches the clip, which makes two entries; the texture is not repeated.
    EXPECT_TRUE(m->SearchReferencedResources(0x7FFFFFFF, list, false));
    EXPECT_EQ(list.GetCount(), 2u);
    m->Release();
    clip->Release();
    frame->Release();
}
