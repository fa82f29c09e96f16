#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

class ScriptFrame;

// The animation package: the eight blend layers of an object's animation controller (clip,
// speed, level and fade, key-frame range, playback and blend modes, cursor, skeleton scale,
// ignore flags), the controller's object channel and playback switch, and questions about the
// clips of its bank. Every function takes an object handle first and acts only on an object
// with an animation controller; a layer outside 0 to 7 or a channel past the clip's table is
// a failure (getters give their empty result, setters change nothing).
class AIScriptAPI_Animation final : public ScriptTablePackage {
public:
    AIScriptAPI_Animation();

    static AIScriptAPI_Animation& GetInstance();

    static int SetCurrentClip(ScriptFrame& frame);
    static int GetCurrentClip(ScriptFrame& frame);
    static int SetPlaybackSpeed(ScriptFrame& frame);
    static int GetPlaybackSpeed(ScriptFrame& frame);
    static int SetPlaybackLevel(ScriptFrame& frame);
    static int GetPlaybackLevel(ScriptFrame& frame);
    static int SetPlaybackKeyFrameBegin(ScriptFrame& frame);
    static int GetPlaybackKeyFrameBegin(ScriptFrame& frame);
    static int SetPlaybackKeyFrameEnd(ScriptFrame& frame);
    static int GetPlaybackKeyFrameEnd(ScriptFrame& frame);
    static int SetPlaybackMode(ScriptFrame& frame);
    static int GetPlaybackMode(ScriptFrame& frame);
    static int SetPlaybackBlendMode(ScriptFrame& frame);
    static int GetPlaybackBlendMode(ScriptFrame& frame);
    static int SetPlaybackCursor(ScriptFrame& frame);
    static int GetPlaybackCursor(ScriptFrame& frame);
    static int MatchPlaybackCursor(ScriptFrame& frame);
    static int SetSkeletonScale(ScriptFrame& frame);
    static int GetSkeletonScale(ScriptFrame& frame);
    static int SetPlaybackIgnoreNotAnimatedChannels(ScriptFrame& frame);
    static int GetPlaybackIgnoreNotAnimatedChannels(ScriptFrame& frame);
    static int SetPlaybackIgnoreIfCursorOutOfRange(ScriptFrame& frame);
    static int GetPlaybackIgnoreIfCursorOutOfRange(ScriptFrame& frame);

    static int SetObjectChannel(ScriptFrame& frame);
    static int SetObjectChannelUseTrack(ScriptFrame& frame);
    static int GetObjectChannelUseTrack(ScriptFrame& frame);
    static int SetObjectChannelUseTrackIncrementalUpdates(ScriptFrame& frame);
    static int GetObjectChannelUseTrackIncrementalUpdates(ScriptFrame& frame);
    static int SetObjectChannelUseTrackFullPlaybackLevels(ScriptFrame& frame);
    static int GetObjectChannelUseTrackFullPlaybackLevels(ScriptFrame& frame);
    static int SetPlaybackIgnoreJointsScaleTracks(ScriptFrame& frame);
    static int GetPlaybackIgnoreJointsScaleTracks(ScriptFrame& frame);
    static int EnablePlayback(ScriptFrame& frame);

    static int GetClipKeyFrameRangeMin(ScriptFrame& frame);
    static int GetClipKeyFrameRangeMax(ScriptFrame& frame);
    static int GetClipChannelCount(ScriptFrame& frame);
    static int GetClipChannelName(ScriptFrame& frame);
    static int GetClipChannelHasTrack(ScriptFrame& frame);
    static int GetClipName(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
