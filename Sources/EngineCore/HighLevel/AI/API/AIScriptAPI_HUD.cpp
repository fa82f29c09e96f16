/*
 * Lets scripts build, query and change a user's HUD: components, actions, timers and the tree that
 * owns them. A handler resolves its arguments by position through ScriptHUDArguments, acts on the
 * object found, pushes its results and returns how many values it pushed. An argument that
 * resolves to nothing makes a setter do nothing and a getter push nil or a neutral value. Small
 * shared helpers in HUDAPI, driven by pointers to members, carry the handlers that differ only in
 * the field or tree method they use. Creation, destruction, focus and modal mode go through the
 * tree, not the component.
 */
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"

#include "EngineCore/HighLevel/AI/API/ScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHUDArguments.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageRows.h"
#include "EngineCore/HighLevel/AI/API/ScriptPackageTable.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTemplate.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXTexture.h"

namespace Corvane::EngineCore {

namespace HUDAPI {

// Supplies hudRows, the table the package constructor hands to its base class.
CORVANE_SCRIPT_PACKAGE_TABLES(hud, CORVANE_SCRIPT_PACKAGE_HUD)

using Args = ScriptHUDArguments;

// Event types 1 to 8 as the component's slots (key up, down, right, left, mouse enter, mouse
// leave, gain focus, lose focus); kInvalidIndex for any other type.
u32 EventSlotOf(u32 eventType)
{
    // The order of this table is the script's numbering. Reordering the entries would change which
    // event a script's number means, whatever values the HUDElement constants have.
    constexpr u32 kSlots[8] = {HUDElement::kKeyUp,      HUDElement::kKeyDown,    HUDElement::kKeyRight,
                               HUDElement::kKeyLeft,    HUDElement::kMouseEnter, HUDElement::kMouseLeave,
                               HUDElement::kGainFocus,  HUDElement::kLooseFocus};
    // Type 3 reads kSlots[2], kKeyRight; types 0 and 9 both give kInvalidIndex. The range test
    // guards the subtraction, since 0 - 1 would wrap round to a huge unsigned index.
    return eventType >= 1 && eventType <= 8 ? kSlots[eventType - 1] : kInvalidIndex;
}

// Whether ancestor is the component itself or one of the parents above it. A component without
// children is no one's parent: a chain made by putting each new component in the last costs no
// walk up the chain.
bool IsSelfOrAncestor(const HUDElement* ancestor, const HUDElement* component)
{
    // This test must precede the one for children: a childless component put into itself still has
    // to be caught.
    if (ancestor == component)
        return true;
    // The shortcut holds only while parent pointers and children lists agree, so the two have to
    // be changed together.
    if (ancestor->children.IsEmpty())
        return false;
    // The walk ends at a root, whose parent is null. It relies on the hierarchy having no loop,
    // which SetComponentContainer keeps true by calling this function before it nests anything.
    for (const HUDElement* up = component; up != nullptr; up = up->parent)
        if (up == ancestor)
            return true;
    return false;
}

// A resource named by the script (none for an empty name) handed to apply: false, and nothing
// changed, when the name names nothing of that type.
template <typename T, typename Apply>
bool SetNamedResource(const ScriptFrame& frame, u32 position, u32 type, Apply apply)
{
    // Filled in by ReadNamedResource. It is needed beside the pointer because null has two
    // meanings: an empty name is a valid request for no resource, an unknown name is a failure.
    bool ok;
    Resource* resource = Args::ReadNamedResource(frame, position, type, ok);
    // For an empty name apply runs with null, which is how a script clears a font or image. The
    // cast is unchecked, so T and type must name the same kind of resource.
    if (ok)
        apply(static_cast<T*>(resource));
    // Gives up the reference obtained by the lookup. It comes after apply, so a target that keeps
    // the pointer must have taken its own reference by then.
    if (resource != nullptr)
        resource->Release();
    return ok;
}

// One count of a user's tree (user only), 0 for none.
template <typename Count>
int PushCount(ScriptFrame& frame, Count count)
{
    // The callback runs only with a tree that exists, so the lambdas passed in need no null check.
    const HUDTree* tree = Args::ReadUserTree(frame, 1);
    frame.PushNumber(tree != nullptr ? static_cast<f32>(count(*tree)) : 0.0f);
    return 1;
}

// The object at an index of one of the user's sets (user only); nil past the count.
template <typename T>
int PushAt(ScriptFrame& frame, u32 (HUDTree::*count)() const, T* (HUDTree::*at)(u32) const, void (*push)(ScriptFrame&, T*))
{
    // Count and accessor must describe the same set, because the count is the only bound put on
    // the index. With 3 entries, indices 0, 1 and 2 reach the accessor, while 3 pushes a null
    // object.
    const HUDTree* tree = Args::ReadUserTree(frame, 1);
    const u32 index = frame.ReadIndex(2);
    push(frame, tree != nullptr && index < (tree->*count)() ? (tree->*at)(index) : nullptr);
    return 1;
}

// The object a tag names in the tree of the user or the main user; nil for none.
template <typename T>
int PushTagged(ScriptFrame& frame, T* (HUDTree::*find)(const char*) const, void (*push)(ScriptFrame&, T*))
{
    const HUDTree* tree = Args::ReadUserOrCurrentTree(frame, 1);
    // The tag may point into storage, so storage has to stay alive until the lookup below is done.
    String storage;
    const char* tag = Args::ReadTag(frame, 2, storage);
    push(frame, tree != nullptr ? (tree->*find)(tag) : nullptr);
    return 1;
}

// A tag of the component's, action's or timer's own tree: nil when it has none.
void PushTag(ScriptFrame& frame, const char* tag)
{
    // Only a null pointer becomes nil; a tag that exists goes out as text whatever its length.
    if (tag == nullptr)
        frame.PushNil();
    else
        frame.PushText(tag);
}

// Setters and getters of one byte or one packed colour of a component.
int SetByte(ScriptFrame& frame, u8 HUDElement::*field)
{
    // The pointer to member picks the field, and the write bypasses the component's setters. A
    // field whose change needs other work, such as a new text layout, must not be set through
    // here.
    if (HUDElement* component = Args::ReadComponent(frame, 1))
        component->*field = Args::ReadSignedByte(frame, 2);
    return 0;
}

// The empty argument is what the script gets when the handle names no component; the caller picks
// it to suit the field.
int GetByte(ScriptFrame& frame, u8 HUDElement::*field, f32 empty)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    frame.PushNumber(component != nullptr ? static_cast<f32>(component->*field) : empty);
    return 1;
}

int SetColor(ScriptFrame& frame, u32 HUDElement::*field)
{
    if (HUDElement* component = Args::ReadComponent(frame, 1))
        component->*field = Args::ReadColor(frame, 2);
    return 0;
}

int GetColor(ScriptFrame& frame, u32 HUDElement::*field)
{
    // Without a component the packed colour 0 is pushed instead, so the script receives four
    // values either way.
    const HUDElement* component = Args::ReadComponent(frame, 1);
    Args::PushColor(frame, component != nullptr ? component->*field : 0u);
    return 4;
}

int SetFlag(ScriptFrame& frame, u32 flag)
{
    // Changes one bit and keeps the rest: with flags 0101 and flag 0010, true gives 0111 and false
    // leaves 0101. Nothing else is told of the change.
    if (HUDElement* component = Args::ReadComponent(frame, 1))
        component->flags = frame.ReadBoolean(2) ? (component->flags | flag) : (component->flags & ~flag);
    return 0;
}

int GetFlag(ScriptFrame& frame, u32 flag)
{
    // A missing component reads as false, which a script cannot tell from a cleared flag.
    const HUDElement* component = Args::ReadComponent(frame, 1);
    frame.PushBoolean(component != nullptr && (component->flags & flag) != 0);
    return 1;
}

// Takes two plain numbers from positions 2 and 3 and stores them unscaled, unlike positions and
// sizes, which go through readers of their own.
int SetPair(ScriptFrame& frame, Vector2 HUDElement::*field)
{
    if (HUDElement* component = Args::ReadComponent(frame, 1))
        component->*field = Vector2(frame.ReadNumber(2), frame.ReadNumber(3));
    return 0;
}

int GetPair(ScriptFrame& frame, Vector2 HUDElement::*field)
{
    // Two numbers go back whether or not the component exists, matching the returned count.
    const HUDElement* component = Args::ReadComponent(frame, 1);
    const Vector2 value = component != nullptr ? component->*field : Vector2(1.0f, 1.0f);
    frame.PushNumber(value.x);
    frame.PushNumber(value.y);
    return 2;
}

// A point of the component's local frame (-1 to +1 each way) in percent of the screen.
int PushScreenSpacePoint(ScriptFrame& frame, f32 x, f32 y)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    // The conversion needs the tree for its aspect factor, so a component without one is treated
    // like a missing component. Two nils are pushed because callers expect an x and a y.
    if (component == nullptr || component->tree == nullptr) {
        frame.PushNil();
        frame.PushNil();
        return 2;
    }
    // Turns the result from -1 to +1 into 0 to 100: -1 gives 0, 0 gives 50, 0.5 gives 75 and 1
    // gives 100. Points off the screen are not clamped, so 1.2 gives 110.
    const Vector2 p = component->LocalToScreenSpace(Vector2(x, y), component->tree->GetInverseAspectFactor());
    frame.PushNumber((p.x + 1.0f) * 50.0f);
    frame.PushNumber((p.y + 1.0f) * 50.0f);
    return 2;
}

