/*
 * Declares the entry points through which a script builds, queries and drives a user's 2D
 * interface, bundled as one script table package. Apart from the constructor and GetInstance, each
 * member is a static function taking one ScriptFrame by reference and returning int. The user,
 * handle, value or index a call works on is therefore not visible in its signature and has to be
 * reached through the frame. The class declares no data members of its own, so whatever must last
 * from one call to the next is held elsewhere.
 */
#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"

namespace Corvane::EngineCore {

// A forward declaration is enough because the frame appears here only as a reference parameter. It
// must stay inside this namespace, or the signatures would name a different type. A source that
// reads arguments from the frame needs the full definition.
class ScriptFrame;

// The hud package: each user's 2D interface (HUDTree) through its components (handles of kind
// 5), actions (6) and timers (7). The argument rules every hud function shares are
// ScriptHUDArguments. Bodies of the tree, the common component properties and the hidden and
// deprecated rows are in AIScriptAPI_HUD.cpp; actions, timers and HUD sounds in
// AIScriptAPI_HUDActions.cpp.
class AIScriptAPI_HUD final : public ScriptTablePackage {
public:
    AIScriptAPI_HUD();

    // Returns a reference, so the caller owns nothing and must not delete the package. The script
    // functions below are static and need no instance to be called.
    static AIScriptAPI_HUD& GetInstance();

    // Tree, tags, defaults, focus, cursor, lookup, hidden and deprecated rows.
    static int NewTemplateInstance(ScriptFrame& frame);
    static int DestroyTemplateInstance(ScriptFrame& frame);
    // Components, actions and timers have parallel sets of functions. All three sets share one C++
    // signature, so the compiler cannot tell a component function from a timer function. Handing a
    // timer handle (kind 7) to a function that wants a component (kind 5) can only be noticed at
    // run time.
    static int NewComponent(ScriptFrame& frame);
    static int NewAction(ScriptFrame& frame);
    static int NewTimer(ScriptFrame& frame);
    static int DestroyComponent(ScriptFrame& frame);
    static int DestroyAction(ScriptFrame& frame);
    static int DestroyTimer(ScriptFrame& frame);
    // Each count bounds the matching At function below: GetComponentCount goes with
    // GetComponentAt, GetActionCount with GetActionAt and GetTimerCount with GetTimerAt.
    static int GetComponentCount(ScriptFrame& frame);
    static int GetActionCount(ScriptFrame& frame);
    static int GetTimerCount(ScriptFrame& frame);
    static int GetComponentAt(ScriptFrame& frame);
    static int GetActionAt(ScriptFrame& frame);
    static int GetTimerAt(ScriptFrame& frame);
    static int SetDefaultFont(ScriptFrame& frame);
    static int GetDefaultFontName(ScriptFrame& frame);
    static int SetDefaultTextShadowColor(ScriptFrame& frame);
    static int GetDefaultTextShadowColor(ScriptFrame& frame);
    static int GetComponent(ScriptFrame& frame);
    static int GetAction(ScriptFrame& frame);
    static int GetTimer(ScriptFrame& frame);
    static int SetFocus(ScriptFrame& frame);
    static int KillFocus(ScriptFrame& frame);
    static int SetCursorVisible(ScriptFrame& frame);
    static int SetCursorPosition(ScriptFrame& frame);
    static int GetCursorPosition(ScriptFrame& frame);
    static int ForceCursorShape(ScriptFrame& frame);
    static int GetComponentTag(ScriptFrame& frame);
    static int GetActionTag(ScriptFrame& frame);
    static int GetTimerTag(ScriptFrame& frame);
    static int EnableOffscreenOutput(ScriptFrame& frame);
    static int GetUnderCursorComponent(ScriptFrame& frame);
    static int GetUnderCursorListItem(ScriptFrame& frame);
    static int GetFocusedComponent(ScriptFrame& frame);
    static int EnterModalMode(ScriptFrame& frame);
    static int LeaveModalMode(ScriptFrame& frame);
    static int GetComponentAtPoint(ScriptFrame& frame);
    static int SetInitialAction(ScriptFrame& frame);
    static int CheckValidity(ScriptFrame& frame);
    // Differs from the next function by two letters in its name and not at all in type, so binding
    // one in place of the other still compiles.
    static int SetDefaultOnClickAction(ScriptFrame& frame);
    static int SetDefaultOnClickedAction(ScriptFrame& frame);
    // Shares the common signature, so it can be bound under any script name without an adapter.
    static int DoNothing(ScriptFrame& frame);
    static int SetLabelIcon(ScriptFrame& frame);
    static int SetMovieOnStopAction(ScriptFrame& frame);
    static int GetListItemChildAt(ScriptFrame& frame);
    static int SetListIconsHeight(ScriptFrame& frame);
    static int RemoveListColumnAt(ScriptFrame& frame);

