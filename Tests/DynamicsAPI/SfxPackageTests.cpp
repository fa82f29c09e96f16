// The sfx package from scripts and natives: emitters by index, their live particles, fields
// added, removed and shifted, the turbulence removals' names, and trails.
#include "DynamicsAPITestsSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXParticleAttractorField.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"

#include <atomic>

#include <unistd.h>

using namespace DynamicsAPITestsSupport;

namespace {

// Drives the sfx functions through short Lua chunks and then looks at the engine objects behind
// fx, so a script's answer can be checked against the emitters and the trail themselves. The
// fixture's effects object has two emitters and one trail, which makes emitter indexes 0 and 1 and
// trail index 0 the valid ones. Most tests alternate between changing state from Lua, advancing
// the effects with Update, and reading counts, flags or vectors straight from the instances. The
// later tests also involve the updater thread, where the order of updates, waits and scripts
// decides what is being tested.
class SfxPackage : public DynamicsAPITest {
protected:
    // The index is passed on unchecked, so tests keep to 0 and 1.
    GFXParticleSystemInstance* Emitter(u32 index) const { return Effects()->GetParticleSystemInstanceAt(index); }
    GFXPolygonTrailInstance* Trail() const { return Effects()->GetPolygonTrailInstanceAt(0); }
};

// The particle getters compare the particle number with the live count: at or past it (and once
// the emitter is stopped) they give nils.
TEST_F(SfxPackage, AliveParticlesAreReadBelowTheLiveCountOnly)
{
    Effects()->Update(0.0f);
    Effects()->Update(0.1f);
    // An ASSERT, because the particle numbers below rest on it: with 128 alive, 127 is the last
    // that can be read and 128 the first that cannot.
    ASSERT_EQ(Emitter(0)->GetLiveParticleCount(), 128u);
    // Each prefix is the start of a call. The native one ends inside an open quote, which the
    // lambda closes after the function name.
    for (const char* side : {"sfx.", "native.call('sfx."}) {
        SCOPED_TRACE(side);
        const bool native = side[0] == 'n';
        // Gives sfx.name(fx, 0) for the script side and native.call('sfx.name', fx, 0) for the
        // native side, so both run the same checks.
        auto call = [&](const char* name, const char* arguments) {
            return std::string(side) + name + (native ? "', " : "(") + arguments + ")";
        };
        // The position getter comes last because Lua keeps all results of a call only at the end
        // of an argument list. That is why four calls give six values: the count, two nil sizes
        // and three nils for the position.
        EXPECT_EQ(Script("return native.describe(" + call("getParticleEmitterAliveParticleCountAt", "fx, 0") + ", " +
                         call("getParticleEmitterAliveParticleSizeAt", "fx, 0, 128") + ", " +
                         call("getParticleEmitterAliveParticleSizeAt", "fx, 0, 1e9") + ", " +
                         call("getParticleEmitterAliveParticlePositionAt", "fx, 0, 128") + ")"),
                  "128,nil,nil,nil,nil,nil");
        EXPECT_NE(Script("return native.describe(" + call("getParticleEmitterAliveParticleSizeAt", "fx, 0, 127") + ")"),
                  "nil");
    }
    // Stopping empties emitter 0 within the call, with no Update in between, and leaves the 128
    // particles of emitter 1 alone.
    EXPECT_EQ(Script("sfx.stopParticleEmitterAt(fx, 0) return native.describe("
                     "sfx.getParticleEmitterAliveParticleCountAt(fx, 0), sfx.getParticleEmitterAliveParticleSizeAt(fx, 0, 0), "
                     "sfx.getParticleEmitterAliveParticleCountAt(fx, 1), "
                     "native.call('sfx.getParticleEmitterAliveParticlePositionAt', fx, 0, 0))"),
              "0,nil,128,nil,nil,nil");
}

// No Update runs after the pause, so the counts show what the calls do by themselves: pausing
// leaves the 128 particles and stopping drops them at once.
TEST_F(SfxPackage, PausedEmittersResumeAndStoppedOnesRestartEmpty)
{
    Effects()->Update(0.0f);
    Effects()->Update(0.1f);
    Script("sfx.pauseAllParticleEmitters(fx)");
    EXPECT_TRUE(Emitter(1)->HasFlag(GFXParticleSystemInstance::Paused));
    EXPECT_EQ(Emitter(1)->GetLiveParticleCount(), 128u) << "a pause keeps the particles";
    Script("sfx.playParticleEmitterAt(fx, 1) sfx.stopAllParticleEmitters(fx)");
    EXPECT_EQ(Emitter(1)->GetLiveParticleCount(), 0u);
    Script("sfx.startAllParticleEmitters(fx)");
    EXPECT_FALSE(Emitter(0)->HasFlag(GFXParticleSystemInstance::Stopped | GFXParticleSystemInstance::Paused));
}

TEST_F(SfxPackage, FieldsAreAddedRemovedAndShifted)
{
    // The shape type keeps its low byte: 258 is stored as 2 and -1 as 255. Arguments are evaluated
    // from left to right, so the count of 3 is taken after the three additions. Index 3 is past
    // the end and gives nil.
    EXPECT_EQ(Script("return native.describe(sfx.addParticleAttractorField(fx, sfx.kShapeTypePoint), "
                     "sfx.addParticleAttractorField(fx, 258), native.call('sfx.addParticleAttractorField', fx, -1), "
                     "sfx.getParticleAttractorFieldCount(fx), sfx.getParticleAttractorFieldShapeType(fx, 0), "
                     "sfx.getParticleAttractorFieldShapeType(fx, 1), sfx.getParticleAttractorFieldShapeType(fx, 2), "
                     "sfx.getParticleAttractorFieldShapeType(fx, 3), sfx.addParticleAttractorField(b, 0))"),
              "true,true,true,3,0,2,255,nil,false");
    EXPECT_EQ(Emitter(0)->GetFieldCount(), 3u) << "every emitter gets every field";
    // The types are 0, 2, 255 before this. Strength 7 goes to index 1, and removing index 0 moves
    // that field down to 0, where 7 is read back. Two fields are left, so removing index 2 changes
    // nothing.
    EXPECT_EQ(Script("sfx.setParticleAttractorFieldStrength(fx, 1, 7) sfx.removeParticleAttractorField(fx, 0) "
                     "sfx.removeParticleAttractorField(fx, 2) return native.describe(sfx.getParticleAttractorFieldCount(fx), "
                     "sfx.getParticleAttractorFieldStrength(fx, 0), sfx.getParticleAttractorFieldStrength(fx, 2))"),
              "2,7,nil");
    // Looks at the other emitter than before, to show that a removal reaches both.
    EXPECT_EQ(Emitter(1)->GetFieldCount(), 2u);
    Script("native.call('sfx.removeAllParticleAttractorFields', fx)");
    EXPECT_EQ(Effects()->GetParticleAttractorFieldCount(), 0u);
    EXPECT_EQ(Emitter(0)->GetFieldCount(), 0u);
}

TEST_F(SfxPackage, NewFieldsReportTheirDefaultsAndKeepTheirClamps)
{
    EXPECT_EQ(Script("sfx.addParticleVortexField(fx) return native.describe(sfx.getParticleVortexFieldStrength(fx, 0), "
                     "sfx.getParticleVortexFieldOrbitalSpeed(fx, 0), sfx.getParticleVortexFieldOrbitalSpeedDamping(fx, 0), "
                     "sfx.getParticleVortexFieldRadialPull(fx, 0), sfx.getParticleVortexFieldRadialPullDamping(fx, 0), "
                     "sfx.getParticleVortexFieldAxialDrop(fx, 0), sfx.getParticleVortexFieldAxialDropDamping(fx, 0))"),
              "1,1,0.05,1,0.05,1,0.05");
    // s and f are read before the setters run, so one chunk shows both the defaults and the
    // limits. Frequency 0 is raised to 1e-06, and the dampings 1.5 and -1 are brought to 1 and 0.
    // The vortex field is still there from the first script.
    EXPECT_EQ(Script("sfx.addParticleTurbulenceField(fx) local s, f = sfx.getParticleTurbulenceFieldStrength(fx, 0), "
                     "sfx.getParticleTurbulenceFieldFrequency(fx, 0) sfx.setParticleTurbulenceFieldFrequency(fx, 0, 0) "
                     "sfx.setParticleVortexFieldRadialPullDamping(fx, 0, 1.5) sfx.setParticleVortexFieldAxialDropDamping(fx, 0, -1) "
                     "return native.describe(s, f, sfx.getParticleTurbulenceFieldFrequency(fx, 0), "
                     "sfx.getParticleVortexFieldRadialPullDamping(fx, 0), sfx.getParticleVortexFieldAxialDropDamping(fx, 0))"),
              "1,1,1e-06,1,0");
}

// Scripts bind a name's first row: the vortex removals. The natives name the turbulence removals.
TEST_F(SfxPackage, TheTurbulenceRemovalsAreReachedByTheirNativesOnly)
{
    // Two of each kind, so that removing one leaves the counts at 1 and 2 and shows which list was
    // touched.
    Script("sfx.addParticleVortexField(fx) sfx.addParticleVortexField(fx) sfx.addParticleTurbulenceField(fx) "
           "sfx.addParticleTurbulenceField(fx)");
    Script("sfx.removeParticleVortexField(fx, 0)");
    EXPECT_EQ(Effects()->GetParticleVortexFieldCount(), 1u);
    EXPECT_EQ(Effects()->GetParticleTurbulenceFieldCount(), 2u);
    Script("native.call('sfx.removeParticleTurbulenceField', fx, 0)");
    EXPECT_EQ(Effects()->GetParticleVortexFieldCount(), 1u);
    EXPECT_EQ(Effects()->GetParticleTurbulenceFieldCount(), 1u);
    Script("sfx.removeAllParticleVortexFields(fx)");
    EXPECT_EQ(Effects()->GetParticleVortexFieldCount(), 0u);
    EXPECT_EQ(Effects()->GetParticleTurbulenceFieldCount(), 1u);
    Script("native.call('sfx.removeAllParticleTurbulenceFields', fx)");
    EXPECT_EQ(Effects()->GetParticleTurbulenceFieldCount(), 0u);
    // The vortex name also reaches the vortex list when it is called as a native.
    Script("sfx.addParticleVortexField(fx) native.call('sfx.removeAllParticleVortexFields', fx)");
    EXPECT_EQ(Effects()->GetParticleVortexFieldCount(), 0u);

    // The row still carries the vortex name while its body is the turbulence removal. A script
    // looking up that name finds the earlier row, so this one is out of its reach.
    const auto* rows = static_cast<const ScriptAPIPackage&>(AIScriptAPI_Sfx::GetInstance()).GetFunctionAt(0, 63);
    EXPECT_STREQ(rows->name, "removeParticleVortexField");
    EXPECT_EQ(rows->body, &AIScriptAPI_Sfx::RemoveParticleTurbulenceField);
}

TEST_F(SfxPackage, PointsAreStoredInTheObjectsSpace)
{
    // Space 0 is converted using the object's place at x = 10, so 10, 0, 0 is stored as 0, 0, 0
    // and the field point 11, 1, 1 reads as 1, 1, 1 in space 2. Space 5 leaves the point as given.
    // The force is not shifted by the object's place and stays 1, 2, 3.
    EXPECT_EQ(Script("sfx.setParticleEmitterTranslationAt(fx, 0, 10, 0, 0, 0) sfx.setParticleEmitterTranslationAt(fx, 1, 1, 2, 3, 5) "
                     "sfx.setParticleEmitterCustomForce(fx, 0, 1, 2, 3, 0) sfx.addParticleAttractorField(fx, 0) "
                     "sfx.setParticleAttractorFieldPointPosition(fx, 0, 11, 1, 1, 0) "
                     "return native.describe(sfx.getParticleEmitterCustomForce(fx, 0)) .. '/' .. "
                     "native.describe(sfx.getParticleAttractorFieldPointPosition(fx, 0, 0)) .. '/' .. "
                     "native.describe(sfx.getParticleAttractorFieldPointPosition(fx, 0, 2))"),
              "1,2,3/11,1,1/1,1,1");
    EXPECT_EQ(Emitter(0)->vEmitterPosition, Vector3(0, 0, 0));
    EXPECT_EQ(Emitter(1)->vEmitterPosition, Vector3(1, 2, 3));
    // Anchor 1 loses the object's 10 in x and becomes 0, 0, 4. The second call names trail 1,
    // which does not exist, so anchor 0 of the one trail stays at zero.
    Script("sfx.setTrailAnchor1At(fx, 0, 10, 0, 4, 0) sfx.setTrailAnchor0At(fx, 1, 9, 9, 9, 2)");
    EXPECT_EQ(Trail()->vAnchor1, Vector3(0, 0, 4));
    EXPECT_EQ(Trail()->vAnchor0, Vector3(0, 0, 0));
}

TEST_F(SfxPackage, StoppedTrailsRestartEmpty)
{
    // The object moves one unit per round, and its transform is updated before the effects so that
    // the trail sees the new place.
    for (int i = 0; i < 5; ++i) {
        At(kEffects)->GetTransform().Translate({1, 0, 0}, kParentSpace);
        At(kEffects)->Update(true);
        Effects()->Update(0.2f);
    }
    const u32 before = Trail()->GetPointCount();
    // With no more than one point, the pause and stop checks below would prove little.
    ASSERT_GT(before, 1u);
    Script("sfx.pauseTrailAt(fx, 0)");
    EXPECT_EQ(Trail()->GetPointCount(), before) << "a pause keeps the points";
    Script("sfx.stopAllTrails(fx) sfx.startTrailAt(fx, 0)");
    EXPECT_EQ(Trail()->GetPointCount(), 0u);
    At(kEffects)->GetTransform().Translate({1, 0, 0}, kParentSpace);
    At(kEffects)->Update(true);
    Effects()->Update(0.2f);
    // One step after the restart can add a point, but the old ones must not come back.
    EXPECT_LE(Trail()->GetPointCount(), 1u);
    // Opacity 3 is limited to 1. A missing trail and the object b also give 1, the value for
    // nothing to read.
    EXPECT_EQ(Script("sfx.setTrailOpacityAt(fx, 0, 3) return native.describe(sfx.getTrailCount(fx), "
                     "sfx.getTrailOpacityAt(fx, 0), sfx.getTrailOpacityAt(fx, 1), sfx.getTrailOpacityAt(b, 0))"),
              "1,1,1,1");
}

TEST_F(SfxPackage, ObjectParametersTakeObjectHandlesOnly)
{
    // The value u is not accepted as an object, so the getters give 0 and the addition false, from
    // scripts and natives alike.
    EXPECT_EQ(Script("local u = fixture.user(2) return native.describe(sfx.getParticleEmitterCount(fx), "
                     "sfx.getParticleEmitterCount(u), native.call('sfx.getParticleEmitterCount', u), "
                     "sfx.addParticleVortexField(u), native.call('sfx.getTrailCount', u))"),
              "2,0,0,false,0");
}

} // namespace