int Match(ScriptFrame& frame, void (HUDElement::*match)(const HUDElement*))
{
    // The first component is the one adjusted; the second is passed as const and serves as the
    // reference. Both must exist, or nothing happens.
    HUDElement* component = Args::ReadComponent(frame, 1);
    const HUDElement* other = Args::ReadComponent(frame, 2);
    if (component != nullptr && other != nullptr)
        (component->*match)(other);
    return 0;
}

// Both default on-click actions: only an action of the user's own tree is taken.
int SetDefaultAction(ScriptFrame& frame, void (HUDTree::*set)(HUDAction*))
{
    HUDTree* tree = Args::ReadUserOrCurrentTree(frame, 1);
    // The tree is used without a null test of its own, so ReadActionOf has to give no action for a
    // null tree. An argument that names no action leaves the current default in place and does not
    // clear it.
    if (HUDAction* action = Args::ReadActionOf(frame, 2, tree))
        (tree->*set)(action);
    return 0;
}

} // namespace HUDAPI

using namespace HUDAPI;

// Passes the row table on to the base class; the package has no other set-up.
AIScriptAPI_HUD::AIScriptAPI_HUD() : ScriptTablePackage("hud", HUDAPI::hudRows) {}

AIScriptAPI_HUD& AIScriptAPI_HUD::GetInstance()
{
    // Built on the first call, and by the language's rule for local statics only once, even if
    // several threads arrive together.
    static AIScriptAPI_HUD package;
    return package;
}

// Templates ------------------------------------------------------------------------------------

