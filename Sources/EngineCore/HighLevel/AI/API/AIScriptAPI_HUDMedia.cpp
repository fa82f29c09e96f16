/*
 * Bodies of the script functions for movies, render maps, pixel maps, progress bars and sliders.
 * Each reads the component from argument 1, reads or changes a HUDElement field or its movie, and
 * returns the number of results it pushed. That number is the same on each path, so a script gets
 * a default value or nil where the component is missing or of the wrong kind. The helpers in
 * HUDMediaDetail hold the shared steps, and pointers to members tell them which field to work on.
 * No state is kept here between calls: it lives in the component, the movie and the runtime.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUDMedia.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/HUDControlArguments.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXPixelMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"

namespace Corvane::EngineCore {

namespace HUDMediaDetail {

using Args = ScriptHUDArguments;
using Names = HUDControlArguments;

// Gives null both for a missing component and for one of another kind, so callers need a single
// null test before they touch fields that belong to one kind.
HUDElement* ReadOfKind(const ScriptFrame& frame, u8 kind)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    return component != nullptr && component->kind == kind ? component : nullptr;
}

// The movie of a movie component that holds one.
MOVMovie* ReadMovie(const ScriptFrame& frame)
{
    // Three cases end in null: no component, a component that is not a movie, and a movie
    // component with no clip attached. The movie functions below treat them alike.
    const HUDElement* component = ReadOfKind(frame, HUDComponentType::Movie);
    return component != nullptr ? component->movie : nullptr;
}

// The movie goes first, whatever follows: a movie that cannot be opened leaves none.
int AttachMovie(ScriptFrame& frame, bool external)
{
    // Only the presence of a component is tested here, not its kind, whereas ReadMovie later finds
    // the clip on movie components alone.
    HUDElement* component = Args::ReadComponent(frame, 1);
    MOVPlayer* player = Kernel::GetInstance()->GetMOVPlayer();
    bool ok = false;
    if (component != nullptr) {
        // Detaching comes before the new clip is opened, so a failed open gives false and leaves
        // the component without a movie; the old clip is not restored.
        component->SetMovie(nullptr);
        // Naming nothing is a plain removal and succeeds even without a player. The external form
        // skips this test and hands its text to the player as it is.
        if (!external && Names::NamesNothing(frame, 2)) {
            ok = true;
        } else if (player != nullptr) {
            MOVMovie* movie = external ? player->OpenExternalMovie(Origin::Game, frame.ReadText(2)) : player->LoadMovie(frame.ReadText(2));
            if (movie != nullptr) {
                component->SetMovie(movie);
                // Drops the reference that opening the clip gave this function. It must come after
                // SetMovie, because from here on the component's own hold is what keeps the movie
                // alive.
                movie->Release();
                ok = true;
            }
        }
    }
    frame.PushBoolean(ok);
    return 1;
}

// Pushes two numbers in both cases; a null value gives 1, 1. Offset and scale getters share this,
// so a missing component reads as 1, 1 for either.
int PushVector(ScriptFrame& frame, const Vector2* value)
{
    frame.PushNumber(value != nullptr ? value->x : 1.0f);
    frame.PushNumber(value != nullptr ? value->y : 1.0f);
    return 2;
}

// The field arrives as a pointer to member, so one body serves offset and scale. Arguments 2 and 3
// become x and y, and both are replaced together.
int SetVector(ScriptFrame& frame, Vector2 HUDElement::*field)
{
    if (HUDElement* component = Args::ReadComponent(frame, 1); component != nullptr)
        component->*field = Vector2(frame.ReadNumber(2), frame.ReadNumber(3));
    return 0;
}

int GetVector(ScriptFrame& frame, Vector2 HUDElement::*field)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    // The address is taken only behind the null test; PushVector turns the null into its default
    // pair.
    return PushVector(frame, component != nullptr ? &(component->*field) : nullptr);
}

// The per-kind byte of one component type, its low 8 bits.
int SetKindByte(ScriptFrame& frame, u8 kind, u8 HUDElement::*field)
{
    // The cast wraps rather than clamps: 300 is stored as 44 and -1 as 255. A component of another
    // kind is left alone, which matters because progress bars and sliders share the direction
    // byte.
    if (HUDElement* component = ReadOfKind(frame, kind); component != nullptr)
        component->*field = static_cast<u8>(Args::ReadSigned(frame, 2));
    return 0;
}

// Takes the component already looked up, so the caller decides whether its kind matters:
// ReadComponent accepts any, ReadOfKind just one. Null reads as 0.
int GetByteOf(ScriptFrame& frame, const HUDElement* component, u8 HUDElement::*field)
{
    frame.PushNumber(component != nullptr ? static_cast<f32>(component->*field) : 0.0f);
    return 1;
}

} // namespace HUDMediaDetail

using namespace HUDMediaDetail;

// Movies ---------------------------------------------------------------------------------------

int AIScriptAPI_HUDMedia::SetMovieClip(ScriptFrame& frame) { return AttachMovie(frame, false); }
int AIScriptAPI_HUDMedia::SetMovieExternalClip(ScriptFrame& frame) { return AttachMovie(frame, true); }

int AIScriptAPI_HUDMedia::GetMovieBufferingProgress(ScriptFrame& frame)
{
    MOVMovie* movie = ReadMovie(frame);
    // The movie's fraction is scaled to the script's 0 to 255 range, so 0.5 is pushed as 127.5. No
    // movie reads as 0, the same as no progress.
    frame.PushNumber(movie != nullptr ? movie->GetBufferingProgress() * 255.0f : 0.0f);
    return 1;
}

int AIScriptAPI_HUDMedia::SetMoviePlaybackProgress(ScriptFrame& frame)
{
    // The factor is 1/255, the inverse of the getter's scale: a script's 255 becomes about 1.0 and
    // 51 about 0.2. The number is not clamped before it is passed on.
    if (MOVMovie* movie = ReadMovie(frame); movie != nullptr)
        movie->SetPlaybackProgress(frame.ReadNumber(2) * 0.003921569f);
    return 0;
}

int AIScriptAPI_HUDMedia::GetMoviePlaybackProgress(ScriptFrame& frame)
{
    MOVMovie* movie = ReadMovie(frame);
    frame.PushNumber(movie != nullptr ? movie->GetPlaybackProgress() * 255.0f : 0.0f);
    return 1;
}

int AIScriptAPI_HUDMedia::GetMoviePlaybackCursor(ScriptFrame& frame)
{
    MOVMovie* movie = ReadMovie(frame);
    // Scaled by 1000, not by 255 as the progress is: a cursor of 2.5 is pushed as 2500.
    frame.PushNumber(movie != nullptr ? movie->GetPlaybackCursor() * 1000.0f : 0.0f);
    return 1;
}

// A negative tolerance clears the colour key; otherwise its low byte joins the unmasked channels.
int AIScriptAPI_HUDMedia::SetMovieTransparentColor(ScriptFrame& frame)
{
    MOVMovie* movie = ReadMovie(frame);
    if (movie == nullptr)
        return 0;
    // The tolerance is read first because its sign alone picks between clearing and setting; when
    // it is negative the three colour arguments are not read.
    const i32 tolerance = Args::ReadSigned(frame, 5);
    if (tolerance < 0) {
        movie->ClearTransparentColor();
        return 0;
    }
    const u32 red = static_cast<u32>(Args::ReadSigned(frame, 2));
    const u32 green = static_cast<u32>(Args::ReadSigned(frame, 3));
    const u32 blue = static_cast<u32>(Args::ReadSigned(frame, 4));
    movie->SetTransparentColor(red << 24 | green << 16 | blue << 8 | (static_cast<u32>(tolerance) & 0xFFu));
    return 0;
}

int AIScriptAPI_HUDMedia::PlayMovie(ScriptFrame& frame)
{
    if (MOVMovie* movie = ReadMovie(frame); movie != nullptr)
        movie->Play();
    return 0;
}

int AIScriptAPI_HUDMedia::PauseMovie(ScriptFrame& frame)
{
    if (MOVMovie* movie = ReadMovie(frame); movie != nullptr)
        movie->Pause();
    return 0;
}

int AIScriptAPI_HUDMedia::StopMovie(ScriptFrame& frame)
{
    if (MOVMovie* movie = ReadMovie(frame); movie != nullptr)
        movie->Stop();
    return 0;
}

// Render maps and pixel maps -------------------------------------------------------------------

// No result on any path.
int AIScriptAPI_HUDMedia::SetRenderMap(ScriptFrame& frame)
{
    // The outcome of ReplaceResource is dropped, so a script cannot tell from this call whether
    // the name was found; GetRenderMapName shows what is attached afterwards.
    HUDElement* component = Args::ReadComponent(frame, 1);
    if (component != nullptr)
        Names::ReplaceResource<GFXRenderMap>(frame, 2, ResourceType::RenderMap,
                                            [component](GFXRenderMap* map) { component->SetRenderMap(map); });
    return 0;
}

int AIScriptAPI_HUDMedia::GetRenderMapName(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    Args::PushResourceName(frame, component != nullptr ? component->renderMap : nullptr);
    return 1;
}

// By the kind of the second argument: nil removes (true), the empty text removes (false), a name
// or a pixel-map resource handle replaces (true when found); anything else changes nothing.
int AIScriptAPI_HUDMedia::SetPixelMap(ScriptFrame& frame)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    bool ok = false;
    if (component != nullptr) {
        // The kind is tested before the value is read because nil, text and handles each need
        // another way of reading, and nil and the empty text differ in the result even though both
        // remove the map.
        switch (frame.GetKind(2)) {
        case ScriptFrame::kNil:
            component->SetPixelMap(nullptr);
            ok = true;
            break;
        case ScriptFrame::kString:
            // Compared with kReplaced, so a removal by empty text gives false. SetSliderThumbImage
            // compares with kKept instead and counts a removal as success.
            ok = Names::ReplaceResource<GFXPixelMap>(frame, 2, ResourceType::PixelMap, [component](GFXPixelMap* map) {
                     component->SetPixelMap(map);
                 }) == Names::kReplaced;
            break;
        case ScriptFrame::kHandle:
            // Only a resource handle to a pixel map: any other object read as one would be used
            // as the wrong type.
            if (AIRuntime* runtime = ScriptHandles::GetCurrentRuntime(); runtime != nullptr) {
                // The cast relies on ResolveResource being asked for the PixelMap type. Keep the
                // type argument and the cast in step when changing either; a null result leaves
                // the present map in place.
                auto* map = static_cast<GFXPixelMap*>(ScriptHandles::ResolveResource(frame, 2, *runtime, ResourceType::PixelMap));
                if (map != nullptr) {
                    component->SetPixelMap(map);
                    ok = true;
                }
            }
            break;
        default:
            break;
        }
    }
    frame.PushBoolean(ok);
    return 1;
}

int AIScriptAPI_HUDMedia::GetPixelMapName(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    Args::PushResourceName(frame, component != nullptr ? component->pixelMap : nullptr);
    return 1;
}

// Gives a handle instead of a name, and SetPixelMap accepts such a resource handle as its second
// argument, so a map can be passed from one component to another.
int AIScriptAPI_HUDMedia::GetPixelMap(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    // Both are needed: the component for the map and the runtime to create the handle in. If
    // either is missing the script gets nil.
    if (component == nullptr || runtime == nullptr)
        frame.PushNil();
    else
        ScriptHandles::PushNew(frame, *runtime, AIRuntime::kHandleResource, component->pixelMap);
    return 1;
}

int AIScriptAPI_HUDMedia::SetPixelMapUVOffset(ScriptFrame& frame) { return SetVector(frame, &HUDElement::pixelMapUVOffset); }
int AIScriptAPI_HUDMedia::GetPixelMapUVOffset(ScriptFrame& frame) { return GetVector(frame, &HUDElement::pixelMapUVOffset); }
int AIScriptAPI_HUDMedia::SetPixelMapUVScale(ScriptFrame& frame) { return SetVector(frame, &HUDElement::pixelMapUVScale); }
int AIScriptAPI_HUDMedia::GetPixelMapUVScale(ScriptFrame& frame) { return GetVector(frame, &HUDElement::pixelMapUVScale); }

// Progress bars and sliders --------------------------------------------------------------------

int AIScriptAPI_HUDMedia::SetProgressValue(ScriptFrame& frame)
{
    // Restricted to progress bars, while the getter below reads the byte from any component.
    return SetKindByte(frame, HUDComponentType::Progress, &HUDElement::progressValue);
}

int AIScriptAPI_HUDMedia::GetProgressValue(ScriptFrame& frame)
{
    // No kind test: a component that is not a progress bar gives whatever its progressValue byte
    // holds, and only a missing one is sure to give the default 0.
    return GetByteOf(frame, ScriptHUDArguments::ReadComponent(frame, 1), &HUDElement::progressValue);
}

int AIScriptAPI_HUDMedia::SetProgressType(ScriptFrame& frame)
{
    // Writes the same direction byte as SetSliderType. The kind passed here is what keeps this
    // call from changing a slider.
    return SetKindByte(frame, HUDComponentType::Progress, &HUDElement::direction);
}

// Any type: a slider gives its slider type.
int AIScriptAPI_HUDMedia::GetProgressType(ScriptFrame& frame)
{
    return GetByteOf(frame, ScriptHUDArguments::ReadComponent(frame, 1), &HUDElement::direction);
}

int AIScriptAPI_HUDMedia::SetSliderType(ScriptFrame& frame)
{
    return SetKindByte(frame, HUDComponentType::Slider, &HUDElement::direction);
}

int AIScriptAPI_HUDMedia::GetSliderType(ScriptFrame& frame)
{
    // Stricter than GetProgressType: a component that is not a slider reads as 0, which a script
    // cannot tell from a slider whose type is 0.
    return GetByteOf(frame, ReadOfKind(frame, HUDComponentType::Slider), &HUDElement::direction);
}

// The value stays where it is, inside the new range or not.
int AIScriptAPI_HUDMedia::SetSliderRange(ScriptFrame& frame)
{
    if (HUDElement* slider = ReadOfKind(frame, HUDComponentType::Slider); slider != nullptr) {
        // Both ends are narrowed to 16 signed bits, so 40000 is stored as -25536. They are stored
        // in the order given, with no test that the minimum is the smaller.
        slider->sliderMinimum = static_cast<i16>(Args::ReadSigned(frame, 2));
        slider->sliderMaximum = static_cast<i16>(Args::ReadSigned(frame, 3));
    }
    return 0;
}

int AIScriptAPI_HUDMedia::GetSliderRange(ScriptFrame& frame)
{
    const HUDElement* slider = ReadOfKind(frame, HUDComponentType::Slider);
    // Two nils keep the result count at 2 and let a script tell "not a slider" from a real range
    // of 0 to 0.
    if (slider == nullptr) {
        frame.PushNil();
        frame.PushNil();
    } else {
        frame.PushNumber(slider->sliderMinimum);
        frame.PushNumber(slider->sliderMaximum);
    }
    return 2;
}

int AIScriptAPI_HUDMedia::SetSliderValue(ScriptFrame& frame)
{
    // Goes through the element's method instead of writing sliderValue, so whatever the slider
    // does on a change of value stays in one place.
    if (HUDElement* slider = ReadOfKind(frame, HUDComponentType::Slider); slider != nullptr)
        slider->SetSliderValue(Args::ReadSigned(frame, 2));
    return 0;
}

int AIScriptAPI_HUDMedia::GetSliderValue(ScriptFrame& frame)
{
    const HUDElement* slider = ReadOfKind(frame, HUDComponentType::Slider);
    frame.PushNumber(slider != nullptr ? slider->sliderValue : 0.0f);
    return 1;
}

int AIScriptAPI_HUDMedia::SetSliderThumbImage(ScriptFrame& frame)
{
    HUDElement* slider = ReadOfKind(frame, HUDComponentType::Slider);
    // The && stops before argument 2 is looked at when there is no slider. Otherwise the result is
    // true for a new image and for a removal, and false when the present image was kept.
    frame.PushBoolean(slider != nullptr &&
                      Names::ReplaceResource<GFXTexture>(frame, 2, ResourceType::Texture, [slider](GFXTexture* image) {
                          slider->SetSliderThumbImage(image);
                      }) != Names::kKept);
    return 1;
}

// Unlike the button and check setters, no action empties the slot.
int AIScriptAPI_HUDMedia::SetSliderOnChangedAction(ScriptFrame& frame)
{
    // The component's kind is not tested. The action must belong to the component's own tree;
    // otherwise ReadActionOf gives null, which is stored here. The slot, secondKindAction, is the
    // one the button's on-clicked functions use too.
    if (HUDElement* component = Args::ReadComponent(frame, 1); component != nullptr)
        component->secondKindAction = Args::ReadActionOf(frame, 2, component->tree);
    return 0;
}

} // namespace Corvane::EngineCore
