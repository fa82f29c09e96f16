/*
 * Declares the script-callable bodies for HUD media and value controls as static functions of a
 * struct without data, so nothing has to be created before a call. Arguments and results both pass
 * through the ScriptFrame, and the returned int is how many results were pushed.
 */
#pragma once

namespace Corvane::EngineCore {

// A forward declaration is enough, since the frame is only taken by reference here.
class ScriptFrame;

// The hud package's bodies for movie, render-map and pixel-map components, progress bars and
// sliders.
struct AIScriptAPI_HUDMedia {
    static int SetMovieClip(ScriptFrame& frame);
    static int SetMovieExternalClip(ScriptFrame& frame);
    static int GetMovieBufferingProgress(ScriptFrame& frame);
    static int SetMoviePlaybackProgress(ScriptFrame& frame);
    static int GetMoviePlaybackProgress(ScriptFrame& frame);
    static int GetMoviePlaybackCursor(ScriptFrame& frame);
    static int SetMovieTransparentColor(ScriptFrame& frame);
    static int PlayMovie(ScriptFrame& frame);
    static int PauseMovie(ScriptFrame& frame);
    static int StopMovie(ScriptFrame& frame);

    // The two setters differ: the render-map one returns no result, the pixel-map one a boolean.
    static int SetRenderMap(ScriptFrame& frame);
    static int GetRenderMapName(ScriptFrame& frame);
    static int SetPixelMap(ScriptFrame& frame);
    static int GetPixelMapName(ScriptFrame& frame);
    static int GetPixelMap(ScriptFrame& frame);
    static int SetPixelMapUVOffset(ScriptFrame& frame);
    static int GetPixelMapUVOffset(ScriptFrame& frame);
    static int SetPixelMapUVScale(ScriptFrame& frame);
    static int GetPixelMapUVScale(ScriptFrame& frame);

    static int SetProgressValue(ScriptFrame& frame);
    static int GetProgressValue(ScriptFrame& frame);
    static int SetProgressType(ScriptFrame& frame);
    static int GetProgressType(ScriptFrame& frame);

    // Range and value setters return nothing; the thumb image setter reports success.
    static int SetSliderType(ScriptFrame& frame);
    static int GetSliderType(ScriptFrame& frame);
    static int SetSliderRange(ScriptFrame& frame);
    static int GetSliderRange(ScriptFrame& frame);
    static int SetSliderValue(ScriptFrame& frame);
    static int GetSliderValue(ScriptFrame& frame);
    static int SetSliderThumbImage(ScriptFrame& frame);
    static int SetSliderOnChangedAction(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