int AIScriptAPI_HUD::NewTemplateInstance(ScriptFrame& frame)
{
    HUDTree* tree = Args::ReadUserTree(frame, 1);
    const String name = Args::ReadResourceName(frame, 2);
    // The resource is looked up only when there is a tree to put it in, so a bad user costs no
    // lookup. A missing tree and a missing template both end in the false below.
    Resource* resource = tree != nullptr ? Args::GetResource(ResourceType::HUDTemplate, name) : nullptr;
    if (resource == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    // Must outlive the NewTemplateInstance call, as prefix may point into it.
    String storage;
    const char* prefix = Args::ReadTag(frame, 3, storage);
    frame.PushBoolean(HUDTree::NewTemplateInstance(tree, static_cast<HUDTemplate*>(resource), prefix));
    // Drops the reference from GetResource once the instance has been made. The early return above
    // has nothing to release, because the resource is null there.
    resource->Release();
    return 1;
}

int AIScriptAPI_HUD::DestroyTemplateInstance(ScriptFrame& frame)
{
    HUDTree* tree = Args::ReadUserTree(frame, 1);
    String storage;
    const char* prefix = Args::ReadTag(frame, 2, storage);
    // A null prefix is replaced, so the tree code receives a valid C string. The tree itself is
    // passed on untested.
    HUDTree::DestroyTemplateInstance(tree, prefix != nullptr ? prefix : "");
    return 0;
}

// Creation and destruction ---------------------------------------------------------------------

int AIScriptAPI_HUD::NewComponent(ScriptFrame& frame)
{
    HUDTree* tree = Args::ReadUserOrCurrentTree(frame, 1);
    String storage;
    // The tag is optional and third here, after the component type; without it the component is
    // created with a null tag.
    const char* tag = frame.GetArgumentCount() >= 3 ? Args::ReadTag(frame, 3, storage) : nullptr;
    Args::PushComponent(frame, tree != nullptr ? tree->CreateComponent(Args::ReadUnsignedByte(frame, 2), tag) : nullptr);
    return 1;
}

int AIScriptAPI_HUD::NewAction(ScriptFrame& frame)
{
    HUDTree* tree = Args::ReadUserOrCurrentTree(frame, 1);
    String storage;
    // The tag counts only when exactly two arguments were given; with any other number the action
    // is created with a null tag.
    const char* tag = frame.GetArgumentCount() == 2 ? Args::ReadTag(frame, 2, storage) : nullptr;
    Args::PushAction(frame, tree != nullptr ? tree->CreateAction(tag) : nullptr);
    return 1;
}

int AIScriptAPI_HUD::NewTimer(ScriptFrame& frame)
{
    HUDTree* tree = Args::ReadUserOrCurrentTree(frame, 1);
    String storage;
    // Same rule as for actions: exactly two arguments, or the timer has a null tag.
    const char* tag = frame.GetArgumentCount() == 2 ? Args::ReadTag(frame, 2, storage) : nullptr;
    Args::PushTimer(frame, tree != nullptr ? tree->CreateTimer(tag) : nullptr);
    return 1;
}

int AIScriptAPI_HUD::DestroyComponent(ScriptFrame& frame)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    // The component's own tree does the destroying, so the script need not name a user. A
    // component that belongs to no tree is left alone.
    if (component != nullptr && component->tree != nullptr)
        component->tree->DestroyComponent(component);
    return 0;
}

int AIScriptAPI_HUD::DestroyAction(ScriptFrame& frame)
{
    HUDAction* action = Args::ReadAction(frame, 1);
    // Uses the owner recorded in the action, so it works for any user's action, not just one of
    // the current user.
    if (action != nullptr && action->GetOwner() != nullptr)
        action->GetOwner()->DestroyAction(action);
    return 0;
}

int AIScriptAPI_HUD::DestroyTimer(ScriptFrame& frame)
{
    HUDTimer* timer = Args::ReadTimer(frame, 1);
    // As with actions, the owner found in the timer does the work, and a timer without an owner is
    // left alone.
    if (timer != nullptr && timer->owner != nullptr)
        timer->owner->DestroyTimer(timer);
    return 0;
}

// Counts, enumeration and lookup by tag ------------------------------------------------------------

int AIScriptAPI_HUD::GetComponentCount(ScriptFrame& frame)
{
    // The lambda only chooses which count is taken; the user lookup and the 0 for a missing tree
    // are in PushCount.
    return PushCount(frame, [](const HUDTree& tree) { return tree.GetComponentCount(); });
}

int AIScriptAPI_HUD::GetActionCount(ScriptFrame& frame)
{
    return PushCount(frame, [](const HUDTree& tree) { return tree.GetActionCount(); });
}

int AIScriptAPI_HUD::GetTimerCount(ScriptFrame& frame)
{
    return PushCount(frame, [](const HUDTree& tree) { return tree.GetTimerCount(); });
}

int AIScriptAPI_HUD::GetComponentAt(ScriptFrame& frame)
{
    // Indices start at 0 and end one below what GetComponentCount reports to the script.
    return PushAt(frame, &HUDTree::GetComponentCount, &HUDTree::GetComponentAt, &Args::PushComponent);
}

int AIScriptAPI_HUD::GetActionAt(ScriptFrame& frame)
{
    return PushAt(frame, &HUDTree::GetActionCount, &HUDTree::GetActionAt, &Args::PushAction);
}

int AIScriptAPI_HUD::GetTimerAt(ScriptFrame& frame)
{
    return PushAt(frame, &HUDTree::GetTimerCount, &HUDTree::GetTimerAt, &Args::PushTimer);
}

int AIScriptAPI_HUD::GetComponent(ScriptFrame& frame)
{
    // Accepts the current user as well, while the count and index queries above need the user to
    // be named.
    return PushTagged<HUDElement>(frame, &HUDTree::FindComponent, &Args::PushComponent);
}

int AIScriptAPI_HUD::GetAction(ScriptFrame& frame)
{
    return PushTagged<HUDAction>(frame, &HUDTree::FindAction, &Args::PushAction);
}

int AIScriptAPI_HUD::GetTimer(ScriptFrame& frame)
{
    return PushTagged<HUDTimer>(frame, &HUDTree::FindTimer, &Args::PushTimer);
}

int AIScriptAPI_HUD::GetComponentTag(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    // The tag is asked of the tree, not of the component, so a component outside any tree gives
    // nil.
    PushTag(frame, component != nullptr && component->tree != nullptr ? component->tree->GetComponentTag(component) : nullptr);
    return 1;
}

int AIScriptAPI_HUD::GetActionTag(ScriptFrame& frame)
{
    const HUDAction* action = Args::ReadAction(frame, 1);
    // Mirrors GetComponentTag, with the action's owner as the tree that knows the tag.
    PushTag(frame, action != nullptr && action->GetOwner() != nullptr ? action->GetOwner()->GetActionTag(action) : nullptr);
    return 1;
}

int AIScriptAPI_HUD::GetTimerTag(ScriptFrame& frame)
{
    const HUDTimer* timer = Args::ReadTimer(frame, 1);
    PushTag(frame, timer != nullptr && timer->owner != nullptr ? timer->owner->GetTimerTag(timer) : nullptr);
    return 1;
}

