// The animation package over frames: clips chosen again or anew, fades reached over stepped
// frames, a once layer stopping at its end, key-frame ranges that move the cursor, and layer
// numbers outside 0 to 7 that change nothing.
#include "CameraAPITestsSupport.h"

#include <cstring>

using namespace CameraAPITestsSupport;

namespace {

class AnimationPackage : public WorldAPITest {
protected:
    // Direct access to the layer, for the flags and the level rate that the tests compare without
    // a script call. The result is dereferenced unchecked, so `index` must name an existing layer.
    const AnimController::BlendLayer& Layer(u32 index) const { return *controller->GetLayer(index); }
    // Advances the controller by exactly `dt` seconds, so the expected cursors and levels can be
    // worked out by hand.
    void Step(f32 dt) { controller->Update(nullptr, true, dt); }
    std::string Read(const std::string& expression) { return RunWith("return native.describe(" + expression + ")"); }
};

TEST_F(AnimationPackage, ChoosingTheCurrentClipAgainKeepsItRunning)
{
    // Clip 0 is already current on layer 0, so choosing it again must leave the cursor at 6
    // instead of sending it back to 0.
    RunWith("animation.setPlaybackCursor(a, 0, 6) animation.setCurrentClip(a, 0, 0)");
    EXPECT_EQ(Read("animation.getPlaybackCursor(a, 0)"), "6");
    // A different clip brings its own range, 4 to 20, and puts the cursor on its first frame.
    RunWith("animation.setCurrentClip(a, 0, 3)");
    EXPECT_EQ(Read("animation.getCurrentClip(a, 0), animation.getPlaybackKeyFrameBegin(a, 0), "
                   "animation.getPlaybackKeyFrameEnd(a, 0), animation.getPlaybackCursor(a, 0)"),
              "3,4,20,4");
    // -3 is clip 0 for this function.
    RunWith("native.call('animation.setCurrentClip', a, 0, -3)");
    EXPECT_EQ(Read("animation.getCurrentClip(a, 0), animation.getPlaybackKeyFrameBegin(a, 0), "
                   "animation.getPlaybackKeyFrameEnd(a, 0), animation.getPlaybackCursor(a, 0)"),
              "0,0,10,0");
    // A clip the bank does not hold: only the index changes.
    RunWith("animation.setPlaybackCursor(a, 0, 2.5) animation.setCurrentClip(a, 0, 7)");
    EXPECT_EQ(Read("animation.getCurrentClip(a, 0), animation.getPlaybackKeyFrameBegin(a, 0), "
                   "animation.getPlaybackKeyFrameEnd(a, 0), animation.getPlaybackCursor(a, 0)"),
              "7,0,10,2.5");
    // The deprecated name runs the same function.
    RunWith("animation.changeClip(a, 1, 3)");
    EXPECT_EQ(Read("animation.getCurrentClip(a, 1), animation.getPlaybackCursor(a, 1)"), "3,4");
}

TEST_F(AnimationPackage, AFadeReachesItsLevelOverFramesWithoutOvershoot)
{
    for (const char* call : {"animation.setPlaybackLevel(a, 1, 1, 0.5)", "native.call('animation.setPlaybackLevel', a, 1, 1, 0.5)"}) {
        // Both spellings must start from level 0; without fresh objects the second round would
        // begin at the level the first one reached.
        RemakeObjects();
        RunWith(call);
        // The call only starts the fade; the level does not move until the next update.
        EXPECT_EQ(Read("animation.getPlaybackLevel(a, 1)"), "0") << call;
        f32 previous = 0.0f;
        // Four steps cover 0.4 of the 0.5 seconds, so the level climbs to about 0.8 and stays
        // below 1.
        for (int frame = 0; frame < 4; ++frame) {
            Step(0.1f);
            EXPECT_GT(Layer(1).level, previous) << call;
            EXPECT_LT(Layer(1).level, 1.0f) << call;
            previous = Layer(1).level;
        }
        // The total is now 0.55 seconds, which would give 1.1 without the limit.
        Step(0.15f); // past the end of the fade: the level stops at its target
        EXPECT_EQ(Read("animation.getPlaybackLevel(a, 1)"), "1") << call;
        EXPECT_EQ(Layer(1).levelRate, 0.0f);
        Step(0.1f);
        EXPECT_EQ(Layer(1).level, 1.0f);
    }
    // A fade down from 1, and a fade cut short by an immediate level.
    RunWith("animation.setPlaybackLevel(a, 0, 0, 0.5)");
    // Half of the fade time has passed, so the level is halfway from 1 to 0.
    Step(0.25f);
    EXPECT_NEAR(Layer(0).level, 0.5f, 1e-6f);
    // Without a duration the level applies at once and ends the running fade; otherwise the next
    // step would carry it on towards 0.
    RunWith("animation.setPlaybackLevel(a, 0, 0.75)");
    Step(0.25f);
    EXPECT_EQ(Read("animation.getPlaybackLevel(a, 0)"), "0.75");
}

TEST_F(AnimationPackage, AOnceLayerStopsAtItsEndMarkedOutOfRange)
{
    RunWith("animation.setPlaybackMode(a, 0, animation.kPlaybackModeOnce)");
    Step(0.1f);
    // A step of 0.1 seconds moves the cursor 6 frames, so the second step would reach 12 and is
    // held at 10.
    EXPECT_FLOAT_EQ(Layer(0).cursor, 6.0f);
    Step(0.1f);
    EXPECT_EQ(Layer(0).cursor, 10.0f) << "limited to the end";
    // The update that arrives at the end does not set the mark; only the next one, which starts
    // there, does.
    EXPECT_EQ(Layer(0).flags & AnimController::kLayerOutOfRange, 0);
    Step(0.1f);
    EXPECT_EQ(Layer(0).cursor, 10.0f);
    EXPECT_NE(Layer(0).flags & AnimController::kLayerOutOfRange, 0);
    // The cursor is already at 10, so it is the call itself that clears the mark, not a change of
    // value. The step after it sets the mark again.
    RunWith("animation.setPlaybackCursor(a, 0, 10)");
    EXPECT_EQ(Layer(0).flags & AnimController::kLayerOutOfRange, 0) << "a new cursor clears the mark";
    Step(0.1f);
    EXPECT_NE(Layer(0).flags & AnimController::kLayerOutOfRange, 0);
    RunWith("native.call('animation.setPlaybackMode', a, 0, animation.kPlaybackModeOnce)");
    EXPECT_EQ(Layer(0).flags & AnimController::kLayerOutOfRange, 0) << "so does a mode";
    // Without the ignore flag the layer stops unmarked.
    RunWith("animation.setPlaybackIgnoreIfCursorOutOfRange(a, 0, false)");
    // The mode call above has just cleared the mark, so finding it clear after this step shows
    // that the step did not set it.
    Step(0.1f);
    EXPECT_EQ(Layer(0).flags & AnimController::kLayerOutOfRange, 0);
    // An unknown mode holds the cursor.
    RunWith("animation.setPlaybackMode(a, 0, 9) animation.setPlaybackCursor(a, 0, 3)");
    Step(0.1f);
    EXPECT_EQ(Read("animation.getPlaybackCursor(a, 0), animation.getPlaybackMode(a, 0)"), "3,9");
}

TEST_F(AnimationPackage, KeyFrameRangesMoveTheCursor)
{
    // The rows build on each other and their order matters. A begin past the cursor pushes it up
    // (5 to 7), and an end before it pulls it down (7 to 6), even though the begin stays at 7 and
    // the range is then inverted. Below zero the begin becomes 0, and 1e30 is limited to the
    // largest u32, printed with six digits.
    const struct {
        const char* code;
        const char* expected; // begin, end, cursor
    } steps[] = {
        {"animation.setPlaybackCursor(a, 0, 5)", "0,10,5"},
        {"animation.setPlaybackKeyFrameBegin(a, 0, 3)", "3,10,5"},
        {"animation.setPlaybackKeyFrameBegin(a, 0, 7)", "7,10,7"},
        {"animation.setPlaybackKeyFrameEnd(a, 0, 9)", "7,9,7"},
        {"native.call('animation.setPlaybackKeyFrameEnd', a, 0, 6)", "7,6,6"},
        {"native.call('animation.setPlaybackKeyFrameBegin', a, 0, -4)", "0,6,6"},
        {"animation.setPlaybackKeyFrameEnd(a, 0, 1e30)", "0,4.29497e+09,6"},
    };
    for (const auto& step : steps) {
        RunWith(step.code);
        EXPECT_EQ(Read("animation.getPlaybackKeyFrameBegin(a, 0), animation.getPlaybackKeyFrameEnd(a, 0), "
                       "animation.getPlaybackCursor(a, 0)"),
                  step.expected)
            << step.code;
    }
}

// Every layer setter with layer 8 or -1, as script and as native, leaves all eight layers as
// they were.
TEST_F(AnimationPackage, LayersOutsideTheEightChangeNothing)
{
    AnimController::BlendLayer before[AnimController::kLayerCount];
    // Copies all eight layers in one block starting at layer 0, which relies on the controller
    // storing them side by side.
    std::memcpy(static_cast<void*>(before), controller->GetLayer(0), sizeof(before));
    // Each entry is the tail of a native.call after "animation.", with L where the tested layer
    // number goes. matchPlaybackCursor appears twice because it takes two layers.
    const char* const setters[] = {
        "setCurrentClip', a, L, 3",
        "setPlaybackSpeed', a, L, 5",
        "setPlaybackLevel', a, L, 0.5, 1",
        "setPlaybackKeyFrameBegin', a, L, 5",
        "setPlaybackKeyFrameEnd', a, L, 0",
        "setPlaybackMode', a, L, 0",
        "setPlaybackBlendMode', a, L, 1",
        "setPlaybackCursor', a, L, 3",
        "matchPlaybackCursor', a, L, 1",
        "matchPlaybackCursor', a, 0, L",
        "setSkeletonScale', a, L, 2",
        "setPlaybackIgnoreNotAnimatedChannels', a, L, false",
        "setPlaybackIgnoreIfCursorOutOfRange', a, L, false",
    };
    // 1e30 fits no integer type, so it also covers the conversion of the number to a layer index.
    for (const char* layer : {"8", "-1", "1e30"}) {
        for (const char* setter : setters) {
            // Keeps the text from the first comma on: "setCurrentClip', a, L, 3" gives ", a, L,
            // 3". Cutting the name off first matters, as the L in setPlaybackLevel would otherwise
            // be the one replaced.
            std::string arguments = std::string(setter).substr(std::strlen(setter) - std::strlen(std::strchr(setter, ',')));
            arguments.replace(arguments.find('L'), 1, layer);
            const std::string name(setter, std::strchr(setter, '\'') - setter);
            // Dropping the leading comma and space gives the script form, such as
            // animation.setCurrentClip(a, 8, 3); the native form below needs them after the quoted
            // name.
            RunWith("animation." + name + "(" + arguments.substr(2) + ")");
            RunWith("native.call('animation." + name + "'" + arguments + ")");
            // The snapshot is never renewed, so after one setter changes a layer, the checks that
            // follow can fail too; look at the first failure.
            EXPECT_EQ(std::memcmp(static_cast<const void*>(before), controller->GetLayer(0), sizeof(before)), 0)
                << name << " with layer " << layer;
        }
    }
}

} // namespace
