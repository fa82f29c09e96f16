/*
 * Turns the arguments of a script call into HUD components, actions, resources and colours, and
 * pushes actions, resource names, texts and colours back as results. Handles go through the
 * current AI runtime in both directions; without a runtime, reads give null and PushAction gives
 * nil. Resources are found by a completed name, which depends on the model of the running AI
 * instance.
 */
#include "EngineCore/HighLevel/AI/API/HUDControlArguments.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPIBuildFullResourceName.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"

namespace Corvane::EngineCore {

HUDElement* HUDControlArguments::ReadComponent(const ScriptFrame& frame, u32 position)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    // The static_cast checks nothing at run time, so the handle kind passed here must stay the one
    // that stands for HUDElement.
    return runtime != nullptr ? static_cast<HUDElement*>(ScriptHandles::ResolvePointer(
                                    frame, position, *runtime, AIRuntime::kHandleHUDComponent))
                              : nullptr;
}

HUDAction* HUDControlArguments::ReadOwnAction(const ScriptFrame& frame, u32 position, const HUDElement& component)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    auto* action = runtime != nullptr ? static_cast<HUDAction*>(ScriptHandles::ResolvePointer(
                                            frame, position, *runtime, AIRuntime::kHandleHUDAction))
                                      : nullptr;
    // The null tests come first because the later ones call through both pointers. An action of
    // another component's tree is answered like an unresolved handle, with null.
    if (action == nullptr || component.tree == nullptr || action->GetOwner() != component.tree ||
        !component.tree->IsAction(action))
        return nullptr;
    return action;
}

void HUDControlArguments::PushAction(ScriptFrame& frame, HUDAction* action)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    if (runtime == nullptr)
        frame.PushNil();
    else
        ScriptHandles::PushNew(frame, *runtime, AIRuntime::kHandleHUDAction, action);
}

bool HUDControlArguments::NamesNothing(const ScriptFrame& frame, u32 position)
{
    u32 length = 0;
    return frame.ReadString(position, length) == nullptr || length == 0;
}

Resource* HUDControlArguments::LoadResource(const ScriptFrame& frame, u32 position, u32 type)
{
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    // An absent or empty name returns before the name is completed, so the factory is not asked
    // for a resource named by nothing.
    if (factory == nullptr || NamesNothing(frame, position))
        return nullptr;
    const AIInstance* instance = AIInstance::GetRunningInstance();
    const String name =
        AIScriptAPIBuildFullResourceName(frame.ReadText(position), instance != nullptr ? instance->GetModel() : nullptr);
    return factory->GetResource(type, name, String(), false);
}

void HUDControlArguments::PushResourceName(ScriptFrame& frame, const Resource* resource)
{
    if (resource == nullptr)
        frame.PushString("", 0);
    else
        PushText(frame, resource->GetName());
}

void HUDControlArguments::PushText(ScriptFrame& frame, const String& text)
{
    // An empty text is pushed as a literal, so the result does not depend on what GetBuffer gives
    // for a string without characters.
    frame.PushString(text.GetCharacterCount() > 0 ? text.GetBuffer() : "", text.GetCharacterCount());
}

i32 HUDControlArguments::ReadSigned(const ScriptFrame& frame, u32 position)
{
    const f32 value = frame.ReadNumber(position);
    // NaN is the one value that differs from itself; it must leave before the cast, which is
    // undefined for it.
    if (!(value == value))
        return 0;
    // As a float this limit rounds to 2147483648, so every value that passes both limits fits an
    // i32: 2147483520 is cast, the next float up saturates. Fractions drop towards zero, so -2.7
    // gives -2.
    if (value >= 2147483647.0f)
        return 2147483647;
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<i32>(value);
}

u32 HUDControlArguments::ReadColor(const ScriptFrame& frame, u32 position)
{
    const u32 red = static_cast<u32>(ReadSigned(frame, position));
    const u32 green = static_cast<u32>(ReadSigned(frame, position + 1));
    const u32 blue = static_cast<u32>(ReadSigned(frame, position + 2));
    const u32 alpha = static_cast<u32>(ReadSigned(frame, position + 3));
    // Red takes the top byte and alpha the lowest: 255, 128, 0, 255 packs to 0xFF8000FF.
    return red << 24 | green << 16 | blue << 8 | alpha;
}

void HUDControlArguments::PushColor(ScriptFrame& frame, u32 color)
{
    // Four results in the order ReadColor takes its arguments: 0xFF8000FF gives 255, 128, 0, 255.
    frame.PushNumber(static_cast<f32>(color >> 24));
    frame.PushNumber(static_cast<f32>((color >> 16) & 0xFFu));
    frame.PushNumber(static_cast<f32>((color >> 8) & 0xFFu));
    frame.PushNumber(static_cast<f32>(color & 0xFFu));
}

} // namespace Corvane::EngineCore