// User defaults ----------------------------------------------------------------------------------

int AIScriptAPI_HUD::SetDefaultFont(ScriptFrame& frame)
{
    HUDTree* tree = Args::TreeOf(Args::ReadAnyUserOrCurrent(frame, 1));
    // The order of the test matters: the lambda uses tree unchecked and runs only after tree has
    // proved non-null. An empty name passes null as the font and still reports true.
    frame.PushBoolean(tree != nullptr && SetNamedResource<GFXFont>(frame, 2, ResourceType::Font,
                                                                   [tree](GFXFont* font) { tree->SetDefaultFont(font); }));
    return 1;
}

int AIScriptAPI_HUD::GetDefaultFontName(ScriptFrame& frame)
{
    const HUDTree* tree = Args::ReadUserOrCurrentTree(frame, 1);
    // With no tree, or a tree without a default font, a null resource is passed on for its name.
    Args::PushResourceName(frame, tree != nullptr ? tree->GetDefaultFont() : nullptr);
    return 1;
}

int AIScriptAPI_HUD::SetDefaultTextShadowColor(ScriptFrame& frame)
{
    if (HUDTree* tree = Args::ReadUserOrCurrentTree(frame, 1))
        tree->SetDefaultTextShadowColor(Args::ReadColor(frame, 2));
    return 0;
}

int AIScriptAPI_HUD::GetDefaultTextShadowColor(ScriptFrame& frame)
{
    const HUDTree* tree = Args::ReadUserOrCurrentTree(frame, 1);
    // Four values are pushed even without a tree, from the packed colour 0.
    Args::PushColor(frame, tree != nullptr ? tree->GetDefaultTextShadowColor() : 0u);
    return 4;
}

// Focus, cursor, modal mode and lookup ------------------------------------------------------------

int AIScriptAPI_HUD::SetFocus(ScriptFrame& frame)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    // True only if the component exists, belongs to a tree and that tree accepts the focus. Each
    // test guards the next through the short circuit.
    frame.PushBoolean(component != nullptr && component->tree != nullptr && component->tree->SetFocus(component));
    return 1;
}

int AIScriptAPI_HUD::KillFocus(ScriptFrame& frame)
{
    HUDTree* tree = Args::ReadUserTree(frame, 1);
    // Clearing the focus is SetFocus with no component. The script gets the tree's own answer, or
    // false when the user has no tree.
    frame.PushBoolean(tree != nullptr && tree->SetFocus(nullptr));
    return 1;
}

int AIScriptAPI_HUD::SetCursorVisible(ScriptFrame& frame)
{
    // Stored as 1 or 0, whatever value the script passed as true.
    if (HUDTree* tree = Args::ReadUserTree(frame, 1))
        tree->cursorVisible = frame.ReadBoolean(2) ? 1 : 0;
    return 0;
}

int AIScriptAPI_HUD::SetCursorPosition(ScriptFrame& frame)
{
    if (HUDTree* tree = Args::ReadUserTree(frame, 1))
        tree->SetCursorPosition(Args::ReadPosition(frame, 2));
    return 0;
}

int AIScriptAPI_HUD::GetCursorPosition(ScriptFrame& frame)
{
    const HUDTree* tree = Args::ReadUserTree(frame, 1);
    // A user without a tree gives the position for (0, 0), passed through the same conversion as a
    // real cursor position.
    Args::PushPosition(frame, tree != nullptr ? *tree->GetCursorPosition() : Vector2(0.0f, 0.0f));
    return 2;
}

int AIScriptAPI_HUD::ForceCursorShape(ScriptFrame& frame)
{
    // Only records the shape on the tree; nothing is redrawn or notified from here.
    if (HUDTree* tree = Args::ReadUserTree(frame, 1))
        tree->forcedCursorShape = Args::ReadSignedByte(frame, 2);
    return 0;
}

int AIScriptAPI_HUD::EnableOffscreenOutput(ScriptFrame& frame)
{
    HUDTree* tree = Args::ReadUserTree(frame, 1);
    // The texts and switches are read only when a tree exists, and the tree's success is what the
    // script receives.
    frame.PushBoolean(tree != nullptr && tree->EnableOffscreenOutput(frame.ReadText(2), frame.ReadBoolean(3)));
    return 1;
}

int AIScriptAPI_HUD::GetUnderCursorComponent(ScriptFrame& frame)
{
    const HUDTree* tree = Args::ReadUserTree(frame, 1);
    // Reports what the tree last recorded as under the cursor, with no new hit test;
    // GetComponentAtPoint asks for a given point instead.
    Args::PushComponent(frame, tree != nullptr ? tree->underCursor : nullptr);
    return 1;
}

int AIScriptAPI_HUD::GetUnderCursorListItem(ScriptFrame& frame)
{
    const HUDTree* tree = Args::ReadUserTree(frame, 1);
    // The item number means something only while the cursor is over the items part of a list, so
    // all of that is checked before it is used. Item 0 is a valid answer and is pushed as 0; nil
    // stands for no item.
    if (tree != nullptr && tree->underCursor != nullptr && tree->underCursor->kind == HUDComponentType::List &&
        tree->cursorPart == HUDTree::kPartListItems && tree->cursorItem >= 0)
        frame.PushNumber(static_cast<f32>(tree->cursorItem));
    else
        frame.PushNil();
    return 1;
}

int AIScriptAPI_HUD::GetFocusedComponent(ScriptFrame& frame)
{
    const HUDTree* tree = Args::ReadUserTree(frame, 1);
    Args::PushComponent(frame, tree != nullptr ? tree->GetFocus() : nullptr);
    return 1;
}

int AIScriptAPI_HUD::EnterModalMode(ScriptFrame& frame)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    // Like SetFocus, this is decided by the component's tree, and a refusal reaches the script as
    // false.
    frame.PushBoolean(component != nullptr && component->tree != nullptr && component->tree->EnterModalMode(component));
    return 1;
}