    // Properties every component has.
    static int GetComponentType(ScriptFrame& frame);
    static int GetComponentUser(ScriptFrame& frame);
    static int IsComponentEqualTo(ScriptFrame& frame);
    static int SetComponentZOrder(ScriptFrame& frame);
    static int GetComponentZOrder(ScriptFrame& frame);
    static int SetComponentContainer(ScriptFrame& frame);
    static int GetComponentContainer(ScriptFrame& frame);
    static int SetComponentOrigin(ScriptFrame& frame);
    static int GetComponentOrigin(ScriptFrame& frame);
    // Set per component, separately from EnableOffscreenOutput above. This class has no matching
    // getter, so a script that needs the value later must remember it.
    static int SetComponentOffscreenOutput(ScriptFrame& frame);
    static int SetComponentPosition(ScriptFrame& frame);
    static int GetComponentPosition(ScriptFrame& frame);
    static int SetComponentSize(ScriptFrame& frame);
    static int GetComponentSize(ScriptFrame& frame);
    static int SetComponentRotation(ScriptFrame& frame);
    static int GetComponentRotation(ScriptFrame& frame);
    static int SetComponentOpacity(ScriptFrame& frame);
    static int GetComponentOpacity(ScriptFrame& frame);
    static int SetComponentVisible(ScriptFrame& frame);
    static int SetComponentActive(ScriptFrame& frame);
    static int SetComponentBackgroundImage(ScriptFrame& frame);
    static int GetComponentBackgroundImageName(ScriptFrame& frame);
    static int SetComponentBackgroundColor(ScriptFrame& frame);
    static int GetComponentBackgroundColor(ScriptFrame& frame);
    static int SetComponentForegroundColor(ScriptFrame& frame);
    static int GetComponentForegroundColor(ScriptFrame& frame);
    static int SetComponentBorderColor(ScriptFrame& frame);
    static int GetComponentBorderColor(ScriptFrame& frame);
    static int SetComponentFillMode(ScriptFrame& frame);
    static int GetComponentFillMode(ScriptFrame& frame);
    static int SetComponentBlendMode(ScriptFrame& frame);
    static int GetComponentBlendMode(ScriptFrame& frame);
    static int SetComponentShapeType(ScriptFrame& frame);
    static int GetComponentShapeType(ScriptFrame& frame);
    static int SetComponentShapeRoundRectangleCornerRadius(ScriptFrame& frame);
    static int GetComponentShapeRoundRectangleCornerRadius(ScriptFrame& frame);
    // The two ellipse angles are set by separate calls, so a change to both passes through a mixed
    // pair. Going from 0..90 to 180..270 with the minimum first asks for 180..90 until the second
    // call arrives.
    static int SetComponentShapeEllipseMinAngle(ScriptFrame& frame);
    static int GetComponentShapeEllipseMinAngle(ScriptFrame& frame);
    static int SetComponentShapeEllipseMaxAngle(ScriptFrame& frame);
    static int GetComponentShapeEllipseMaxAngle(ScriptFrame& frame);
    // Has no getter in this class, unlike the plain opacity functions above.
    static int SetComponentOpacityWaveModifier(ScriptFrame& frame);
    static int SetComponentAspectInvariant(ScriptFrame& frame);
    static int IsComponentAspectInvariant(ScriptFrame& frame);
    static int SetComponentIgnoredByMouse(ScriptFrame& frame);
    static int IsComponentIgnoredByMouse(ScriptFrame& frame);
    static int SetComponentAdjustedToNearestPixels(ScriptFrame& frame);
    static int AddComponentEventHandler(ScriptFrame& frame);
    static int RemoveComponentEventHandler(ScriptFrame& frame);
    // The ten functions from here cover five anchor points, each with one Get and one Match. The
    // anchor is picked by the function name and not by an argument, so supporting another anchor
    // means adding a new pair.
    static int GetComponentScreenSpaceCenter(ScriptFrame& frame);
    static int GetComponentScreenSpaceBottomLeftCorner(ScriptFrame& frame);
    static int GetComponentScreenSpaceTopLeftCorner(ScriptFrame& frame);
    static int GetComponentScreenSpaceBottomRightCorner(ScriptFrame& frame);
    static int GetComponentScreenSpaceTopRightCorner(ScriptFrame& frame);
    static int MatchComponentScreenSpaceCenter(ScriptFrame& frame);
    static int MatchComponentScreenSpaceBottomLeftCorner(ScriptFrame& frame);
    static int MatchComponentScreenSpaceTopLeftCorner(ScriptFrame& frame);
    static int MatchComponentScreenSpaceBottomRightCorner(ScriptFrame& frame);
    static int MatchComponentScreenSpaceTopRightCorner(ScriptFrame& frame);
    static int SetComponentBackgroundImageUVOffset(ScriptFrame& frame);
    static int GetComponentBackgroundImageUVOffset(ScriptFrame& frame);
    static int SetComponentBackgroundImageUVScale(ScriptFrame& frame);
    static int GetComponentBackgroundImageUVScale(ScriptFrame& frame);
    static int SetComponentBackgroundImageAddressingMode(ScriptFrame& frame);
    static int GetComponentBackgroundImageAddressingMode(ScriptFrame& frame);
    static int SetComponentBackgroundImageFilteringMode(ScriptFrame& frame);
    static int GetComponentBackgroundImageFilteringMode(ScriptFrame& frame);
    // Reads back what SetComponentVisible deals with; like IsComponentActive, it is declared well
    // away from its setter.
    static int IsComponentVisible(ScriptFrame& frame);
    static int IsComponentActive(ScriptFrame& frame);
    static int GetContainerChildCount(ScriptFrame& frame);
    static int GetContainerChildAt(ScriptFrame& frame);
    static int SetContainerClipChildren(ScriptFrame& frame);
    static int GetContainerClipChildren(ScriptFrame& frame);

