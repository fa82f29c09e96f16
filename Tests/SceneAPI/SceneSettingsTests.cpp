// The settings of a scene through the package: colours and opacities, background maps and sky
// box faces, ocean, post effects, physics, frame-time factors and activation zones.
#include "SceneAPITestsSupport.h"

#include "EngineCore/HighLevel/Rendering/SceneOceanUpdater.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"

using namespace SceneAPITestsSupport;

namespace {

// One row of a table that RunTable works through. The rows of a table run in order against the
// same scene, so a getter row reads what the setter rows above it left behind, and moving a row
// can change what the later ones expect.
struct Call {
    const char* code;     // Lua run in the holder with s, the scene handle
    const char* expected; // described results of its last call
};

// Statements, then "return" and the values described; a bare call is described whole.
void RunTable(SceneAPITest& test, const std::vector<Call>& calls, std::string (SceneAPITest::*run)(const std::string&))
{
    // A row that differs is reported with its own code and the loop goes on, so one run shows the
    // failures of the whole table.
    for (const Call& call : calls) {
        const std::string code = call.code;
        // The last "return " marks where the described values begin, and at + 7 skips its seven
        // characters. "scene.setBloomIntensity(s, 5) return scene.getBloomIntensity(s)" becomes
        // "scene.setBloomIntensity(s, 5) return native.describe(scene.getBloomIntensity(s))". A
        // row must not have "return " inside a later string, or it would be split there.
        const size_t at = code.rfind("return ");
        // Without a "return " the whole code becomes the argument of native.describe, so it has to
        // be a single expression. A setter that gives no results is then described as an empty
        // text.
        const std::string wrapped = at == std::string::npos
                                        ? "return native.describe(" + code + ")"
                                        : code.substr(0, at) + "return native.describe(" + code.substr(at + 7) + ")";
        EXPECT_EQ((test.*run)(wrapped), call.expected) << call.code;
    }
}

// The using declaration makes RunHere public here whatever its access in the base, so the tests
// can write &SceneSettings::RunHere. Access is checked where the member is named and not where the
// pointer is called, which lets the free function RunTable use it. The pointer still has the
// base's type, the one RunTable takes.
class SceneSettings : public SceneAPITest {
public:
    using SceneAPITest::RunHere;
};

TEST_F(SceneSettings, ColoursAndOpacitiesAreBytes)
{
    // A component is clamped to 0..1, multiplied by 255 and cut to a whole byte: 0.5 gives 127.5,
    // stored as 127 and read back as 127 / 255 = 0.498039; 0.25 gives 63 and reads 0.247059.
    // Through native.call the text '0.25' counts as a number and true as 0. A nil scene gives
    // defaults.
    RunTable(*this,
             {
                 {"scene.setBackgroundColor(s, 1, 0.5, 0)", ""},
                 {"scene.getBackgroundColor(s)", "1,0.498039,0"},
                 {"scene.getBackgroundOpacity(s)", "1"},
                 {"scene.setBackgroundOpacity(s, 0.5)", ""},
                 {"scene.getBackgroundOpacity(s)", "0.498039"},
                 {"scene.setBackgroundColor(s, 0, 0, 0)", ""},
                 {"scene.getBackgroundOpacity(s)", "0.498039"},
                 {"scene.setFogColor(s, 2, -1, 0.5)", ""},
                 {"scene.getFogColor(s)", "1,0,0.498039"},
                 // Beyond the 16-bit range a component still clamps to its end, never wraps.
                 {"scene.setAmbientColor(s, 257, 300, -300)", ""},
                 {"scene.getAmbientColor(s)", "1,1,0"},
                 {"native.call('scene.setSkyBoxColor', s, '0.25', true, 0.5)", ""},
                 {"scene.getSkyBoxColor(s)", "0.247059,0,0.498039"},
                 {"scene.getBackgroundOpacity(nil)", "1"},
                 {"native.call('scene.getShadowAmbientColor', nil)", "0,0,0"},
             },
             &SceneSettings::RunHere);
    // Colours are packed as 0xRRGGBBAA. The opacity of 0.5 set earlier is the 7F in the low byte,
    // and setting the colour to black afterwards must leave that byte alone.
    EXPECT_EQ(scene->GetEnvironment().backgroundColor, 0x0000007Fu);
    EXPECT_EQ(scene->GetEnvironment().fogColor, 0xFF007FFFu);
    // 3F comes from the text '0.25', 00 from true and 7F from 0.5.
    EXPECT_EQ(scene->GetEnvironment().skyBoxColor, 0x3F007FFFu);
}

TEST_F(SceneSettings, BackgroundMapsTakeOnlyMaps)
{
    RunHere("scene.setBackgroundMap(s, 3, 'Sky') return nil");
    ASSERT_NE(scene->GetBackgroundSlot(3).map, nullptr);
    EXPECT_EQ(scene->GetBackgroundSlot(3).map->GetName(), String("Sky"));
    // A fourth argument gives the type only when it is the last; a fifth leaves a texture.
    RunHere("scene.setBackgroundMap(s, 4, 'Sky', 2, 0) return nil");
    ASSERT_NE(scene->GetBackgroundSlot(4).map, nullptr);
    // The type 2 in the call would be refused as a last argument, as the next block shows. With
    // the 0 after it the type is ignored, and the slot holds a texture, type 1.
    EXPECT_EQ(scene->GetBackgroundSlot(4).map->GetType(), 1u);

    // A type that is no map (2 is a mesh) and a handle of another kind change nothing.
    RunHere("scene.setBackgroundMap(s, 3, 'Sky', 2) return nil");
    RunHere("scene.setBackgroundMap(s, 3, application.getCurrentUser()) return nil");
    RunHere("scene.setBackgroundMap(s, 3, s) return nil");
    RunHere("scene.setBackgroundMap(s, 3, 7) return nil");
    // The refused calls must not clear the slot either: the texture set at the start of the test
    // has to survive the mesh type, the user handle, the scene handle and the plain number.
    ASSERT_NE(scene->GetBackgroundSlot(3).map, nullptr);
    EXPECT_EQ(scene->GetBackgroundSlot(3).map->GetType(), 1u);
    RunHere("scene.setBackgroundMap(s, 9, 'Sky') scene.setBackgroundMapOpacity(s, 9, 0) return nil");

    RunHere("scene.setBackgroundMap(s, 3, '') return nil");
    EXPECT_EQ(scene->GetBackgroundSlot(3).map, nullptr);
    RunHere("scene.setBackgroundMap(s, 4, nil) scene.setBackgroundMapOpacity(s, 4, 0.5) "
            "scene.setBackgroundMapAddressingMode(s, 4, 0, 1) scene.setBackgroundMapFilteringMode(s, 4, 2.9) return nil");
    // nil clears the map, while the opacity, addressing and filtering set after it are stored even
    // though the slot is empty.
    EXPECT_EQ(scene->GetBackgroundSlot(4).map, nullptr);
    // Only the opacity byte follows from the call, 0.5 becoming 7F; the three 80 bytes are the
    // slot's colour, which this test never sets.
    EXPECT_EQ(scene->GetBackgroundSlot(4).color, 0x8080807Fu);
    EXPECT_EQ(scene->GetBackgroundSlot(4).addressingU, 0u);
    // Fractions are cut off and not rounded, so 2.9 is stored as 2.
    EXPECT_EQ(scene->GetBackgroundSlot(4).filteringMode, 2u);

    // The older functions: slot 0 by texture name, slot 1 by pixel map; a number is no pixel map.
    RunHere("scene.setBackgroundTexture(s, 7) scene.setBackgroundPixelMap(s, 7) return nil");
    ASSERT_NE(scene->GetBackgroundSlot(0).map, nullptr);
    // The number is turned into the text "7" and looked up as a texture name, unlike the number
    // given to setBackgroundMap above, which changes nothing.
    EXPECT_EQ(scene->GetBackgroundSlot(0).map->GetName(), String("7"));
    EXPECT_EQ(scene->GetBackgroundSlot(1).map, nullptr);
}

TEST_F(SceneSettings, SkyBoxFaces)
{
    // Face 4 is the top and face 2 the back, which 2.9 reaches because its fraction is cut off. 6
    // and -1 lie outside the faces and must be ignored, not brought to the nearest valid face.
    RunHere("scene.setSkyBoxFaceMap(s, 4, 'Clouds') scene.setSkyBoxFaceMap(s, 2.9, 'Back') "
            "scene.setSkyBoxFaceMap(s, 6, 'X') scene.setSkyBoxFaceMap(s, -1, 'X') return nil");
    ASSERT_NE(scene->GetSkyBoxTopFaceMap(), nullptr);
    EXPECT_EQ(scene->GetSkyBoxTopFaceMap()->GetName(), String("Clouds"));
    ASSERT_NE(scene->GetSkyBoxBackFaceMap(), nullptr);
    // The faces that were not addressed stay empty, which shows that 'X' did not land on one of
    // them through the indices 6 and -1.
    for (GFXTexture* face : {scene->GetSkyBoxFrontFaceMap(), scene->GetSkyBoxRightFaceMap(), scene->GetSkyBoxLeftFaceMap(),
                             scene->GetSkyBoxBottomFaceMap()})
        EXPECT_EQ(face, nullptr);
    // A missing texture clears the face, as the empty name does.
    RunHere("scene.setSkyBoxFaceMap(s, 2, 'Missing') scene.setSkyBoxFaceMap(s, 4, '') return nil");
    EXPECT_EQ(scene->GetSkyBoxTopFaceMap(), nullptr);
    EXPECT_EQ(scene->GetSkyBoxBackFaceMap(), nullptr);
}

TEST_F(SceneSettings, PostEffectsClampAndSnap)
{
    // Each row sets a value beyond its range and reads back the nearest end, such as 5 becoming 3
    // for the bloom intensity. Values with several components clamp one by one, so only the 3 of
    // the colour levels changes, to 2. The filtering mode 258.7 reads back as 2, which equals the
    // low byte of 258.
    RunTable(*this,
             {
                 {"scene.setBloomIntensity(s, 5) return scene.getBloomIntensity(s)", "3"},
                 {"scene.setBloomThreshold(s, -1) return scene.getBloomThreshold(s)", "0"},
                 {"scene.setColorContrast(s, -3) return scene.getColorContrast(s)", "-1"},
                 {"scene.setGammaCorrection(s, 200) return scene.getGammaCorrection(s)", "100"},
                 {"scene.setColorGradingFadeTime(s, 10) return scene.getColorGradingFadeTime(s)", "8"},
                 {"scene.setColorLevels(s, 3, 1, 1, 0.5) return scene.getColorLevels(s)", "2,1,1,0.5"},
                 {"scene.setMonochromeFilter(s, 0.2, 0.3, 2, -1) return scene.getMonochromeFilter(s)", "0.2,0.3,1,0"},
                 {"scene.setAmbientOcclusionColor(s, 0.1, 2, -1) return scene.getAmbientOcclusionColor(s)", "0.1,1,0"},
                 {"scene.setColorGradingFilteringMode(s, 258.7) return scene.getColorGradingFilteringMode(s)", "2"},
                 {"return scene.getColorLevels(nil)", "0,0,0,0"},
             },
             &SceneSettings::RunHere);
    struct Snap {
        const char* count;
        const char* stored;
    };
    // Counts are stored as multiples of 8 from 8 to 32, the nearest one winning and a midpoint
    // going up: 11.9 gives 8 but 12 gives 16, and 27 gives 24 but 28 gives 32. -5 and 1e30 end at
    // the limits, so a huge value must not overflow on its way to an integer.
    for (const Snap& snap : {Snap{"11.9", "8"}, Snap{"12", "16"}, Snap{"27", "24"}, Snap{"28", "32"}, Snap{"-5", "8"},
                             Snap{"1e30", "32"}}) {
        EXPECT_EQ(RunHere(std::string("scene.setAmbientOcclusionSampleCount(s, ") + snap.count +
                          ") return scene.getAmbientOcclusionSampleCount(s)"),
                  snap.stored)
            << snap.count;
        // The same count through native.call has to snap to the same value as the direct script
        // call.
        EXPECT_EQ(RunHere(std::string("native.call('scene.setAmbientOcclusionSampleCount', s, ") + snap.count +
                          ") return scene.getAmbientOcclusionSampleCount(s)"),
                  snap.stored)
            << snap.count;
    }
}

TEST_F(SceneSettings, ColourGradingTakesOnlyVolumeTextures)
{
    RunHere("scene.setColorGradingTexture(s, 'VolumeWarm') return nil");
    ASSERT_NE(scene->GetColorGradingTexture(), nullptr);
    // The lines are cleared here so that the comparison below sees only what the refusal of 'Flat'
    // logs, and exactly one line of it.
    Lines().clear();
    RunHere("scene.setColorGradingTexture(s, 'Flat') return nil");
    EXPECT_EQ(Lines(), std::vector<std::string>{"Volume texture required for color grading LUT, ignoring this one: Flat"});
    EXPECT_EQ(scene->GetColorGradingTexture()->GetName(), String("VolumeWarm"));
    RunHere("scene.setColorGradingTexture(s, 'Missing') return nil");
    // A missing texture keeps the current one here, whereas a missing sky box face or ocean foam
    // map clears what was set.
    EXPECT_EQ(scene->GetColorGradingTexture()->GetName(), String("VolumeWarm"));
    RunHere("native.call('scene.setColorGradingTexture', s, '') return nil");
    EXPECT_EQ(scene->GetColorGradingTexture(), nullptr);
    // Clearing moves the texture to the previous slot, so it is still held there after the current
    // one has become null.
    EXPECT_EQ(scene->GetPreviousColorGradingTexture()->GetName(), String("VolumeWarm"));
}

TEST_F(SceneSettings, OceanSizesSamplesAndSettings)
{
    // Without an ocean the height is 0 and the normal points straight up; the four numbers are the
    // height followed by the normal's three components.
    EXPECT_EQ(RunHere("return native.describe(scene.getOceanHeight(s, 0, 0), scene.getOceanNormal(s, 0, 0))"), "0,0,1,0");
    // Ocean settings can be written and read before an ocean exists. The frequency of 0.5 set here
    // is checked again once the ocean has been created.
    EXPECT_EQ(RunHere("scene.setOceanSurfaceColor(s, 0, 0, 0) scene.setOceanWavesFrequency(s, 0.5) "
                      "return native.describe(scene.getOceanWavesFrequency(s), scene.getOceanSurfaceColor(s))"),
              "0.5,0,0,0");
    // A grid size of 100 is refused and leaves no ocean behind, while 64.9 below is cut to 64 and
    // accepted.
    EXPECT_EQ(RunHere("return native.describe(scene.createOcean(s, 100, 2, 4), scene.getOceanHeight(s, 0, 0))"), "false,0");
    EXPECT_FALSE(scene->HasOcean());
    EXPECT_EQ(RunHere("return native.describe(scene.createOcean(s, 64.9, 2, 4))"), "true");
    ASSERT_TRUE(scene->HasOcean());
    EXPECT_EQ(scene->GetOcean().gridSize, 64u);
    EXPECT_EQ(scene->GetOcean().wavesFrequency, 0.5f);
    // These rows build on each other: the flat surface comes from setting mean height and
    // amplitude to 0 first. The depth factor clamps to 0..32. The colour factor is clamped to 1
    // and kept as a byte, so 0.5 reads 0.498039, and changing it leaves the surface colour as it
    // was. The refraction flag given 0 reads true because only nil and false are false in Lua.
    RunTable(*this,
             {
                 // Flattened at once; outside the ocean's square the mean height.
                 {"scene.setOceanWavesMeanHeight(s, 0) scene.setOceanWavesAmplitude(s, 0) return scene.getOceanHeight(s, 3, 5)",
                  "0"},
                 {"scene.setOceanWavesMeanHeight(s, 1.5) return scene.getOceanHeight(s, 500, 0)", "1.5"},
                 {"return scene.getOceanNormal(s, 500, 0)", "0,1,0"},
                 {"scene.setOceanDepthAttenuationFactor(s, 50) return scene.getOceanDepthAttenuationFactor(s)", "32"},
                 {"native.call('scene.setOceanDepthAttenuationFactor', s, -3) return scene.getOceanDepthAttenuationFactor(s)",
                  "0"},
                 {"scene.setOceanSurfaceColorFactor(s, 2) scene.setOceanSurfaceColor(s, 0, 0.5, 1) "
                  "return scene.getOceanSurfaceColorFactor(s), scene.getOceanSurfaceColor(s)",
                  "1,0,0.498039,1"},
                 {"scene.setOceanSurfaceColorFactor(s, 0.5) return scene.getOceanSurfaceColorFactor(s), "
                  "scene.getOceanSurfaceColor(s)",
                  "0.498039,0,0.498039,1"},
                 {"scene.setOceanUseFramebufferAsRefractionMap(s, 0) return scene.getOceanUseFramebufferAsRefractionMap(s)",
                  "true"},
                 {"scene.setOceanFoamMapScrollingSpeed(s, 1, 2) return scene.getOceanFoamMapScrollingSpeed(s)", "1,2"},
                 {"return scene.getOceanReflectedObjectsMaxSurfaceDistance(nil)", "9999"},
             },
             &SceneSettings::RunHere);
    RunHere("scene.setOceanFoamMap(s, 'Foam') return nil");
    ASSERT_NE(scene->GetOcean().foamMap, nullptr);
    RunHere("scene.setOceanFoamMap(s, 'Missing') return nil");
    EXPECT_EQ(scene->GetOcean().foamMap, nullptr);
    RunHere("scene.destroyOcean(s) return nil");
    EXPECT_FALSE(scene->HasOcean());
}

// Setting an ocean value while the updater works on that ocean waits for it: the worker
// never reads a value half written.
TEST_F(SceneSettings, OceanFunctionsWaitForTheUpdater)
{
    ASSERT_EQ(RunHere("return tostring(scene.createOcean(s, 512, 1, 4))"), "true");
    SceneOceanUpdater* updater = Kernel::GetInstance()->GetOceanUpdater();
    ASSERT_NE(updater, nullptr);
    // A setter, a getter and a setter through native.call are tried, since reading a value has to
    // wait for the updater just as writing does.
    for (const char* call : {"scene.setOceanFresnelPower(s, 2)", "scene.getOceanWavesFrequency(s)",
                             "native.call('scene.setOceanWavesFrequency', s, 3)"}) {
        ASSERT_TRUE(updater->AddRequest(scene, Vector3(0, 0, 0), 1.0f));
        RunHere(std::string(call) + " return nil");
        // The request was queued just before the call, so a busy count of 0 on return means the
        // call did not come back while the updater was at work on this ocean.
        EXPECT_EQ(scene->GetOcean().busy.load(), 0u) << call;
        // The request is waited for before the next round queues another, and before the test ends
        // and its scene goes away.
        updater->WaitForScene(scene, 120000);
    }
}

TEST_F(SceneSettings, PhysicsAndFrameTimes)
{
    // The default step is 1/60 for the scene but 1/120 for a nil handle, so the two must not be
    // merged. Iterations clamp to 1..100, and -3 has to give 1: converted to unsigned before the
    // clamp it would become huge and give 100. Pausing with 0 pauses, as 0 is true in Lua, while
    // nil resumes.
    RunTable(*this,
             {
                 {"return scene.getDynamicsTimeStep(s)", "0.0166667"},
                 {"return scene.getDynamicsTimeStep(nil)", "0.00833333"},
                 {"scene.setDynamicsIterationsPerStep(s, 0) return scene.getDynamicsIterationsPerStep(s)", "1"},
                 {"scene.setDynamicsIterationsPerStep(s, 500) return scene.getDynamicsIterationsPerStep(s)", "100"},
                 {"scene.setDynamicsIterationsPerStep(s, -3) return scene.getDynamicsIterationsPerStep(s)", "1"},
                 {"return scene.getDynamicsIterationsPerStep(nil)", "10"},
                 {"scene.setDynamicsGravity(s, 0, -1, 0) return scene.getDynamicsGravity(s)", "0,-1,0"},
                 {"scene.setParticlesFrameTimeFactor(s, 0) return scene.getParticlesFrameTimeFactor(s)", "0"},
                 {"return scene.getTrailsFrameTimeFactor(nil)", "1"},
                 {"return scene.getPotentiallyOccludedObjectMaxSize(nil), scene.getNormalMappingMinScreenSize(nil)",
                  "9999,0"},
                 {"scene.setPaused(s, 0) return scene.isPaused(s)", "true"},
                 {"scene.setPaused(s, nil) return scene.isPaused(s)", "false"},
             },
             &SceneSettings::RunHere);
    // A factor of 0 is a valid setting and is stored as it is, not replaced by a default.
    EXPECT_EQ(scene->GetEnvironment().particlesTimeFactor, 0.0f);
}

TEST_F(SceneSettings, ActivationZonesByNameLengthThenBytes)
{
    // Zones are indexed by name order and not by creation order: 'b' has one byte and comes before
    // 'aa' with two, although 'aa' was made first and is smaller by its bytes. Corners may be
    // given in reverse, a second zone called 'b' is refused and leaves the count at 2, and index
    // 2, just past the end, gives nil. A destroyed zone reads as not enabled.
    RunTable(*this,
             {
                 {"return scene.createActivationZone(s, 'aa', 0, 0, 0, 1, 1, 1)", "true"},
                 {"return scene.createActivationZone(s, 'b', 5, 5, 5, -5, -5, -5)", "true"},
                 {"return scene.createActivationZone(s, 'b', 0, 0, 0, 1, 1, 1)", "false"},
                 {"return scene.getActivationZoneCount(s)", "2"},
                 {"return scene.getActivationZoneNameAt(s, 0), scene.getActivationZoneNameAt(s, 1)", "'b','aa'"},
                 {"return scene.getActivationZoneNameAt(s, 2)", "nil"},
                 {"scene.enableActivationZone(s, 'aa', false) return scene.isActivationZoneEnabled(s, 'aa')", "false"},
                 {"scene.destroyActivationZone(s, 'b') return scene.isActivationZoneEnabled(s, 'b')", "false"},
                 {"scene.destroyAllActivationZones(s) return scene.getActivationZoneCount(s)", "0"},
             },
             &SceneSettings::RunHere);
}

} // namespace