int AIScriptAPI_HUD::LeaveModalMode(ScriptFrame& frame)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    // The component is handed over so that the tree knows which one is leaving modal mode.
    if (component != nullptr && component->tree != nullptr)
        component->tree->LeaveModalMode(component);
    return 0;
}

int AIScriptAPI_HUD::GetComponentAtPoint(ScriptFrame& frame)
{
    const HUDTree* tree = Args::ReadUserTree(frame, 1);
    // The point goes through ReadPosition, so it is given in the same form as for
    // SetCursorPosition.
    Args::PushComponent(frame, tree != nullptr ? tree->GetComponentAtPoint(Args::ReadPosition(frame, 2)) : nullptr);
    return 1;
}

// Hidden and deprecated rows ---------------------------------------------------------------------

int AIScriptAPI_HUD::SetInitialAction(ScriptFrame& frame)
{
    HUDTree* tree = Args::ReadUserOrCurrentTree(frame, 1);
    // Follows the rule of SetDefaultAction: the action must come from this very tree, and no valid
    // action means no change.
    if (HUDAction* action = Args::ReadActionOf(frame, 2, tree))
        tree->SetInitialAction(action);
    return 0;
}

int AIScriptAPI_HUD::CheckValidity(ScriptFrame& frame)
{
    const HUDTree* tree = Args::ReadUserTree(frame, 1);
    frame.PushBoolean(tree != nullptr && tree->CheckValidity());
    return 1;
}

int AIScriptAPI_HUD::SetDefaultOnClickAction(ScriptFrame& frame)
{
    // Differs from the next handler only in the tree method it passes, so a change to the user or
    // action checks belongs in SetDefaultAction.
    return SetDefaultAction(frame, &HUDTree::SetDefaultOnClickAction);
}

int AIScriptAPI_HUD::SetDefaultOnClickedAction(ScriptFrame& frame)
{
    return SetDefaultAction(frame, &HUDTree::SetDefaultOnClickedAction);
}

// A shared empty handler: it ignores its arguments and pushes nothing, so a row that points here
// stays callable.
int AIScriptAPI_HUD::DoNothing(ScriptFrame&) { return 0; }

int AIScriptAPI_HUD::SetLabelIcon(ScriptFrame& frame)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    // The component test comes first because the lambda uses the pointer unchecked. An empty name
    // removes the icon and counts as success.
    frame.PushBoolean(component != nullptr &&
                      SetNamedResource<GFXTexture>(frame, 2, ResourceType::Texture, [component](GFXTexture* icon) { component->SetLabelIcon(icon); }));
    return 1;
}

int AIScriptAPI_HUD::SetMovieOnStopAction(ScriptFrame&) { return 0; }

int AIScriptAPI_HUD::GetListItemChildAt(ScriptFrame&) { return 0; }

int AIScriptAPI_HUD::SetListIconsHeight(ScriptFrame& frame)
{
    // The script gives percent and the component takes a fraction, so 5 becomes 0.05.
    if (HUDElement* component = Args::ReadComponent(frame, 1))
        component->SetListIconsHeight(frame.ReadNumber(2) * 0.01f);
    return 0;
}

int AIScriptAPI_HUD::RemoveListColumnAt(ScriptFrame& frame)
{
    if (Args::ReadComponent(frame, 1) != nullptr)
        LogBudget::GameError(LogCategory::Scripting, "TODO");
    return 0;
}

// Properties every component has: type, owner, z-order, containers ------------------------------

int AIScriptAPI_HUD::GetComponentType(ScriptFrame& frame)
{
    // A missing component gives nil and not a number, so it cannot be mistaken for one of the
    // component types.
    const HUDElement* component = Args::ReadComponent(frame, 1);
    if (component == nullptr)
        frame.PushNil();
    else
        frame.PushNumber(component->kind);
    return 1;
}

int AIScriptAPI_HUD::GetComponentUser(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    // Reached through the tree, since the component itself is only asked for its tree here.
    Args::PushUser(frame, component != nullptr && component->tree != nullptr ? component->tree->GetOwner() : nullptr);
    return 1;
}

int AIScriptAPI_HUD::IsComponentEqualTo(ScriptFrame& frame)
{
    // Compares the resolved objects, not the handles. Two handles that both resolve to no
    // component therefore compare equal.
    frame.PushBoolean(Args::ReadComponent(frame, 1) == Args::ReadComponent(frame, 2));
    return 1;
}

int AIScriptAPI_HUD::SetComponentZOrder(ScriptFrame& frame)
{
    // Goes through SetZOrder, not a write to zOrder, so the component can act on the change.
    if (HUDElement* component = Args::ReadComponent(frame, 1))
        component->SetZOrder(Args::ReadSignedByte(frame, 2));
    return 0;
}

int AIScriptAPI_HUD::GetComponentZOrder(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    // Nil marks the missing component, as 0 may be a real z-order.
    if (component == nullptr)
        frame.PushNil();
    else
        frame.PushNumber(component->zOrder);
    return 1;
}

// A container is taken only when it is a container of the same tree that neither is the component
// nor hangs below it: nesting a component into its own descendant would make a loop that is never
// drawn or freed, and one tree must not hold another user's components.
int AIScriptAPI_HUD::SetComponentContainer(ScriptFrame& frame)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    HUDElement* container = Args::ReadComponent(frame, 2);
    bool done = false;
    if (component != nullptr && container != nullptr) {
        // If panel A holds B, a request to put A into B walks up from B, meets A and is refused.
        // The arguments are in that order because the question is whether the component lies above
        // its new container.
        done = container->kind == HUDComponentType::Container && container->tree == component->tree &&
               !IsSelfOrAncestor(component, container);
        // RemoveChild is not called first, so leaving a former parent is up to AddChild.
        if (done)
            container->AddChild(component);
    } else if (component != nullptr && component->parent != nullptr) {
        // A second argument that names no component means detach. With no parent to leave, nothing
        // is done and the script gets false.
        component->parent->RemoveChild(component);
        done = true;
    }
    frame.PushBoolean(done);
    return 1;
}