    // HUD sounds, actions, action commands and timers.
    static int SetSoundBank(ScriptFrame& frame);
    static int GetSoundBankName(ScriptFrame& frame);
    // The Windows multimedia headers define PlaySound as a macro for PlaySoundA or PlaySoundW.
    // Sources that include this header must agree on whether that macro is active, or they will
    // refer to differently named members and fail to link.
    static int PlaySound(ScriptFrame& frame);
    static int PauseSound(ScriptFrame& frame);
    static int ResumeSound(ScriptFrame& frame);
    static int StopSound(ScriptFrame& frame);
    static int StopAllSounds(ScriptFrame& frame);
    static int SetSoundVolume(ScriptFrame& frame);
    static int GetSoundPlaybackProgress(ScriptFrame& frame);
    static int IsSoundPlaying(ScriptFrame& frame);
    static int IsSoundPaused(ScriptFrame& frame);
    static int GetSoundName(ScriptFrame& frame);
    // A command is put together over several script calls: Begin, then the argument pushes, then
    // End. No C++ object is passed between them, so the half-built command has to be kept outside
    // this class from one call to the next.
    static int BeginActionCommand(ScriptFrame& frame);
    static int PushActionCommandArgument(ScriptFrame& frame);
    static int PushActionCommandRuntimeArgument(ScriptFrame& frame);
    static int EndActionCommand(ScriptFrame& frame);
    static int SetTimerOnTickAction(ScriptFrame& frame);
    static int SetTimerTickTime(ScriptFrame& frame);
    // Timers can be started and stopped, but this class offers no pause and no query for whether
    // one is running. Actions have both, through PauseAction, IsActionRunning and IsActionPaused.
    static int StartTimer(ScriptFrame& frame);
    static int StopTimer(ScriptFrame& frame);
    static int CallAction(ScriptFrame& frame);
    static int StopAction(ScriptFrame& frame);
    static int PauseAction(ScriptFrame& frame);
    static int ResumeAction(ScriptFrame& frame);
    static int FinishAction(ScriptFrame& frame);
    static int IsActionRunning(ScriptFrame& frame);
    static int IsActionPaused(ScriptFrame& frame);
    // The four All functions mirror StopAction, PauseAction, ResumeAction and FinishAction.
    // CallAction has no such counterpart.
    static int StopAllActions(ScriptFrame& frame);
    static int PauseAllActions(ScriptFrame& frame);
    static int ResumeAllActions(ScriptFrame& frame);
    static int FinishAllActions(ScriptFrame& frame);
};

} // namespace Corvane::EngineCore
