/*
 * Lets scripts read and change the animation controller of an object and ask about the clips in
 * its bank. A call reads its arguments from the frame, finds the controller again from the object
 * handle in argument 1, then walks on to a layer, a clip or a channel; the walk gives null at the
 * first missing link. Getters turn that null into an empty result and push one value, returning 1;
 * setters do nothing then and return 0, so a script sees no error. Nothing is kept between calls
 * except the package object itself, and the ranges of layer numbers are checked by the controller,
 * not here.
 */
#include "EngineCore/HighLevel/AI/API/ScriptWorldArguments.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_Animation.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/Animation/AnimBank.h"
#include "EngineCore/HighLevel/Animation/AnimChannel.h"
#include "EngineCore/HighLevel/Animation/AnimClip.h"
#include "EngineCore/HighLevel/Animation/AnimController.h"
#include "EngineCore/HighLevel/Object/Object.h"

namespace Corvane::EngineCore {

namespace AnimationPackageDetail {

CORVANE_SCRIPT_PACKAGE_TABLES(animation, CORVANE_SCRIPT_PACKAGE_ANIMATION)

using Layer = AnimController::BlendLayer;

// These are the two ends of the accepted range, so type 2 between them is valid too. UseTrackBit
// subtracts 1 from the type to get its shift, which relies on the first type being 1.
constexpr i32 kTrackTranslation = 1;
constexpr i32 kTrackScale = 3;

// Truncation toward zero to a signed 32-bit integer: NaN gives 0, the range's ends saturate.
i32 ReadSigned(const ScriptFrame& frame, u32 position)
{
    const f32 value = frame.ReadNumber(position);
    // NaN is the one value that differs from itself. It has to be caught first, because both range
    // tests below are false for it and the cast would then be undefined.
    if (!(value == value))
        return 0;
    // As a float this limit rounds up to 2147483648, the first value too large for the cast. The
    // largest float below it, 2147483520, still passes through to the cast.
    if (value >= 2147483647.0f)
        return 2147483647;
    // The lower limit is exact as a float. The result is written as a subtraction because
    // 2147483648 alone does not fit a 32-bit int literal.
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    // The fraction is dropped toward zero: 2.9 gives 2 and -2.9 gives -2.
    return static_cast<i32>(value);
}

// A layer number as the controller's setters take it: a negative one becomes a large one,
// which they refuse like 8.
u32 ReadLayer(const ScriptFrame& frame, u32 position) { return static_cast<u32>(ReadSigned(frame, position)); }

// The controller of the object that argument 1 names; only object handles resolve.
AnimController* FindController(const ScriptFrame& frame)
{
    Object* object = ScriptWorldArguments::ReadObject(frame, 1);
    // The cast is unchecked: it relies on the slot of kIndexAnimation holding nothing but an
    // AnimController.
    return object != nullptr
               ? static_cast<AnimController*>(object->GetController(ObjectControllerType::kIndexAnimation))
               : nullptr;
}

// The layer that argument 2 names, null without a controller or for a number outside 0 to 7.
const Layer* FindLayer(const ScriptFrame& frame)
{
    const AnimController* controller = FindController(frame);
    // The number is not tested here. A script's -1 arrives as 4294967295 and is turned down by
    // GetLayer like 8 is.
    return controller != nullptr ? controller->GetLayer(ReadLayer(frame, 2)) : nullptr;
}

// The clip of the bank under argument 2 (its 32 bits as the key), null when missing.
const AnimClip* FindClip(const ScriptFrame& frame)
{
    const AnimController* controller = FindController(frame);
    const AnimBank* bank = controller != nullptr ? controller->GetAnimBank() : nullptr;
    // The signed read lets negative numbers reach the upper half of the keys: -1 asks for key
    // 4294967295. A positive number of 2147483648 or more saturates to 2147483647 instead.
    return bank != nullptr ? bank->GetClip(static_cast<u32>(ReadSigned(frame, 2))) : nullptr;
}

// The channel at the position argument 3 gives, null past the clip's channel table.
const AnimChannel* FindChannel(const ScriptFrame& frame)
{
    const AnimClip* clip = FindClip(frame);
    const u32 position = frame.ReadIndex(3);
    // The null test must stay in front of the count. With 5 channels, positions 0 to 4 give a
    // channel and 5 gives null.
    return clip != nullptr && position < clip->GetChannelCount() ? &clip->GetChannelAt(position) : nullptr;
}

// The push helpers return the number of results, so a getter can end with a single return of the
// helper's call.
int PushNumber(ScriptFrame& frame, f32 value)
{
    frame.PushNumber(value);
    return 1;
}

// Script numbers are 32-bit floats, so whole values are exact up to 16777216 and may be rounded
// above that.
int PushUnsigned(ScriptFrame& frame, u32 value) { return PushNumber(frame, static_cast<f32>(value)); }

int PushBoolean(ScriptFrame& frame, bool value)
{
    frame.PushBoolean(value);
    return 1;
}

// The text may be a temporary of the caller, which lives just until this call returns. The push
// therefore has to finish with the buffer here.
int PushText(ScriptFrame& frame, const String& text)
{
    const u32 length = text.GetCharacterCount();
    // An empty text is pushed as an empty literal, so this code does not depend on what GetBuffer
    // gives for a string without characters.
    frame.PushString(length > 0 ? text.GetBuffer() : "", length);
    return 1;
}

// The controller bit that a use-track function of argument 2's track type addresses: 0 for a
// type the function does not take.
u32 UseTrackBit(const ScriptFrame& frame)
{
    const i32 type = ReadSigned(frame, 2);
    // The range test guards the shift, since type 0 would shift by -1. Type 1 gives the
    // no-translation bit itself and type 3 that bit shifted left by 2, so the three controller
    // bits must stay adjacent and in the order of the track types.
    return type >= kTrackTranslation && type <= kTrackScale ? AnimController::kBitObjectChannelNoTranslation << (type - 1)
                                                            : 0u;
}

// Controller bits that only the translation track has.
void SetTranslationBit(ScriptFrame& frame, u32 bit)
{
    // Another track type in argument 2 is ignored without a message, and the bit keeps its value.
    AnimController* controller = FindController(frame);
    if (controller != nullptr && ReadSigned(frame, 2) == kTrackTranslation)
        controller->SetBit(bit, frame.ReadBoolean(3));
}

// False has three causes a script cannot tell apart: no controller, a track type other than
// translation, or a clear bit.
bool GetTranslationBit(const ScriptFrame& frame, u32 bit)
{
    const AnimController* controller = FindController(frame);
    return controller != nullptr && ReadSigned(frame, 2) == kTrackTranslation && (controller->GetBits() & bit) != 0;
}

// A missing layer reads as a clear flag, so the two ignore getters need no null test of their own.
bool LayerFlag(const ScriptFrame& frame, u8 flag)
{
    const Layer* layer = FindLayer(frame);
    return layer != nullptr && (layer->flags & flag) != 0;
}

} // namespace AnimationPackageDetail

using namespace AnimationPackageDetail;

// The base class receives the package name and the rows; this class adds no fields.
AIScriptAPI_Animation::AIScriptAPI_Animation() : ScriptTablePackage("animation", animationRows) {}

AIScriptAPI_Animation& AIScriptAPI_Animation::GetInstance()
{
    // Built on the first call and then shared. The language makes this initialization happen once
    // even when several threads arrive together.
    static AIScriptAPI_Animation package;
    return package;
}

// Blend layers -------------------------------------------------------------------------------

int AIScriptAPI_Animation::SetCurrentClip(ScriptFrame& frame)
{
    // Argument 3 is a clip index here, whereas the clip queries further down take a key of the
    // bank in argument 2.
    if (AnimController* controller = FindController(frame))
        controller->SetCurrentClip(ReadLayer(frame, 2), frame.ReadIndex(3));
    return 0;
}

int AIScriptAPI_Animation::GetCurrentClip(ScriptFrame& frame)
{
    const Layer* layer = FindLayer(frame);
    // A missing layer gives 0, the same number as a layer set to clip index 0.
    return PushUnsigned(frame, layer != nullptr ? layer->clipIndex : 0u);
}

int AIScriptAPI_Animation::SetPlaybackSpeed(ScriptFrame& frame)
{
    if (AnimController* controller = FindController(frame))
        controller->SetPlaybackSpeed(ReadLayer(frame, 2), frame.ReadNumber(3));
    return 0;
}

int AIScriptAPI_Animation::GetPlaybackSpeed(ScriptFrame& frame)
{
    const Layer* layer = FindLayer(frame);
    return PushNumber(frame, layer != nullptr ? layer->speed : 0.0f);
}

int AIScriptAPI_Animation::SetPlaybackLevel(ScriptFrame& frame)
{
    if (AnimController* controller = FindController(frame)) {
        // The fade time is optional: a call with three arguments fades over 0, and the fourth is
        // read just when it was passed.
        const f32 fadeTime = frame.GetArgumentCount() >= 4 ? frame.ReadNumber(4) : 0.0f;
        controller->SetPlaybackLevel(ReadLayer(frame, 2), frame.ReadNumber(3), fadeTime);
    }
    return 0;
}

int AIScriptAPI_Animation::GetPlaybackLevel(ScriptFrame& frame)
{
    const Layer* layer = FindLayer(frame);
    return PushNumber(frame, layer != nullptr ? layer->level : 0.0f);
}

int AIScriptAPI_Animation::SetPlaybackKeyFrameBegin(ScriptFrame& frame)
{
    // Begin and end are set by separate calls, and neither compares its value with the other, so a
    // script may set them in either order.
    if (AnimController* controller = FindController(frame))
        controller->SetPlaybackKeyFrameBegin(ReadLayer(frame, 2), frame.ReadIndex(3));
    return 0;
}

int AIScriptAPI_Animation::GetPlaybackKeyFrameBegin(ScriptFrame& frame)
{
    const Layer* layer = FindLayer(frame);
    return PushUnsigned(frame, layer != nullptr ? layer->keyFrameBegin : 0u);
}

int AIScriptAPI_Animation::SetPlaybackKeyFrameEnd(ScriptFrame& frame)
{
    if (AnimController* controller = FindController(frame))
        controller->SetPlaybackKeyFrameEnd(ReadLayer(frame, 2), frame.ReadIndex(3));
    return 0;
}

int AIScriptAPI_Animation::GetPlaybackKeyFrameEnd(ScriptFrame& frame)
{
    const Layer* layer = FindLayer(frame);
    return PushUnsigned(frame, layer != nullptr ? layer->keyFrameEnd : 0u);
}

// Modes are stored unchecked; a mode the controller does not know holds the cursor still.
int AIScriptAPI_Animation::SetPlaybackMode(ScriptFrame& frame)
{
    if (AnimController* controller = FindController(frame))
        controller->SetPlaybackMode(ReadLayer(frame, 2), static_cast<u32>(ReadSigned(frame, 3)));
    return 0;
}

int AIScriptAPI_Animation::GetPlaybackMode(ScriptFrame& frame)
{
    const Layer* layer = FindLayer(frame);
    return PushUnsigned(frame, layer != nullptr ? layer->playbackMode : 0u);
}

int AIScriptAPI_Animation::SetPlaybackBlendMode(ScriptFrame& frame)
{
    // The mode goes through the truncating read, so 1.9 selects mode 1.
    if (AnimController* controller = FindController(frame))
        controller->SetPlaybackBlendMode(ReadLayer(frame, 2), static_cast<u32>(ReadSigned(frame, 3)));
    return 0;
}

int AIScriptAPI_Animation::GetPlaybackBlendMode(ScriptFrame& frame)
{
    const Layer* layer = FindLayer(frame);
    return PushUnsigned(frame, layer != nullptr ? layer->blendMode : 0u);
}

int AIScriptAPI_Animation::SetPlaybackCursor(ScriptFrame& frame)
{
    // The cursor is passed on as a float, so positions between two key frames are kept.
    if (AnimController* controller = FindController(frame))
        controller->SetPlaybackCursor(ReadLayer(frame, 2), frame.ReadNumber(3));
    return 0;
}

int AIScriptAPI_Animation::GetPlaybackCursor(ScriptFrame& frame)
{
    const Layer* layer = FindLayer(frame);
    return PushNumber(frame, layer != nullptr ? layer->cursor : 0.0f);
}

// Both layers must exist: the other layer's cursor is read only when it does.
int AIScriptAPI_Animation::MatchPlaybackCursor(ScriptFrame& frame)
{
    AnimController* controller = FindController(frame);
    if (controller == nullptr)
        return 0;
    // Argument 2 is the layer that changes and argument 3 the one it follows: with 2 and 5, layer
    // 2 takes the cursor of layer 5. It is a single copy, not a lasting link.
    const u32 target = ReadLayer(frame, 2);
    const Layer* other = controller->GetLayer(ReadLayer(frame, 3));
    if (other != nullptr && controller->GetLayer(target) != nullptr)
        controller->SetPlaybackCursor(target, other->cursor);
    return 0;
}

int AIScriptAPI_Animation::SetSkeletonScale(ScriptFrame& frame)
{
    if (AnimController* controller = FindController(frame))
        controller->SetSkeletonScale(ReadLayer(frame, 2), frame.ReadNumber(3));
    return 0;
}

// The neutral scale is the empty result.
int AIScriptAPI_Animation::GetSkeletonScale(ScriptFrame& frame)
{
    const Layer* layer = FindLayer(frame);
    return PushNumber(frame, layer != nullptr ? layer->skeletonScale : 1.0f);
}

int AIScriptAPI_Animation::SetPlaybackIgnoreNotAnimatedChannels(ScriptFrame& frame)
{
    if (AnimController* controller = FindController(frame))
        controller->SetPlaybackIgnoreNotAnimatedChannels(ReadLayer(frame, 2), frame.ReadBoolean(3));
    return 0;
}

int AIScriptAPI_Animation::GetPlaybackIgnoreNotAnimatedChannels(ScriptFrame& frame)
{
    return PushBoolean(frame, LayerFlag(frame, AnimController::kLayerIgnoreNotAnimated));
}

int AIScriptAPI_Animation::SetPlaybackIgnoreIfCursorOutOfRange(ScriptFrame& frame)
{
    if (AnimController* controller = FindController(frame))
        controller->SetPlaybackIgnoreIfCursorOutOfRange(ReadLayer(frame, 2), frame.ReadBoolean(3));
    return 0;
}

int AIScriptAPI_Animation::GetPlaybackIgnoreIfCursorOutOfRange(ScriptFrame& frame)
{
    return PushBoolean(frame, LayerFlag(frame, AnimController::kLayerIgnoreIfOutOfRange));
}

// The controller and its object channel ------------------------------------------------------

// Only the name and its key change; the channel is evaluated when the controller next needs it.
int AIScriptAPI_Animation::SetObjectChannel(ScriptFrame& frame)
{
    AnimController* controller = FindController(frame);
    if (controller == nullptr)
        return 0;
    // Starts at 0 so that the test below has a defined value to look at.
    u32 length = 0;
    const char* text = frame.ReadString(2, length);
    String name;
    // Without text the name stays empty and is still handed to the controller, so a script can
    // replace a channel name with an empty one. The byte count, not a terminator, decides how much
    // is copied.
    if (text != nullptr && length > 0)
        name.AppendBytes(length, text);
    controller->SetObjectChannel(name);
    return 0;
}

// The use-track bits are stored inverted: a set bit leaves the track out.
int AIScriptAPI_Animation::SetObjectChannelUseTrack(ScriptFrame& frame)
{
    AnimController* controller = FindController(frame);
    const u32 bit = UseTrackBit(frame);
    // True clears the bit and false sets it. A bit of 0 means the track type was refused, so the
    // controller is left alone.
    if (controller != nullptr && bit != 0)
        controller->SetBit(bit, !frame.ReadBoolean(3));
    return 0;
}

int AIScriptAPI_Animation::GetObjectChannelUseTrack(ScriptFrame& frame)
{
    const AnimController* controller = FindController(frame);
    const u32 bit = UseTrackBit(frame);
    // The test for bit 0 is needed because of the inverted storage: without it a refused track
    // type would mask to 0 and be reported as used.
    return PushBoolean(frame, controller != nullptr && bit != 0 && (controller->GetBits() & bit) == 0);
}

int AIScriptAPI_Animation::SetObjectChannelUseTrackIncrementalUpdates(ScriptFrame& frame)
{
    SetTranslationBit(frame, AnimController::kBitObjectChannelIncremental);
    return 0;
}

int AIScriptAPI_Animation::GetObjectChannelUseTrackIncrementalUpdates(ScriptFrame& frame)
{
    return PushBoolean(frame, GetTranslationBit(frame, AnimController::kBitObjectChannelIncremental));
}

int AIScriptAPI_Animation::SetObjectChannelUseTrackFullPlaybackLevels(ScriptFrame& frame)
{
    SetTranslationBit(frame, AnimController::kBitObjectChannelFullLevels);
    return 0;
}

int AIScriptAPI_Animation::GetObjectChannelUseTrackFullPlaybackLevels(ScriptFrame& frame)
{
    return PushBoolean(frame, GetTranslationBit(frame, AnimController::kBitObjectChannelFullLevels));
}

int AIScriptAPI_Animation::SetPlaybackIgnoreJointsScaleTracks(ScriptFrame& frame)
{
    // This switch belongs to the whole controller, so no layer number is taken and the value is
    // argument 2.
    if (AnimController* controller = FindController(frame))
        controller->SetBit(AnimController::kBitIgnoreJointScale, frame.ReadBoolean(2));
    return 0;
}

int AIScriptAPI_Animation::GetPlaybackIgnoreJointsScaleTracks(ScriptFrame& frame)
{
    const AnimController* controller = FindController(frame);
    return PushBoolean(frame, controller != nullptr && (controller->GetBits() & AnimController::kBitIgnoreJointScale) != 0);
}

int AIScriptAPI_Animation::EnablePlayback(ScriptFrame& frame)
{
    // Stored as given, unlike the inverted use-track bits: true sets the bit.
    if (AnimController* controller = FindController(frame))
        controller->SetBit(AnimController::kBitPlaybackEnabled, frame.ReadBoolean(2));
    return 0;
}

// Clips of the bank --------------------------------------------------------------------------

int AIScriptAPI_Animation::GetClipKeyFrameRangeMin(ScriptFrame& frame)
{
    const AnimClip* clip = FindClip(frame);
    // A missing clip gives 0 here and in GetClipKeyFrameRangeMax, which looks like a clip whose
    // range is just key frame 0.
    return PushUnsigned(frame, clip != nullptr ? clip->GetFirstKeyFrame() : 0u);
}

int AIScriptAPI_Animation::GetClipKeyFrameRangeMax(ScriptFrame& frame)
{
    const AnimClip* clip = FindClip(frame);
    return PushUnsigned(frame, clip != nullptr ? clip->GetLastKeyFrame() : 0u);
}

int AIScriptAPI_Animation::GetClipChannelCount(ScriptFrame& frame)
{
    const AnimClip* clip = FindClip(frame);
    // The count bounds the positions of GetClipChannelName and GetClipChannelHasTrack, which run
    // from 0 to count - 1.
    return PushUnsigned(frame, clip != nullptr ? clip->GetChannelCount() : 0u);
}

// Positions follow the channel table's order (ascending name keys), not the clip file's.
int AIScriptAPI_Animation::GetClipChannelName(ScriptFrame& frame)
{
    const AnimChannel* channel = FindChannel(frame);
    return PushText(frame, channel != nullptr ? channel->GetName() : String());
}

// The track type is taken modulo 32: types 16 to 31 lie past the 16-bit mask and give false.
int AIScriptAPI_Animation::GetClipChannelHasTrack(ScriptFrame& frame)
{
    const AnimChannel* channel = FindChannel(frame);
    // The mask also keeps the shift below 32, past which it would be undefined. Type 33 tests bit
    // 1, and -1 tests bit 31, which gives false.
    const u32 bit = static_cast<u32>(ReadSigned(frame, 4)) & 31u;
    return PushBoolean(frame, channel != nullptr && ((u32(channel->GetTrackMask()) >> bit) & 1u) != 0);
}

int AIScriptAPI_Animation::GetClipName(ScriptFrame& frame)
{
    const AnimClip* clip = FindClip(frame);
    // Clip and fallback text meet in one String expression that lives until PushText returns.
    return PushText(frame, clip != nullptr ? clip->GetName() : String());
}

} // namespace Corvane::EngineCore