int AIScriptAPI_HUD::GetComponentContainer(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    Args::PushComponent(frame, component != nullptr ? component->parent : nullptr);
    return 1;
}

int AIScriptAPI_HUD::GetContainerChildCount(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    // The count is direct children only; those nested deeper are counted by their own parent.
    frame.PushNumber(component != nullptr ? static_cast<f32>(component->children.GetCount()) : 0.0f);
    return 1;
}

int AIScriptAPI_HUD::GetContainerChildAt(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    const u32 index = frame.ReadIndex(2);
    // The bound is tested before the list is indexed, so an index equal to the count gives nil.
    Args::PushComponent(frame, component != nullptr && index < component->children.GetCount() ? component->children[index]
                                                                                               : nullptr);
    return 1;
}

int AIScriptAPI_HUD::SetContainerClipChildren(ScriptFrame& frame)
{
    if (HUDElement* component = Args::ReadComponent(frame, 1))
        component->SetContainerClipChildren(frame.ReadBoolean(2));
    return 0;
}

int AIScriptAPI_HUD::GetContainerClipChildren(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    // This bit lives in kindFlags and not in flags, which is why GetFlag cannot be used for it.
    frame.PushBoolean(component != nullptr && (component->kindFlags & HUDElement::kContainerClipChildren) != 0);
    return 1;
}

int AIScriptAPI_HUD::SetComponentOffscreenOutput(ScriptFrame& frame)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    // Only a component at the top of its hierarchy may have its own offscreen output; one inside a
    // container is refused with false.
    if (component == nullptr || component->parent != nullptr || component->tree == nullptr) {
        frame.PushBoolean(false);
        return 1;
    }
    frame.PushBoolean(component->tree->SetComponentOffscreenOutput(component, Args::ReadResourceName(frame, 2)));
    return 1;
}

// Geometry ---------------------------------------------------------------------------------------

int AIScriptAPI_HUD::SetComponentOrigin(ScriptFrame& frame)
{
    // The origin is stored as given, with no check that the number is a known one.
    if (HUDElement* component = Args::ReadComponent(frame, 1))
        component->origin = Args::ReadUnsignedByte(frame, 2);
    return 0;
}

int AIScriptAPI_HUD::GetComponentOrigin(ScriptFrame& frame) { return GetByte(frame, &HUDElement::origin, 0.0f); }

int AIScriptAPI_HUD::SetComponentPosition(ScriptFrame& frame)
{
    // Written straight to the field, whereas the size below goes through a setter.
    if (HUDElement* component = Args::ReadComponent(frame, 1))
        component->position = Args::ReadPosition(frame, 2);
    return 0;
}

int AIScriptAPI_HUD::GetComponentPosition(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    Args::PushPosition(frame, component != nullptr ? component->position : Vector2(0.0f, 0.0f));
    return 2;
}

int AIScriptAPI_HUD::SetComponentSize(ScriptFrame& frame)
{
    // SetSize must be used and the field not written directly, so that the component learns of the
    // new size.
    if (HUDElement* component = Args::ReadComponent(frame, 1))
        component->SetSize(Args::ReadSize(frame, 2));
    return 0;
}

int AIScriptAPI_HUD::GetComponentSize(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    Args::PushSize(frame, component != nullptr ? component->size : Vector2(0.0f, 0.0f));
    return 2;
}

int AIScriptAPI_HUD::SetComponentRotation(ScriptFrame& frame)
{
    if (HUDElement* component = Args::ReadComponent(frame, 1))
        component->rotation = Args::ReadRotation(frame, 2);
    return 0;
}

int AIScriptAPI_HUD::GetComponentRotation(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    // PushDegrees turns the stored angle into what the script sees, so the field itself must not
    // be pushed as a plain number.
    Args::PushDegrees(frame, component != nullptr ? component->rotation : 0.0f);
    return 1;
}

int AIScriptAPI_HUD::SetComponentAspectInvariant(ScriptFrame& frame)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    if (component == nullptr)
        return 0;
    const bool on = frame.ReadBoolean(2);
    // Acts only on a real change. The flag is known to differ from the wanted value here, so
    // flipping it with ^= sets it right, and repeating the same setting does not throw away the
    // text layout.
    if (on != ((component->flags & HUDElement::kFlagAspectInvariant) != 0)) {
        component->flags ^= HUDElement::kFlagAspectInvariant;
        // The layout was made under the old aspect rule and has to be redone. This is why SetFlag
        // alone would not do here.
        component->InvalidateTextLayout();
    }
    return 0;
}

int AIScriptAPI_HUD::IsComponentAspectInvariant(ScriptFrame& frame)
{
    return GetFlag(frame, HUDElement::kFlagAspectInvariant);
}

int AIScriptAPI_HUD::SetComponentAdjustedToNearestPixels(ScriptFrame& frame)
{
    // Unlike the aspect flag, this one is set with no further step.
    return SetFlag(frame, HUDElement::kFlagPixelAligned);
}

int AIScriptAPI_HUD::GetComponentScreenSpaceCenter(ScriptFrame& frame) { return PushScreenSpacePoint(frame, 0.0f, 0.0f); }

int AIScriptAPI_HUD::GetComponentScreenSpaceBottomLeftCorner(ScriptFrame& frame)
{
    // In the local frame y = -1 is the bottom edge and y = +1 the top, so the four corner handlers
    // differ only in signs. A corner that lands on (-1, -1) is reported as 0, 0.
    return PushScreenSpacePoint(frame, -1.0f, -1.0f);
}

int AIScriptAPI_HUD::GetComponentScreenSpaceTopLeftCorner(ScriptFrame& frame)
{
    return PushScreenSpacePoint(frame, -1.0f, 1.0f);
}

int AIScriptAPI_HUD::GetComponentScreenSpaceBottomRightCorner(ScriptFrame& frame)
{
    return PushScreenSpacePoint(frame, 1.0f, -1.0f);
}

int AIScriptAPI_HUD::GetComponentScreenSpaceTopRightCorner(ScriptFrame& frame)
{
    // The opposite extreme: a corner that lands on (1, 1) is reported as 100, 100.
    return PushScreenSpacePoint(frame, 1.0f, 1.0f);
}