namespace {

// Steps on the particle updater thread while scripts change emitters and fields and remove
// them: a step works on what was handed over with it, and a field removed meanwhile stays alive
// until the emitter lets go of it, so nothing the updater reads changes or goes under it.
TEST_F(SfxPackage, ChangesAndRemovalsWhileStepsRunOnTheUpdater)
{
    for (u32 i = 0; i < 2; ++i) {
        GFXParticleSystem* system = Emitter(i)->GetParticleSystem();
        // Replaces all the flags, so the emitters keep running on AutoStart alone through the 60
        // frames.
        system->settings.iFlags = GFXParticleSystem::AutoStart;
        system->settings.iEmissionRate = 255;
    }
    for (int frame = 0; frame < 60; ++frame) {
        // Comes before the script so that a step may still be running on the updater while the
        // fields are added, changed and removed.
        Effects()->Update(0.05f);
        Script("sfx.addParticleVortexField(fx) sfx.addParticleTurbulenceField(fx) sfx.addParticleAttractorField(fx, 0) "
               "for i = 0, 1 do sfx.setParticleEmitterGenerationRateAt(fx, i, 0.5) "
               "sfx.setParticleEmitterCustomForce(fx, i, 0, 1, 0, 2) sfx.setParticleEmitterUseKillBoxAt(fx, i, true) "
               "sfx.setParticleEmitterKillBoxAt(fx, i, -1, -1, -1, 1, 1, 1) sfx.setParticleEmitterMaxCountLimitAt(fx, i, 64) end "
               "sfx.setParticleVortexFieldRadialPull(fx, 0, 3) sfx.setParticleTurbulenceFieldFrequency(fx, 0, 2) "
               "sfx.removeParticleVortexField(fx, 0) native.call('sfx.removeAllParticleTurbulenceFields', fx) "
               "sfx.removeAllParticleAttractorFields(fx)");
        // Restarts emitter 0 on frames 9, 19 and so on up to 59, which adds stops to the mix of
        // changes made during steps.
        if (frame % 10 == 9)
            Script("sfx.stopParticleEmitterAt(fx, 0) sfx.startParticleEmitterAt(fx, 0)");
        Effects()->Update(0.05f);
        // Read once here and once by the script. The two agree only if the count does not move
        // between them while the updater is at work.
        const u32 alive = Emitter(1)->GetLiveParticleCount();
        EXPECT_EQ(Script("return sfx.getParticleEmitterAliveParticleCountAt(fx, 1)"), std::to_string(alive));
    }
    GFXParticleSystemUpdater* updater = Kernel::GetInstance()->GetParticleUpdater();
    ASSERT_NE(updater, nullptr);
    // Emitters let go of removed fields at their next unthrottled update (one frame in four).
    for (int frame = 0; frame < 4; ++frame) {
        // Waiting first means that the coming Update finds its step finished and can take it over.
        // Four consecutive frame numbers are sure to include the unthrottled one.
        updater->WaitForCompletion();
        ++GFXParticleSystem::FrameNumber;
        Effects()->Update(0.05f);
    }
    EXPECT_EQ(Effects()->GetParticleVortexFieldCount() + Effects()->GetParticleTurbulenceFieldCount(), 0u);
    EXPECT_EQ(Emitter(0)->GetFieldCount(), 0u);
    EXPECT_EQ(Emitter(1)->GetFieldCount(), 0u);
}

} // namespace

