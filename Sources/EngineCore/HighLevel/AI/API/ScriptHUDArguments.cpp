/*
 * Translates between script values and the HUD's objects, units and resource names. Object
 * arguments pass through ResolveKind, which looks a handle up in the current game's runtime, and
 * results go back through PushKind, which makes a handle there. The readers report a bad handle as
 * null and leave the reaction to the caller. Resource names are completed from the running model
 * before the factory is asked for them.
 */
#include "EngineCore/HighLevel/AI/API/ScriptHUDArguments.h"

#include "EngineCore/HighLevel/AI/AIInstance.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPIBuildFullResourceName.h"
#include "EngineCore/HighLevel/AI/API/DeviceScriptArguments.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/Resource.h"
#include "EngineCore/Kernel/ResourceFactory.h"

#include <cmath>

namespace Corvane::EngineCore {

namespace ScriptHUDArgumentsDetail {

// A missing runtime, an invalid handle and a handle of another kind all give null, so callers
// can't tell them apart here; IsForeignHandle exists for those that must.
void* ResolveKind(const ScriptFrame& frame, u32 position, u32 kind)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    return runtime != nullptr ? ScriptHandles::ResolvePointer(frame, position, *runtime, kind) : nullptr;
}

// Pushes one result on either path, so the result count of the calling function doesn't depend on
// whether a game is running.
void PushKind(ScriptFrame& frame, u32 kind, void* target)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    if (runtime == nullptr)
        frame.PushNil();
    else
        ScriptHandles::PushNew(frame, *runtime, kind, target);
}

GamePlayer* MainUser()
{
    Game* game = Kernel::GetInstance()->GetCurrentGame();
    return game != nullptr ? game->GetMainUser() : nullptr;
}

} // namespace ScriptHUDArgumentsDetail

using namespace ScriptHUDArgumentsDetail;

GamePlayer* ScriptHUDArguments::ReadUser(const ScriptFrame& frame, u32 position)
{
    auto* user = static_cast<GamePlayer*>(ResolveKind(frame, position, AIRuntime::kHandleUser));
    // A handle can name a remote player, so resolving it is not enough.
    return user != nullptr && user->IsLocal() ? user : nullptr;
}

// The main user stands in only when the handle gives null; a remote user it names is returned as
// it is.
GamePlayer* ScriptHUDArguments::ReadAnyUserOrCurrent(const ScriptFrame& frame, u32 position)
{
    auto* user = static_cast<GamePlayer*>(ResolveKind(frame, position, AIRuntime::kHandleUser));
    return user != nullptr ? user : MainUser();
}

GamePlayer* ScriptHUDArguments::ReadUserOrCurrent(const ScriptFrame& frame, u32 position)
{
    GamePlayer* user = ReadAnyUserOrCurrent(frame, position);
    // The local test comes after the fallback, so a handle to a remote user gives null and doesn't
    // turn into the main user.
    return user != nullptr && user->IsLocal() ? user : nullptr;
}

HUDTree* ScriptHUDArguments::TreeOf(const GamePlayer* user)
{
    return user != nullptr ? user->GetHUDTree() : nullptr;
}

HUDElement* ScriptHUDArguments::ReadComponent(const ScriptFrame& frame, u32 position)
{
    return static_cast<HUDElement*>(ResolveKind(frame, position, AIRuntime::kHandleHUDComponent));
}

HUDAction* ScriptHUDArguments::ReadAction(const ScriptFrame& frame, u32 position)
{
    return static_cast<HUDAction*>(ResolveKind(frame, position, AIRuntime::kHandleHUDAction));
}

HUDTimer* ScriptHUDArguments::ReadTimer(const ScriptFrame& frame, u32 position)
{
    return static_cast<HUDTimer*>(ResolveKind(frame, position, AIRuntime::kHandleHUDTimer));
}