int AIScriptAPI_HUD::MatchComponentScreenSpaceCenter(ScriptFrame& frame)
{
    // This handler and the four below differ only in the point they align; the handle checks are
    // in Match.
    return Match(frame, &HUDElement::MatchScreenSpaceCenter);
}

int AIScriptAPI_HUD::MatchComponentScreenSpaceBottomLeftCorner(ScriptFrame& frame)
{
    return Match(frame, &HUDElement::MatchScreenSpaceBottomLeftCorner);
}

int AIScriptAPI_HUD::MatchComponentScreenSpaceTopLeftCorner(ScriptFrame& frame)
{
    return Match(frame, &HUDElement::MatchScreenSpaceTopLeftCorner);
}

int AIScriptAPI_HUD::MatchComponentScreenSpaceBottomRightCorner(ScriptFrame& frame)
{
    return Match(frame, &HUDElement::MatchScreenSpaceBottomRightCorner);
}

int AIScriptAPI_HUD::MatchComponentScreenSpaceTopRightCorner(ScriptFrame& frame)
{
    return Match(frame, &HUDElement::MatchScreenSpaceTopRightCorner);
}

// Appearance and state ---------------------------------------------------------------------------

int AIScriptAPI_HUD::SetComponentOpacity(ScriptFrame& frame)
{
    // Goes through the setter, unlike the modes set with SetByte, although the getter below reads
    // the field directly.
    if (HUDElement* component = Args::ReadComponent(frame, 1))
        component->SetOpacity(Args::ReadSignedByte(frame, 2));
    return 0;
}

int AIScriptAPI_HUD::GetComponentOpacity(ScriptFrame& frame) { return GetByte(frame, &HUDElement::opacity, 0.0f); }

int AIScriptAPI_HUD::SetComponentVisible(ScriptFrame& frame)
{
    // Visibility and activity are changed through setters, while their getters test the matching
    // bit in flags.
    if (HUDElement* component = Args::ReadComponent(frame, 1))
        component->SetVisible(frame.ReadBoolean(2));
    return 0;
}

int AIScriptAPI_HUD::SetComponentActive(ScriptFrame& frame)
{
    if (HUDElement* component = Args::ReadComponent(frame, 1))
        component->SetActive(frame.ReadBoolean(2));
    return 0;
}

// Tests the component's own bit only; the state of its parents is not looked at.
int AIScriptAPI_HUD::IsComponentVisible(ScriptFrame& frame) { return GetFlag(frame, HUDElement::kFlagVisible); }

int AIScriptAPI_HUD::IsComponentActive(ScriptFrame& frame) { return GetFlag(frame, HUDElement::kFlagActive); }

int AIScriptAPI_HUD::SetComponentIgnoredByMouse(ScriptFrame& frame)
{
    return SetFlag(frame, HUDElement::kFlagIgnoredByMouse);
}

int AIScriptAPI_HUD::IsComponentIgnoredByMouse(ScriptFrame& frame)
{
    return GetFlag(frame, HUDElement::kFlagIgnoredByMouse);
}

int AIScriptAPI_HUD::SetComponentBackgroundImage(ScriptFrame& frame)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    // Same pattern as SetLabelIcon: false for a missing component or an unknown name, true for an
    // empty name, which clears the image.
    frame.PushBoolean(component != nullptr && SetNamedResource<GFXTexture>(frame, 2, ResourceType::Texture, [component](GFXTexture* image) {
                          component->SetBackgroundImage(image);
                      }));
    return 1;
}

int AIScriptAPI_HUD::GetComponentBackgroundImageName(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    Args::PushResourceName(frame, component != nullptr ? component->backgroundImage : nullptr);
    return 1;
}

// The three colour pairs differ only in the field. Setters read the colour from position 2 onward,
// and getters return four values.
int AIScriptAPI_HUD::SetComponentBackgroundColor(ScriptFrame& frame) { return SetColor(frame, &HUDElement::backgroundColor); }
int AIScriptAPI_HUD::GetComponentBackgroundColor(ScriptFrame& frame) { return GetColor(frame, &HUDElement::backgroundColor); }
int AIScriptAPI_HUD::SetComponentForegroundColor(ScriptFrame& frame) { return SetColor(frame, &HUDElement::foregroundColor); }
int AIScriptAPI_HUD::GetComponentForegroundColor(ScriptFrame& frame) { return GetColor(frame, &HUDElement::foregroundColor); }
int AIScriptAPI_HUD::SetComponentBorderColor(ScriptFrame& frame) { return SetColor(frame, &HUDElement::borderColor); }
int AIScriptAPI_HUD::GetComponentBorderColor(ScriptFrame& frame) { return GetColor(frame, &HUDElement::borderColor); }

// The three mode pairs store the script's number without checking that it is a known mode, and
// their getters give 0 for a missing component.
int AIScriptAPI_HUD::SetComponentFillMode(ScriptFrame& frame) { return SetByte(frame, &HUDElement::fillMode); }
int AIScriptAPI_HUD::GetComponentFillMode(ScriptFrame& frame) { return GetByte(frame, &HUDElement::fillMode, 0.0f); }
int AIScriptAPI_HUD::SetComponentBlendMode(ScriptFrame& frame) { return SetByte(frame, &HUDElement::blendMode); }
int AIScriptAPI_HUD::GetComponentBlendMode(ScriptFrame& frame) { return GetByte(frame, &HUDElement::blendMode, 0.0f); }
int AIScriptAPI_HUD::SetComponentShapeType(ScriptFrame& frame) { return SetByte(frame, &HUDElement::shapeType); }
int AIScriptAPI_HUD::GetComponentShapeType(ScriptFrame& frame) { return GetByte(frame, &HUDElement::shapeType, 0.0f); }