namespace {

// Holds its first pass until the test lets it go, so that a step stays in flight.
class SfxHeldUpdater : public GFXParticleSystemUpdater {
public:
    // The thread runs this class's Run and reads held, so it has to end before the members are
    // destroyed. Clearing held lets the waiting loop go, and polling IsRunning keeps the
    // destructor here until the thread is out.
    ~SfxHeldUpdater() override
    {
        held = false;
        RequestStop();
        while (IsRunning())
            usleep(1000);
    }
    // Atomic because the test thread writes it while the updater thread reads it. It starts as
    // true, so the first step is already held back.
    std::atomic<bool> held{true};

protected:
    u32 Run() override
    {
        // A stop request also ends the wait, so the thread can finish while held is still true.
        while (held.load() && !IsStopRequested())
            usleep(200);
        return GFXParticleSystemUpdater::Run();
    }
};

// A field added while a step is in flight waits to be attached; removed once that step has
// ended but before the emitter took it over, it must not be attached afterwards.
TEST_F(SfxPackage, AFieldRemovedAfterItsStepEndedIsNotAttachedLater)
{
    SfxHeldUpdater held;
    // Set on the class and not on one emitter, so it has to be cleared before the local updater
    // goes out of scope.
    GFXParticleSystemInstance::SetUpdater(&held);
    GFXParticleSystem* system = Emitter(0)->GetParticleSystem();
    system->settings.iFlags = GFXParticleSystem::AutoStart;
    Emitter(0)->Update(false, nullptr, 0.0f);
    Emitter(0)->Update(false, nullptr, 0.1f);
    // The rest of the test depends on a step being handed over and still unfinished at this point.
    ASSERT_TRUE(Emitter(0)->HasFlag(GFXParticleSystemInstance::InFlight));
    Script("sfx.addParticleVortexField(fx)");
    held.held = false;
    // The step is now done, but the emitter takes it over no earlier than its next Update. The
    // removal below falls into that gap.
    held.WaitForCompletion();
    Script("sfx.removeParticleVortexField(fx, 0)");
    // Takes over the finished step, which is the moment when waiting fields are attached. The
    // removed field must no longer be among them.
    Emitter(0)->Update(false, nullptr, 0.1f);
    EXPECT_EQ(Emitter(0)->GetFieldCount(), 0u);
    // The Update above may have handed over another step, so it is waited for before the updater
    // is detached and destroyed.
    held.WaitForCompletion();
    GFXParticleSystemInstance::SetUpdater(nullptr);
}

} // namespace