// Membership is asked of the tree's own sets, so nothing of the object is read before it is known.
HUDElement* ScriptHUDArguments::ReadComponentOf(const ScriptFrame& frame, u32 position, const HUDTree* tree)
{
    HUDElement* component = ReadComponent(frame, position);
    return tree != nullptr && tree->IsComponent(component) ? component : nullptr;
}

HUDAction* ScriptHUDArguments::ReadActionOf(const ScriptFrame& frame, u32 position, const HUDTree* tree)
{
    HUDAction* action = ReadAction(frame, position);
    return tree != nullptr && tree->IsAction(action) ? action : nullptr;
}

HUDTimer* ScriptHUDArguments::ReadTimerOf(const ScriptFrame& frame, u32 position, const HUDTree* tree)
{
    HUDTimer* timer = ReadTimer(frame, position);
    return tree != nullptr && tree->IsTimer(timer) ? timer : nullptr;
}

// Resolves twice, first as any kind and then as the wanted one. A timer handle tested against the
// action kind gives true; nil, an action handle or an entry whose pointer is null gives false. The
// null test must run before the second Resolve, which overwrites pointer.
bool ScriptHUDArguments::IsForeignHandle(const ScriptFrame& frame, u32 position, u32 kind)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    void* pointer;
    return runtime != nullptr && ScriptHandles::Resolve(frame, position, *runtime, ScriptHandles::kAnyKind, pointer) &&
           pointer != nullptr && !ScriptHandles::Resolve(frame, position, *runtime, kind, pointer);
}

void ScriptHUDArguments::PushComponent(ScriptFrame& frame, HUDElement* component)
{
    PushKind(frame, AIRuntime::kHandleHUDComponent, component);
}

void ScriptHUDArguments::PushAction(ScriptFrame& frame, HUDAction* action)
{
    PushKind(frame, AIRuntime::kHandleHUDAction, action);
}

void ScriptHUDArguments::PushTimer(ScriptFrame& frame, HUDTimer* timer)
{
    PushKind(frame, AIRuntime::kHandleHUDTimer, timer);
}

void ScriptHUDArguments::PushUser(ScriptFrame& frame, GamePlayer* user)
{
    PushKind(frame, AIRuntime::kHandleUser, user);
}

// Reaches the handles of the current runtime only, and does nothing when there is none or the
// object is null.
void ScriptHUDArguments::ForgetHandlesTo(const void* object)
{
    AIRuntime* runtime = ScriptHandles::GetCurrentRuntime();
    if (runtime != nullptr && object != nullptr)
        runtime->ForgetHandlesTo(object);
}

f32 ScriptHUDArguments::ReadRotation(const ScriptFrame& frame, u32 position)
{
    f32 r = ReadDegrees(frame, position);
    // Angles within one turn skip fmod and keep their value. fmod keeps the sign, so -450 degrees
    // becomes -90 degrees in radians, not 270.
    if (std::fabs(r) >= 6.2831855f)
        r = std::fmod(r, 6.2831855f);
    return r;
}

i32 ScriptHUDArguments::ReadSigned(const ScriptFrame& frame, u32 position)
{
    return DeviceScriptArguments::ReadSigned(frame, position);
}

// Channels become unsigned before the shifts, so a negative one shifts as a plain bit pattern.
// 255, 128, 0, 255 packs to 0xFF8000FF. Out-of-range channels spill into their neighbours: a green
// of 256 sets the lowest bit of red, and an alpha of -1 sets all 32 bits.
u32 ScriptHUDArguments::ReadColor(const ScriptFrame& frame, u32 position)
{
    const u32 r = static_cast<u32>(ReadSigned(frame, position));
    const u32 g = static_cast<u32>(ReadSigned(frame, position + 1));
    const u32 b = static_cast<u32>(ReadSigned(frame, position + 2));
    const u32 a = static_cast<u32>(ReadSigned(frame, position + 3));
    return (r << 24) | (g << 16) | (b << 8) | a;
}

