/*
 * Checks the ocean's part of a scene as bytes: saved and loaded again, read under older versions,
 * cut short, given refused sizes, and loaded over an ocean that already exists. Populate fills a
 * source scene, Saved turns it into bytes, and Load reads them into another scene under the
 * version it is passed. The expectations repeat Populate's numbers, so the two must change
 * together.
 */
#include "OceanTestSupport.h"

#include <cmath>

using namespace OceanTestSupport;

namespace {

class OceanFile : public OceanTest {
protected:
    // A scene whose every saved ocean field differs from its default.
    void Populate(Scene& scene, bool withOcean)
    {
        SceneOcean& o = scene.GetOcean();
        o.position = Vector3(1.0f, 2.0f, 3.0f);
        o.wavesFrequency = 0.5f;
        o.wind = Vector2(3.0f, -1.0f);
        o.reflectionNoiseScale = 0.3f;
        o.refractionNoiseScale = 0.4f;
        o.surfaceColorMaxDistance = 250.0f;
        o.fresnelPower = 4.0f;
        o.fresnelBias = 0.05f;
        o.depthAttenuationFactor = 0.125f;
        // This assignment replaces the whole word, so it has to come before
        // SetOceanUseFramebufferAsRefractionMap(true) below, which adds its own bit. The version
        // test expects both bits.
        o.flags = SceneOcean::kFlagFog;
        scene.SetOceanWavesAmplitude(3.0f);
        scene.SetOceanSurfaceColor(0x11223344u);
        scene.SetOceanUnderwaterFogColor(0x55667788u);
        scene.SetOceanUnderwaterFogDensity(0.2f);
        scene.SetOceanNormalMapTiling(0.5f);
        scene.SetOceanFoamMapTiling(0.75f);
        scene.SetOceanReflectorBias(0.625f);
        scene.SetOceanUseFramebufferAsRefractionMap(true);
        Resource* foam = kernel->GetResourceFactory()->GetResource(ResourceType::Texture, String("Foam"), String(), false);
        scene.SetOceanFoamMap(static_cast<GFXTexture*>(foam));
        foam->Release();
        if (withOcean) {
            ASSERT_TRUE(scene.CreateOcean(16, 2.0f, 8.0f));
        }
    }
};

TEST_F(OceanFile, SaveLoadSaveKeepsEveryByte)
{
    for (bool withOcean : {false, true}) {
        Scene source;
        Populate(source, withOcean);
        const Bytes first = Saved(source);
        Scene loaded;
        Load(loaded, first, Scene::kFileVersion);
        EXPECT_EQ(loaded.HasOcean(), withOcean);
        EXPECT_TRUE(Saved(loaded) == first) << withOcean;
        ASSERT_NE(loaded.GetOcean().foamMap, nullptr);
        EXPECT_STREQ(loaded.GetOcean().foamMap->GetName().GetBuffer(), "Foam");
        if (withOcean) {
            // One vertex for each grid point: 16 x 16 = 256.
            EXPECT_EQ(Vertices(loaded)->GetVertexCount(), 256u);
            EXPECT_EQ(loaded.GetOcean().unitSize, 2.0f);
            EXPECT_EQ(loaded.GetOcean().wavesTiling, 8.0f);
        }
    }
}

TEST_F(OceanFile, LaterItemsAreReadOnlyFromTheirVersion)
{
    Scene source;
    Populate(source, false);
    // The same bytes serve every case; only the version passed to Load differs. An item newer than
    // that version stays at 0 in the loaded scene: the reflector bias arrives with 33, the depth
    // attenuation with 36 and the flags with 40, so the cases sit on both sides of each step.
    const Bytes section = Saved(source);
    struct Case {
        u8 version;
        f32 reflectorBias;
        f32 depthAttenuation;
        u16 flags;
    };
    const u16 both = SceneOcean::kFlagFog | SceneOcean::kFlagFramebufferRefraction;
    const Case cases[] = {
        {31, 0.0f, 0.0f, 0}, {32, 0.0f, 0.0f, 0}, {33, 0.625f, 0.0f, 0}, {35, 0.625f, 0.0f, 0},
        {36, 0.625f, 0.125f, 0}, {39, 0.625f, 0.125f, 0}, {40, 0.625f, 0.125f, both},
    };
    for (const Case& c : cases) {
        Scene scene;
        Load(scene, section, c.version);
        const SceneOcean& o = scene.GetOcean();
        EXPECT_EQ(o.reflectorBias, c.reflectorBias) << int(c.version);
        EXPECT_EQ(o.depthAttenuationFactor, c.depthAttenuation) << int(c.version);
        EXPECT_EQ(o.flags, c.flags) << int(c.version);
        // The items every version has.
        EXPECT_EQ(o.position, Vector3(1.0f, 2.0f, 3.0f));
        EXPECT_EQ(o.wavesAmplitude, 3.0f);
        EXPECT_EQ(o.surfaceColor, 0x11223344u);
        EXPECT_EQ(o.underwaterFogColor, 0x55667788u);
        EXPECT_EQ(o.fresnelBias, 0.05f);
        EXPECT_EQ(o.wind.x, 3.0f);
    }
}

TEST_F(OceanFile, ShortAndLyingSectionsLoadWithoutHarm)
{
    Scene source;
    Populate(source, true);
    const Bytes section = Saved(source);
    // The first four bytes hold the length of the body after them, so the cuts start at 4 (an
    // empty body) and the length is rewritten each time: a cut of 10 bytes states a body of 6. The
    // section then agrees with its size but runs out of items. Nothing is expected of the scene
    // except that Load returns.
    for (size_t length = 4; length <= section.size(); ++length) {
        Bytes cut(section.begin(), section.begin() + long(length));
        const u32 body = u32(length - 4);
        std::memcpy(cut.data(), &body, 4);
        Scene scene;
        scene.GetOcean().gridSize = 4;
        Load(scene, cut, Scene::kFileVersion);
    }
    // Refused values from the file leave the scene without an ocean.
    struct Case {
        u16 grid;
        f32 unit;
    };
    for (const Case& c : {Case{0, 1.0f}, Case{3, 1.0f}, Case{32768, 1.0f}, Case{8, 0.0f}, Case{8, -INFINITY}}) {
        Writer w;
        // Written item by item because Populate can only give a grid of 16 and a unit size of 2.
        w.U8(1).F32(0).F32(0).F32(0).U16(c.grid).F32(c.unit).F32(1).F32(4).F32(0.2f).F32(0).F32(0);
        Scene scene;
        Load(scene, Sectioned(w), 31);
        EXPECT_FALSE(scene.HasOcean()) << c.grid << " " << c.unit;
    }
}

TEST_F(OceanFile, ALoadThatChangesTheGridSizeKeepsTheBuiltOceanWhole)
{
    // A section without an ocean but with another grid size, read into a scene whose ocean lives.
    Scene source;
    source.GetOcean().gridSize = 64;
    const Bytes section = Saved(source);
    Scene scene;
    ASSERT_TRUE(scene.CreateOcean(8, 1.0f, 4.0f));
    AddCamera(scene, {1.0f, 3.0f, 1.0f});
    Load(scene, section, Scene::kFileVersion);
    // Makes sure the setting and the built mesh really disagree; otherwise the checks below would
    // prove nothing.
    ASSERT_EQ(scene.GetOcean().gridSize, 64);
    ASSERT_TRUE(scene.HasOcean());
    for (int frame = 0; frame < 3; ++frame) {
        scene.UpdateOcean(0.1f);
        ASSERT_TRUE(WaitIdle(scene));
    }
    // These 64 are the 8 x 8 points of the built mesh, not the loaded grid size, which would give
    // 64 x 64 = 4096.
    EXPECT_EQ(Vertices(scene)->GetVertexCount(), 64u);
    EXPECT_TRUE(std::isfinite(scene.GetOceanHeight(scene.GetOcean().position.x + 3.9f, scene.GetOcean().position.z)));
}

} // namespace