// Integer percent read as unsigned: every negative radius is the largest, 1.
int AIScriptAPI_HUD::SetComponentShapeRoundRectangleCornerRadius(ScriptFrame& frame)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    if (component == nullptr)
        return 0;
    // Percent becomes a fraction: 25 gives 0.25. A value of -1 turns into 4294967295 as unsigned,
    // far above 1 once scaled.
    const f32 radius = static_cast<f32>(static_cast<u32>(Args::ReadSigned(frame, 2))) * 0.01f;
    // Only the upper end needs a limit, since an unsigned source cannot be negative: 150 gives
    // 1.5, stored as 1.
    component->cornerRadius = radius < 1.0f ? radius : 1.0f;
    return 0;
}

int AIScriptAPI_HUD::GetComponentShapeRoundRectangleCornerRadius(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    // Undoes the scaling of the setter, so a stored 0.25 reads as 25. A radius that was cut off
    // reads as 100, not as the number first given.
    frame.PushNumber(component != nullptr ? component->cornerRadius * 100.0f : 0.0f);
    return 1;
}

int AIScriptAPI_HUD::SetComponentShapeEllipseMinAngle(ScriptFrame& frame)
{
    // Neither angle setter compares the two angles, so a minimum above the maximum is stored as it
    // is.
    if (HUDElement* component = Args::ReadComponent(frame, 1))
        component->ellipseMinAngle = Args::ReadDegrees(frame, 2);
    return 0;
}

int AIScriptAPI_HUD::GetComponentShapeEllipseMinAngle(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    Args::PushDegrees(frame, component != nullptr ? component->ellipseMinAngle : 0.0f);
    return 1;
}

int AIScriptAPI_HUD::SetComponentShapeEllipseMaxAngle(ScriptFrame& frame)
{
    if (HUDElement* component = Args::ReadComponent(frame, 1))
        component->ellipseMaxAngle = Args::ReadDegrees(frame, 2);
    return 0;
}

int AIScriptAPI_HUD::GetComponentShapeEllipseMaxAngle(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    // Pushed as a plain number because 360 is already in degrees. Together with the minimum's
    // fallback of 0, a missing component reads as a full ellipse.
    if (component == nullptr)
        frame.PushNumber(360.0f);
    else
        Args::PushDegrees(frame, component->ellipseMaxAngle);
    return 1;
}

int AIScriptAPI_HUD::SetComponentOpacityWaveModifier(ScriptFrame& frame)
{
    // Positions 2 to 6 are handed on in order: one small integer, then four numbers with no
    // scaling applied here.
    if (HUDElement* component = Args::ReadComponent(frame, 1))
        component->SetOpacityWaveModifier(Args::ReadSignedByte(frame, 2), frame.ReadNumber(3), frame.ReadNumber(4),
                                          frame.ReadNumber(5), frame.ReadNumber(6));
    return 0;
}

int AIScriptAPI_HUD::SetComponentBackgroundImageUVOffset(ScriptFrame& frame)
{
    // The offset is a plain pair and not a percentage, so a script's 0.5 is stored as 0.5.
    return SetPair(frame, &HUDElement::backgroundUVOffset);
}

int AIScriptAPI_HUD::GetComponentBackgroundImageUVOffset(ScriptFrame& frame)
{
    return GetPair(frame, &HUDElement::backgroundUVOffset);
}

int AIScriptAPI_HUD::SetComponentBackgroundImageUVScale(ScriptFrame& frame)
{
    return SetPair(frame, &HUDElement::backgroundUVScale);
}

int AIScriptAPI_HUD::GetComponentBackgroundImageUVScale(ScriptFrame& frame)
{
    return GetPair(frame, &HUDElement::backgroundUVScale);
}

int AIScriptAPI_HUD::SetComponentBackgroundImageAddressingMode(ScriptFrame& frame)
{
    if (HUDElement* component = Args::ReadComponent(frame, 1)) {
        // The two directions are set together, so a script that wants to change one has to pass
        // the other again.
        component->addressingModeU = Args::ReadSignedByte(frame, 2);
        component->addressingModeV = Args::ReadSignedByte(frame, 3);
    }
    return 0;
}

int AIScriptAPI_HUD::GetComponentBackgroundImageAddressingMode(ScriptFrame& frame)
{
    const HUDElement* component = Args::ReadComponent(frame, 1);
    // Both directions fall back to 1 for a missing component, so the two values promised by the
    // return are there.
    frame.PushNumber(component != nullptr ? component->addressingModeU : 1.0f);
    frame.PushNumber(component != nullptr ? component->addressingModeV : 1.0f);
    return 2;
}

int AIScriptAPI_HUD::SetComponentBackgroundImageFilteringMode(ScriptFrame& frame)
{
    return SetByte(frame, &HUDElement::backgroundFiltering);
}

int AIScriptAPI_HUD::GetComponentBackgroundImageFilteringMode(ScriptFrame& frame)
{
    // The fallback here is 4, unlike the 0 of the other byte getters.
    return GetByte(frame, &HUDElement::backgroundFiltering, 4.0f);
}

// Event handlers: only an action of the component's own tree is attached; a handle that names
// no action empties the slot.
int AIScriptAPI_HUD::AddComponentEventHandler(ScriptFrame& frame)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    // Worked out before the checks, so an unknown event type and a missing component take the same
    // way out.
    const u32 slot = EventSlotOf(frame.ReadIndex(2));
    if (component == nullptr || slot == kInvalidIndex)
        return 0;
    HUDAction* action = Args::ReadAction(frame, 3);
    // An action of another tree leaves the slot as it was, whereas a null action passes this test
    // and goes on to empty it.
    if (action != nullptr && action->GetOwner() != component->tree)
        return 0;
    // A slot holds one action, so adding a second handler for the same event replaces the first.
    component->eventActions[slot] = action;
    return 0;
}

int AIScriptAPI_HUD::RemoveComponentEventHandler(ScriptFrame& frame)
{
    HUDElement* component = Args::ReadComponent(frame, 1);
    const u32 slot = EventSlotOf(frame.ReadIndex(2));
    // Has the same effect as adding a handle that names no action. An empty slot may be cleared
    // again without harm.
    if (component != nullptr && slot != kInvalidIndex)
        component->eventActions[slot] = nullptr;
    return 0;
}

} // namespace Corvane::EngineCore
