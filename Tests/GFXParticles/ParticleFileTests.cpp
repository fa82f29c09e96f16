/*
 * Writes particle systems and polygon trails to disk, loads them through the engine and checks
 * fields, flags and bytes. Files come either from the engine's own Save or from ParticleWriter,
 * which lays out a body for a chosen version, so old and damaged files can be made at will. Stored
 * values differ from the defaults checked for, so a field that was not read shows up as its
 * default.
 */
#include "ParticleTestSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"

using namespace ParticleTestSupport;

namespace {

// Adds nothing to ParticleTest; it only gives these tests a suite name of their own.
class ParticleFiles : public ParticleTest {};


} // namespace

TEST_F(ParticleFiles, ASavedSystemLoadsBackAndSavesTheSameBytes)
{
    std::filesystem::create_directories(folder + "Resources/Particles");
    auto* system = static_cast<GFXParticleSystem*>(
        kernel->GetResourceFactory()->CreateNamedResource(ResourceType::ParticleSystem, String("Fire"), String()));
    ASSERT_NE(system, nullptr);
    GFXParticleSystem::Settings& s = system->settings;
    // Sets the low 19 bits, so a flag lost or added on the way through the file changes the value.
    s.iFlags = 0x7FFFF;
    s.iEmissionShape = GFXParticleSystem::Line;
    s.fShapeParamA = 0.5f, s.fShapeParamB = 2.0f, s.fShapeParamC = 3.0f;
    s.iMaxParticles = 300;
    s.iDrag = -12, s.iWeight = 7;
    s.aColors[1] = 0x11223344u;
    s.aSizes[2] = 0.25f;
    s.iTileRows = 2, s.iTileColumns = 4;
    s.fStartDelay = -0.25f;
    s.vAlignAxis = {1.0f, 0.0f, 0.0f};
    s.fMaxStretch = 3.0f;
    s.iSpareByte = 9;
    ASSERT_TRUE(system->Save(String()));
    const std::string path = ResourceWriter::ResourcePath(folder, "Particles/", "Fire", "par");
    const std::string first = ReadFile(path);
    ASSERT_FALSE(first.empty());
    system->Release();

    auto* loaded = static_cast<GFXParticleSystem*>(Get(ResourceType::ParticleSystem, "Fire"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->settings.iFlags, 0x7FFFFu);
    EXPECT_EQ(loaded->settings.iMaxParticles, 300);
    EXPECT_EQ(loaded->settings.iDrag, -12);
    EXPECT_EQ(loaded->settings.aColors[1], 0x11223344u);
    EXPECT_EQ(loaded->settings.iTileColumns, 4);
    EXPECT_EQ(loaded->settings.vAlignAxis, Vector3(1, 0, 0));
    EXPECT_EQ(loaded->settings.iSpareByte, 9);
    ASSERT_TRUE(loaded->Save(String()));
    // Comparing bytes also covers fields without a check of their own, such as iWeight and
    // fStartDelay: if Load dropped one, the second Save would write its default and the files
    // would differ.
    EXPECT_EQ(ReadFile(path), first);
    loaded->Release();
}

TEST_F(ParticleFiles, OlderVersionsAreBroughtToTheCurrentMeaning)
{
    struct Case {
        const char* name;
        u8 version;
        u8 shape;
        u8 rotation;
        // Zero in all cases, so each bit in expectedFlags was added while loading.
        u32 storedFlags;
        u32 expectedFlags;
        f32 a, b;
    };
    const u32 depth = GFXParticleSystem::DepthTest, start = GFXParticleSystem::AutoStart;
    const u32 spin = GFXParticleSystem::RandomInitialRotation;
    // Version 1 gains AutoStart and DepthTest, versions 2 to 14 gain DepthTest alone, and 17 gains
    // nothing. A rotation speed of 10 adds RandomInitialRotation in version 13 but not in 17. The
    // version 2 shapes get converted parameters in place of the stored 4 and 5, while from 13 on
    // those two come through unchanged.
    const Case cases[] = {
        {"V1", 1, GFXParticleSystem::Point, 0, 0, start | depth, 0.0f, 0.0f},
        {"V2Circle", 2, GFXParticleSystem::Circle, 0, 0, depth, -1.5707964f, 7.0f},
        {"V2Cone", 2, GFXParticleSystem::Cone, 0, 0, depth, 0.3926991f, 0.0f},
        {"V2Sphere", 2, GFXParticleSystem::Sphere, 0, 0, depth, -1.0f, 10.0f},
        {"V13Spin", 13, GFXParticleSystem::Disc, 10, 0, spin | depth, 4.0f, 5.0f},
        {"V14", 14, GFXParticleSystem::Disc, 0, 0, depth, 4.0f, 5.0f},
        {"V17", 17, GFXParticleSystem::Disc, 10, 0, 0, 4.0f, 5.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleWriter::ParticleSystem stored;
        stored.flags = c.storedFlags;
        stored.emissionShape = c.shape;
        stored.shapeParams[0] = 4.0f, stored.shapeParams[1] = 5.0f;
        stored.rotationSpeed = c.rotation;
        // Only x is changed; y and z keep the writer's 1 and 0, hence the (9, 1, 0) expected
        // below.
        stored.alignAxis[0] = 9.0f;
        stored.maxStretch = 2.0f;
        stored.textureAnimationSpeed = 6.0f;
        WriteResource("Particles/", c.name, "par", c.version, ParticleWriter::ParticleSystemBody(stored, c.version));
        auto* system = static_cast<GFXParticleSystem*>(Get(ResourceType::ParticleSystem, c.name));
        ASSERT_NE(system, nullptr);
        const GFXParticleSystem::Settings& s = system->settings;
        EXPECT_EQ(s.iFlags, c.expectedFlags);
        EXPECT_EQ(s.fShapeParamA, c.a);
        EXPECT_EQ(s.fShapeParamB, c.b);
        // Version 14 ends after the animation speed: the axis and the stretch keep their defaults.
        const bool axis = c.version >= 15;
        EXPECT_EQ(s.vAlignAxis, axis ? Vector3(9, 1, 0) : Vector3(0, 1, 0));
        EXPECT_EQ(s.fMaxStretch, c.version >= 16 ? 2.0f : 8.0f);
        // The stored 6 is read from version 13 on; the version 1 and 2 cases end with the default
        // 1.
        EXPECT_EQ(s.fTextureAnimationSpeed, c.version >= 13 ? 6.0f : 1.0f);
        system->Release();
    }
}

TEST_F(ParticleFiles, ATruncatedSystemFileFailsAndKeepsItsSettings)
{
    ParticleWriter::ParticleSystem stored;
    stored.maxParticles = 7;
    std::string body = ParticleWriter::ParticleSystemBody(stored, 17);
    // Two bytes short, so the last read runs past the end of the body.
    body.resize(body.size() - 2);
    auto* system = static_cast<GFXParticleSystem*>(GFXParticleSystem::Create());
    system->SetName(String("Cut"));
    WriteResource("Particles/", "Cut", "par", 17, body);
    EXPECT_FALSE(system->Load());
    // 128 is the default; the stored 7 here would mean that a failed load had already changed the
    // settings.
    EXPECT_EQ(system->settings.iMaxParticles, 128);
    system->Release();
}

TEST_F(ParticleFiles, TrailFilesRoundTripAndShortOnesFail)
{
    ParticleWriter::PolygonTrail stored;
    stored.flags = 0x7;
    stored.maxPoints = 5;
    stored.pointLife = 2.5f;
    stored.colorKey = 60;
    stored.pointInterval = 0.05f;
    stored.colors[1] = 0x01020304u;
    stored.endWidth = 0.5f;
    const std::string body = ParticleWriter::PolygonTrailBody(stored);
    WriteResource("Trails/", "Swipe", "tra", 1, body);
    auto* trail = static_cast<GFXPolygonTrail*>(Get(ResourceType::PolygonTrail, "Swipe"));
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->iFlags, 7u);
    EXPECT_EQ(trail->iMaxPoints, 5);
    EXPECT_EQ(trail->fPointLife, 2.5f);
    EXPECT_EQ(trail->iColorKey, 60);
    EXPECT_EQ(trail->aColors[1], 0x01020304u);
    EXPECT_EQ(trail->fEndWidth, 0.5f);
    const std::string path = ResourceWriter::ResourcePath(folder, "Trails/", "Swipe", "tra");
    const std::string written = ReadFile(path);
    ASSERT_TRUE(trail->Save(String()));
    // The first bytes came from ParticleWriter, not from Save, so this holds Save to the file
    // layout and not merely to what Load accepts.
    EXPECT_EQ(ReadFile(path), written);
    trail->Release();

    auto* cut = static_cast<GFXPolygonTrail*>(GFXPolygonTrail::Create());
    cut->SetName(String("Cut"));
    WriteResource("Trails/", "Cut", "tra", 1, body.substr(0, body.size() - 6));
    EXPECT_FALSE(cut->Load());
    // The default 32 again, not the 5 in the cut file: a trail also stays as it was when its load
    // fails.
    EXPECT_EQ(cut->iMaxPoints, 32);
    cut->Release();
}