void ScriptHUDArguments::PushColor(ScriptFrame& frame, u32 color)
{
    // Each channel is masked after its shift, so the four results lie in 0 to 255 whatever was
    // packed: 0xFF8000FF gives 255, 128, 0, 255.
    frame.PushNumber(static_cast<f32>((color >> 24) & 0xFF));
    frame.PushNumber(static_cast<f32>((color >> 16) & 0xFF));
    frame.PushNumber(static_cast<f32>((color >> 8) & 0xFF));
    frame.PushNumber(static_cast<f32>(color & 0xFF));
}

f32 ScriptHUDArguments::ReadVolume(const ScriptFrame& frame, u32 position)
{
    // The factor is 1/255, so 128 gives about 0.502 and anything above 255 is cut to 1 below.
    const f32 volume = frame.ReadNumber(position) * 0.003921569f;
    if (!(volume > 0.0f))
        return 0.0f;
    return volume < 1.0f ? volume : 1.0f;
}

f32 ScriptHUDArguments::ReadFadeTime(const ScriptFrame& frame, u32 position)
{
    // Positions start at 1, so a count of at least position means the argument was given; 1500
    // then reads as 1.5 seconds.
    return frame.GetArgumentCount() >= position ? frame.ReadNumber(position) * 0.001f : 0.0f;
}

String ScriptHUDArguments::CompleteResourceName(const String& name)
{
    // An empty name must stay empty, because ReadNamedResource takes it to mean that no resource
    // was asked for.
    if (name.IsEmpty())
        return name;
    const AIInstance* running = AIInstance::GetRunningInstance();
    const AIModel* model = running != nullptr ? running->GetModel() : nullptr;
    // Without a running model, or with an empty namespace, there is nothing to complete the name
    // from.
    if (model == nullptr || model->GetNamespace().GetCount() == 0)
        return name;
    return AIScriptAPIBuildFullResourceName(name, model);
}

String ScriptHUDArguments::ReadResourceName(const ScriptFrame& frame, u32 position)
{
    return CompleteResourceName(frame.ReadText(position));
}

Resource* ScriptHUDArguments::GetResource(u32 type, const String& completedName)
{
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    return factory != nullptr && !completedName.IsEmpty() ? factory->GetResource(type, completedName, String(), false)
                                                          : nullptr;
}

// Callers must test ok, not the pointer, to detect failure. An empty name gives null with ok true,
// a name that is found gives the resource with ok true, and an unknown name gives null with ok
// false. A value without text reads as empty and so counts as no name.
Resource* ScriptHUDArguments::ReadNamedResource(const ScriptFrame& frame, u32 position, u32 type, bool& ok)
{
    const String name = ReadResourceName(frame, position);
    Resource* resource = name.IsEmpty() ? nullptr : GetResource(type, name);
    ok = name.IsEmpty() || resource != nullptr;
    return resource;
}

void ScriptHUDArguments::PushText(ScriptFrame& frame, const String& text)
{
    frame.PushString(text.GetBuffer(), text.GetCharacterCount());
}

void ScriptHUDArguments::PushResourceName(ScriptFrame& frame, const Resource* resource)
{
    if (resource == nullptr)
        frame.PushString("", 0);
    else
        PushText(frame, resource->GetName());
}

// The returned pointer leads into storage, so it holds only while the caller keeps that String
// alive and unchanged.
const char* ScriptHUDArguments::ReadTag(const ScriptFrame& frame, u32 position, String& storage)
{
    u32 length = 0;
    const char* text = frame.ReadString(position, length);
    if (text == nullptr)
        return nullptr;
    // AppendBytes adds to what is there, so a reused storage would otherwise keep the previous tag
    // in front.
    storage.Empty();
    storage.AppendBytes(length, text);
    return storage.GetBuffer();
}

} // namespace Corvane::EngineCore
