// Every camera, projector and animation function with a native twin, run from one handler as
// the script call and, on fresh objects, as the native call with the same arguments: both
// leave the same results and the same state behind. The chromatic aberration rows, which have
// no native, run as scripts alone.
#include "CameraAPITestsSupport.h"
#include "../NativeAPI/ObjectTwinsSupport.h"

#include <functional>

using namespace CameraAPITestsSupport;

namespace {

// Arguments are Lua expressions over c, p, a, n and u.
using Case = TwinCallSupport::ObjectTwinCase;

// Each row gives a function, its arguments and the expected text, then optionally a Lua expression
// evaluated after the call and a C++ callback. Bars split the expected text in that order:
// results, Lua state, callback text. So "|45" is a setter that returns nothing and leaves 45
// behind, and "||1" returns nothing, has no Lua expression and leaves 1 in the callback. Rows
// start from default objects, so a row cannot build on what an earlier one set.
class WorldTwins : public TwinCallSupport::ObjectTwins<WorldAPITest> {};

// What a bad object yields depends on the function: the aspect ratio scale falls back to 1, the
// field of view to 0, points to 0,0,0 and frustum tests to false. A setter given a bad object must
// leave the real camera alone, which is why setMaxViewDistance on u is followed by a read of c
// that still finds 1000.
TEST_F(WorldTwins, CameraProjectionAndRenderMap)
{
    // Registered before Check because setRenderMap finds its map by name. Nowhere is not
    // registered, so that row reads back an empty name.
    AddResource(ResourceType::RenderMap, "Mirror");
    // The two sphere rows pin the edge of the frustum test. A sphere centred at y = -1 with radius
    // 1 only reaches y = 0 and counts as outside, while radius 1.5 reaches y = 0.5 and counts as
    // inside. The setFrustumMargins row expects empty text and reads no state, so it covers only
    // that the call returns nothing.
    Check({
        {"camera.getFieldOfView", "c", "22"},
        {"camera.getMinViewDistance", "c", "0.1"},
        {"camera.getMaxViewDistance", "c", "1000"},
        {"camera.getAspectRatioScale", "c", "1"},
        {"camera.getAspectRatioScale", "n", "1"},
        {"camera.getAspectRatioScale", "u", "1"}, // a user handle is no object
        {"camera.getFieldOfView", "u", "0"},
        {"camera.setFieldOfView", "c, 45", "|45", "camera.getFieldOfView(c)"},
        {"camera.setMinViewDistance", "c, 2", "|2", "camera.getMinViewDistance(c)"},
        {"camera.setMaxViewDistance", "c, 50", "|50", "camera.getMaxViewDistance(c)"},
        {"camera.setMaxViewDistance", "u, 50", "|1000", "camera.getMaxViewDistance(c)"},
        {"camera.setAspectRatioScale", "c, 1.5", "|1.5", "camera.getAspectRatioScale(c)"},
        // Without a target to draw on, the matrices stay as built: the identity.
        {"camera.projectPoint", "c, 1, 2, 3", "1,2,3"},
        {"camera.unprojectPoint", "c, 1, 2, 3", "1,2,3"},
        {"camera.projectPoint", "n, 1, 2, 3", "0,0,0"},
        {"camera.unprojectPoint", "u, 1, 2, 3", "0,0,0"},
        {"camera.isPointInFrustum", "c, 0, 0, 0", "true"},
        {"camera.isPointInFrustum", "n, 0, 0, 0", "false"},
        {"camera.isSphereInFrustum", "c, 0, -1, 0, 1", "false"},
        {"camera.isSphereInFrustum", "c, 0, -1, 0, 1.5", "true"},
        {"camera.isSphereInFrustum", "u, 0, 0, 0, 1", "false"},
        {"camera.setFrustumMargins", "c, 1, 2, 3, 4", ""},
        {"camera.setRenderMap", "c, 'Mirror'", "|'Mirror'", "camera.getRenderMapName(c)"},
        {"camera.setRenderMap", "c, 'Nowhere'", "|''", "camera.getRenderMapName(c)"},
        {"camera.getRenderMapName", "c", "''"},
        {"camera.getRenderMapName", "n", "''"},
    });
}

// Blur and distortion factors are held between 0 and 1, so 1.5 reads back as 1 and -2 as 0.
// Frequency has no such range and keeps -3. The focus range limits are held at 0 from below but
// not against each other: a minimum of 20000 is kept although the maximum stays at 9999.
TEST_F(WorldTwins, CameraEffects)
{
    // Reads the stored bytes straight from the camera, since the row has no script getter to use.
    // Channels are clamped and then scaled to a byte with the fraction dropped: 0.5 gives 127.5
    // and is stored as 127, 2 becomes 255 and -1 becomes 0. std::to_string promotes each byte to
    // int, so it prints as a number and not as a character.
    const auto clearColour = [this] {
        const u8* rgb = CameraOf().distortionMeshClearColor;
        return std::to_string(rgb[0]) + "," + std::to_string(rgb[1]) + "," + std::to_string(rgb[2]);
    };
    // Prints enabled first, then clear. The two are independent: a new camera has the mesh enabled
    // and clearing off, so disabling the mesh gives 0,0 and setting the clear flag gives 1,1.
    const auto meshFlags = [this] {
        return std::to_string(CameraOf().distortionMeshEnabled) + "," + std::to_string(CameraOf().distortionMeshClear);
    };
    // The kind shows whether the map was accepted: 1 for a texture, 5 for a pixel map and 0 when
    // the camera ends up with none.
    const auto mapKind = [this] { return std::to_string(CameraOf().GetDistortionMapKind()); };
    // Ripples exists for all the rows that name it, so the 0 expected for kind 3 and for
    // kMapTypeUnknown comes from the kind and not from a failed name lookup.
    AddResource(ResourceType::Texture, "Ripples");
    AddResource(ResourceType::PixelMap, "Noise");
    // Several rows fix how arguments are converted. The string '0.25' is accepted as a number. UV
    // offsets are clamped to -64 and 64, and UV scales to 0 and 64, so -1, 100 becomes 0,64.
    // Addressing modes are not clamped but cut to a byte after the fraction is dropped: 257
    // becomes 1, 1.9 becomes 1 and -1 becomes 255. The distortion map amplitude row also reads the
    // factor, to show that setting one leaves the other at 0.
    Check({
        {"camera.getMotionBlurFactor", "c", "0"},
        {"camera.getDepthBlurFocusRangeMax", "c", "9999"},
        {"camera.getDistortionAmplitude", "c", "0.01"},
        {"camera.getDistortionFrequency", "c", "0.15"},
        {"camera.getDistortionTiling", "c", "1"},
        {"camera.getDistortionMapAmplitude", "c", "0.01"},
        {"camera.getDistortionMapUVScale", "c", "1,1"},
        {"camera.getDistortionMapUVScale", "n", "0,0"},
        {"camera.getDistortionMapUVOffset", "c", "0,0"},
        {"camera.getDistortionMapAddressingMode", "c", "0,0"},
        {"camera.getDistortionTiling", "u", "0"},
        {"camera.setMotionBlurFactor", "c, 1.5", "|1", "camera.getMotionBlurFactor(c)"},
        {"camera.setMotionBlurFactor", "c, -2", "|0", "camera.getMotionBlurFactor(c)"},
        {"camera.setMotionBlurFactor", "c, '0.25'", "|0.25", "camera.getMotionBlurFactor(c)"},
        {"camera.setVelocityBlurFactor", "c, 0.5", "|0.5", "camera.getVelocityBlurFactor(c)"},
        {"camera.getVelocityBlurFactor", "c", "0"},
        {"camera.setDepthBlurFactor", "c, 3", "|1", "camera.getDepthBlurFactor(c)"},
        {"camera.getDepthBlurFactor", "c", "0"},
        {"camera.setDepthBlurFocusRangeMin", "c, -5", "|0", "camera.getDepthBlurFocusRangeMin(c)"},
        {"camera.setDepthBlurFocusRangeMin", "c, 20000", "|20000,9999",
         "camera.getDepthBlurFocusRangeMin(c), camera.getDepthBlurFocusRangeMax(c)"},
        {"camera.getDepthBlurFocusRangeMin", "c", "0"},
        {"camera.setDepthBlurFocusRangeMax", "c, -1", "|0", "camera.getDepthBlurFocusRangeMax(c)"},
        {"camera.setDistortionFactor", "c, 2", "|1", "camera.getDistortionFactor(c)"},
        {"camera.getDistortionFactor", "c", "0"},
        {"camera.setDistortionAmplitude", "c, 0.4", "|0.4", "camera.getDistortionAmplitude(c)"},
        {"camera.setDistortionFrequency", "c, -3", "|-3", "camera.getDistortionFrequency(c)"},
        {"camera.setDistortionTiling", "c, 4", "|4", "camera.getDistortionTiling(c)"},
        {"camera.setDistortionMapFactor", "c, -1", "|0", "camera.getDistortionMapFactor(c)"},
        {"camera.getDistortionMapFactor", "c", "0"},
        {"camera.setDistortionMapAmplitude", "c, 0.4", "|0.4,0",
         "camera.getDistortionMapAmplitude(c), camera.getDistortionMapFactor(c)"},
        {"camera.setDistortionMapUVOffset", "c, 100, -100", "|64,-64", "camera.getDistortionMapUVOffset(c)"},
        {"camera.setDistortionMapUVScale", "c, -1, 100", "|0,64", "camera.getDistortionMapUVScale(c)"},
        {"camera.setDistortionMapAddressingMode", "c, 257, 1.9", "|1,1", "camera.getDistortionMapAddressingMode(c)"},
        {"camera.setDistortionMapAddressingMode", "c, -1, 0", "|255,0", "camera.getDistortionMapAddressingMode(c)"},
        {"camera.setDistortionMeshClearColor", "c, 0.5, 2, -1", "||127,255,0", "", clearColour},
        {"camera.enableDistortionMesh", "c, false", "||0,0", "", meshFlags},
        {"camera.setDistortionMeshClearFlag", "c, true", "||1,1", "", meshFlags},
        {"camera.setDistortionMap", "c, 'Ripples', camera.kMapTypeTexture", "||1", "", mapKind},
        {"camera.setDistortionMap", "c, 'Noise', camera.kMapTypePixelMap", "||5", "", mapKind},
        {"camera.setDistortionMap", "c, 'Ripples', 3", "||0", "", mapKind},
        {"camera.setDistortionMap", "c, 'Ripples', camera.kMapTypeUnknown", "||0", "", mapKind},
        {"camera.createDistortionMesh", "c", "h15:?|h15:?", "camera.getDistortionMesh(c)"},
        {"camera.createDistortionMesh", "n", "nil"},
        {"camera.getDistortionMesh", "c", "nil"},
    });
}

// The factor is clamped to 1 like the other effect factors, while the amplitude keeps a negative
// value such as -4.
TEST_F(WorldTwins, ChromaticAberrationIsScriptOnly)
{
    // Fails as soon as a native of this name is registered, which is the sign that these rows
    // should go through the twin comparison as well.
    EXPECT_EQ(NativeCaller::Lookup("camera.setChromaticAberrationFactor"), nullptr);
    // The closing false switches off the native half of Check. With it on, each row would look for
    // a native function that is not registered.
    Check({
              {"camera.getChromaticAberrationAmplitude", "c", "1"},
              {"camera.getChromaticAberrationFactor", "n", "0"},
              {"camera.setChromaticAberrationFactor", "c, 2", "|1", "camera.getChromaticAberrationFactor(c)"},
              {"camera.setChromaticAberrationAmplitude", "c, -4", "|-4", "camera.getChromaticAberrationAmplitude(c)"},
          },
          false);
}

// Colour and opacity are stored as bytes, so values read back in steps of 1/255. An opacity of
// 0.25 is 63.75, cut to 63, and returns as 0.247059; the default colour 0.498039 is 127/255. The
// setColor and setOpacity rows read both values to prove that neither call disturbs the other.
TEST_F(WorldTwins, Projector)
{
    // The map kind stands in for the map itself: 1 once a texture is set, 0 while the projector
    // has none.
    const auto mapKind = [this] { return std::to_string(ProjectorOf().GetMapKind()); };
    // With Slide registered, the row with kind 6 can fail only because of its kind, and the row
    // for Missing only because of its name.
    AddResource(ResourceType::Texture, "Slide");
    // Clip mask bits have their own index rules. Index 32 reads the same as bit 0, and setting 33
    // turns on bit 1. Setting 17 changes neither bit 17 nor bit 1 and leaves bit 0 on, while -1
    // acts on bit 0. The minimum clip distance never reaches zero: 0 is raised to 0.001.
    Check({
        {"projector.getColor", "p", "0.498039,0.498039,0.498039"},
        {"projector.getOpacity", "p", "1"},
        {"projector.getFieldOfView", "p", "30"},
        {"projector.getMinClipDistance", "p", "0.1"},
        {"projector.getMaxClipDistance", "p", "50"},
        {"projector.getClipMaskBit", "p, 0", "true"},
        {"projector.getClipMaskBit", "p, 32", "true"},
        {"projector.getColor", "n", "0,0,0"},
        {"projector.getOpacity", "u", "0"},
        {"projector.getClipMaskBit", "n, 0", "false"},
        {"projector.setColor", "p, 2, -1, 0.5", "|1,1,0,0.498039", "projector.getOpacity(p), projector.getColor(p)"},
        // Every number past 1 is full brightness, however large.
        {"projector.setColor", "p, 200, 129, 1", "|1,1,1", "projector.getColor(p)"},
        {"projector.setOpacity", "p, 0.25", "|0.247059,0.498039,0.498039,0.498039",
         "projector.getOpacity(p), projector.getColor(p)"},
        {"projector.setOpacity", "p, 300", "|1", "projector.getOpacity(p)"},
        {"projector.setColor", "n, 0, 0, 0", "|0.498039,0.498039,0.498039", "projector.getColor(p)"},
        {"projector.setFieldOfView", "p, 90", "|90", "projector.getFieldOfView(p)"},
        {"projector.setMinClipDistance", "p, 0", "|0.001", "projector.getMinClipDistance(p)"},
        {"projector.setMaxClipDistance", "p, 80", "|80", "projector.getMaxClipDistance(p)"},
        {"projector.setClipMaskBit", "p, 17, true", "|false,false,true",
         "projector.getClipMaskBit(p, 17), projector.getClipMaskBit(p, 1), projector.getClipMaskBit(p, 0)"},
        {"projector.setClipMaskBit", "p, 33, true", "|true", "projector.getClipMaskBit(p, 1)"},
        {"projector.setClipMaskBit", "p, -1, false", "|false", "projector.getClipMaskBit(p, 0)"},
        {"projector.setMap", "p, 'Slide', projector.kMapTypeTexture", "||1", "", mapKind},
        {"projector.setMap", "p, 'Slide', 6", "||0", "", mapKind},
        {"projector.setMap", "p, 'Missing', projector.kMapTypeTexture", "||0", "", mapKind},
        {"projector.playMapMovie", "p", "||0", "", mapKind},
        {"projector.pauseMapMovie", "p", "||0", "", mapKind},
        {"projector.stopMapMovie", "p", "||0", "", mapKind},
    });
}

// A setter aimed at a bad layer must not spill into a valid one. That is why the rows that write
// to layer 8 read a neighbour or layer 0 afterwards and expect its default, such as a speed of 60
// on layer 7. The skeleton scale is the getter whose empty result is 1, so a missing controller
// does not shrink a skeleton to nothing.
TEST_F(WorldTwins, AnimationLayers)
{
    // The cursor follows the key frame range. Choosing clip 3 loads its range 4 to 20 and puts the
    // cursor at 4. On layer 1, with range 0 to 1 and cursor 1, a begin of 5 pulls the cursor up to
    // 5, and an end of -2 is raised to 0 and pulls it down to 0. A playback mode of -1 is kept as
    // an unsigned 32-bit number, 4294967295, which Lua prints as 4.29497e+09.
    Check({
        {"animation.getCurrentClip", "a, 0", "0"},
        {"animation.getPlaybackSpeed", "a, 3", "60"},
        {"animation.getPlaybackLevel", "a, 0", "1"},
        {"animation.getPlaybackLevel", "a, 1", "0"},
        {"animation.getPlaybackKeyFrameBegin", "a, 1", "0"},
        {"animation.getPlaybackKeyFrameEnd", "a, 1", "1"},
        {"animation.getPlaybackKeyFrameEnd", "a, 0", "10"}, // the bank's first clip
        {"animation.getPlaybackCursor", "a, 1", "1"},
        {"animation.getPlaybackMode", "a, 0", "2"},
        {"animation.getPlaybackBlendMode", "a, 0", "0"},
        {"animation.getSkeletonScale", "a, 0", "1"},
        {"animation.getPlaybackIgnoreNotAnimatedChannels", "a, 0", "true"},
        {"animation.getPlaybackIgnoreIfCursorOutOfRange", "a, 7", "true"},
        // Layers outside 0 to 7 and objects without a controller give the empty results.
        {"animation.getCurrentClip", "a, 8", "0"},
        {"animation.getPlaybackSpeed", "a, -1", "0"},
        {"animation.getPlaybackLevel", "a, 8", "0"},
        {"animation.getPlaybackKeyFrameEnd", "a, 8", "0"},
        {"animation.getPlaybackCursor", "a, 1e30", "0"},
        {"animation.getPlaybackMode", "a, 8", "0"},
        {"animation.getSkeletonScale", "a, 8", "1"},
        {"animation.getSkeletonScale", "n, 0", "1"},
        {"animation.getPlaybackIgnoreNotAnimatedChannels", "a, 8", "false"},
        {"animation.getPlaybackSpeed", "u, 0", "0"},
        {"animation.setCurrentClip", "a, 0, 3", "|3,4,20,4",
         "animation.getCurrentClip(a, 0), animation.getPlaybackKeyFrameBegin(a, 0), "
         "animation.getPlaybackKeyFrameEnd(a, 0), animation.getPlaybackCursor(a, 0)"},
        {"animation.setCurrentClip", "a, 2, -3", "|0", "animation.getCurrentClip(a, 2)"},
        {"animation.setPlaybackSpeed", "a, 0, 24", "|24", "animation.getPlaybackSpeed(a, 0)"},
        {"animation.setPlaybackSpeed", "a, 8, 24", "|60", "animation.getPlaybackSpeed(a, 7)"},
        {"animation.setPlaybackLevel", "a, 1, 2", "|1", "animation.getPlaybackLevel(a, 1)"},
        {"animation.setPlaybackLevel", "a, 0, -1", "|0", "animation.getPlaybackLevel(a, 0)"},
        {"animation.setPlaybackLevel", "a, 1, 1, 0.5", "|0", "animation.getPlaybackLevel(a, 1)"},
        {"animation.setPlaybackKeyFrameBegin", "a, 1, 5", "|5,5",
         "animation.getPlaybackKeyFrameBegin(a, 1), animation.getPlaybackCursor(a, 1)"},
        {"animation.setPlaybackKeyFrameEnd", "a, 1, -2", "|0,0",
         "animation.getPlaybackKeyFrameEnd(a, 1), animation.getPlaybackCursor(a, 1)"},
        {"animation.setPlaybackMode", "a, 0, -1", "|4.29497e+09", "animation.getPlaybackMode(a, 0)"},
        {"animation.setPlaybackBlendMode", "a, 0, animation.kPlaybackBlendModeAdditive", "|1",
         "animation.getPlaybackBlendMode(a, 0)"},
        {"animation.setPlaybackCursor", "a, 0, 7.5", "|7.5", "animation.getPlaybackCursor(a, 0)"},
        {"animation.setPlaybackCursor", "a, 8, 7.5", "|0", "animation.getPlaybackCursor(a, 0)"},
        {"animation.matchPlaybackCursor", "a, 0, 1", "|1", "animation.getPlaybackCursor(a, 0)"},
        {"animation.matchPlaybackCursor", "a, 0, 8", "|0", "animation.getPlaybackCursor(a, 0)"},
        {"animation.matchPlaybackCursor", "a, -1, 1", "|0", "animation.getPlaybackCursor(a, 0)"},
        {"animation.setSkeletonScale", "a, 2, 1.5", "|1.5", "animation.getSkeletonScale(a, 2)"},
        {"animation.setPlaybackIgnoreNotAnimatedChannels", "a, 0, false", "|false",
         "animation.getPlaybackIgnoreNotAnimatedChannels(a, 0)"},
        {"animation.setPlaybackIgnoreIfCursorOutOfRange", "a, 0, nil", "|false",
         "animation.getPlaybackIgnoreIfCursorOutOfRange(a, 0)"},
    });
}

// Per-track settings do not all accept every track. Turning rotation off clears track 2 and leaves
// track 1 on, but incremental updates asked for on track 2 stay false, while the same request on
// track 1 is kept.
TEST_F(WorldTwins, AnimationControllerAndClips)
{
    // The controller holds the channel's name and its hashed key separately, and both must change
    // together. A setter that updated only the name would show here as "Hips:other key".
    const auto channel = [this] {
        return std::string(controller->GetObjectChannelName().GetBuffer()) + ":" +
               (controller->GetObjectChannelKey() == Crc32::ComputeString("Hips", 0) ? "key" : "other key");
    };
    // The masked bit is printed as it is and not reduced to 1, so only 0, meaning disabled, can be
    // compared without knowing the bit's position.
    const auto enabled = [this] { return std::to_string(controller->GetBits() & AnimController::kBitPlaybackEnabled); };
    // Channels stand in the order of their name keys.
    const bool hipsFirst = Crc32::ComputeString("Hips", 0) < Crc32::ComputeString("Filler", 0);
    // Indices are text because they are spliced into the Lua arguments below. Working them out
    // from the two hashes keeps the rows right whichever name sorts first.
    const std::string hips = hipsFirst ? "0" : "1", filler = hipsFirst ? "1" : "0";
    // Clip and channel indices past the end give 0, false or an empty name instead of an error:
    // clip 0 has two channels, so index 2 is the first one outside. The track number is reduced to
    // its low five bits before the test, so 33 asks for track 1, which Filler has and Hips lacks.
    Check({
        {"animation.getObjectChannelUseTrack", "a, animation.kTrackTypeScale", "true"},
        {"animation.getObjectChannelUseTrack", "a, 4", "false"},
        {"animation.getObjectChannelUseTrackIncrementalUpdates", "a, 1", "false"},
        {"animation.getObjectChannelUseTrackFullPlaybackLevels", "a, 1", "false"},
        {"animation.getPlaybackIgnoreJointsScaleTracks", "a", "false"},
        {"animation.getPlaybackIgnoreJointsScaleTracks", "n", "false"},
        {"animation.setObjectChannel", "a, 'Hips'", "||Hips:key", "", channel},
        {"animation.setObjectChannelUseTrack", "a, animation.kTrackTypeRotation, false", "|false,true",
         "animation.getObjectChannelUseTrack(a, 2), animation.getObjectChannelUseTrack(a, 1)"},
        {"animation.setObjectChannelUseTrackIncrementalUpdates", "a, 2, true", "|false,false",
         "animation.getObjectChannelUseTrackIncrementalUpdates(a, 2), "
         "animation.getObjectChannelUseTrackIncrementalUpdates(a, 1)"},
        {"animation.setObjectChannelUseTrackIncrementalUpdates", "a, 1, true", "|true",
         "animation.getObjectChannelUseTrackIncrementalUpdates(a, 1)"},
        {"animation.setObjectChannelUseTrackFullPlaybackLevels", "a, 1, true", "|true",
         "animation.getObjectChannelUseTrackFullPlaybackLevels(a, 1)"},
        {"animation.setPlaybackIgnoreJointsScaleTracks", "a, true", "|true",
         "animation.getPlaybackIgnoreJointsScaleTracks(a)"},
        {"animation.enablePlayback", "a, false", "||0", "", enabled},
        {"animation.getClipKeyFrameRangeMin", "a, 3", "4"},
        {"animation.getClipKeyFrameRangeMax", "a, 3", "20"},
        {"animation.getClipKeyFrameRangeMax", "a, 7", "0"},
        {"animation.getClipChannelCount", "a, 0", "2"},
        {"animation.getClipChannelCount", "a, -1", "0"},
        {"animation.getClipChannelName", "a, 0, " + hips, "'Hips'"},
        {"animation.getClipChannelName", "a, 0, " + filler, "'Filler'"},
        {"animation.getClipChannelName", "a, 0, 2", "''"}, // past the channel table
        {"animation.getClipChannelHasTrack", "a, 0, " + hips + ", animation.kTrackTypeRotation", "true"},
        {"animation.getClipChannelHasTrack", "a, 0, " + hips + ", animation.kTrackTypeTranslation", "false"},
        {"animation.getClipChannelHasTrack", "a, 0, " + filler + ", 33", "true"}, // bit 1: translation
        {"animation.getClipChannelHasTrack", "a, 0, 2, 1", "false"},
        {"animation.getClipName", "a, 3", "'Run'"},
        {"animation.getClipName", "a, 1", "''"},
        {"animation.getClipName", "n, 0", "''"},
    });
}

} // namespace
