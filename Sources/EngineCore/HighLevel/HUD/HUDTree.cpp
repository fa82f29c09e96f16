/*
 * Keeps a HUD's components, actions, timers, offscreen outputs and sound slots, and moves them on
 * once a frame. Creation enters an item in a set keyed by its own address, and most calls that
 * take a pointer look it up there before reading it, so a pointer to something destroyed is
 * refused. Update steps the sound fades, then the timers, which call actions, then the running
 * actions, then the stops still owed. Stops and destructions may come from inside that walk, so
 * running entries are emptied in place and closed up later. Destruction first takes an item out of
 * what names it, then frees it.
 */
#include "EngineCore/HighLevel/HUD/HUDTree.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/HighLevel/AI/AIVariable.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/Kernel/GameLimits.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDOutput.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/Sound/SoundBank.h"
#include "EngineCore/Kernel/INPDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogBudget.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderMap.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

namespace Corvane::EngineCore {

namespace {

// One pointer shared by every tree. The metrics are not copied, so the caller keeps them alive
// while they are set.
const HUDTree::ScreenMetrics* screenMetricsOverride = nullptr;

SNDDevice* SoundDevice()
{
    Kernel* kernel = Kernel::GetInstance();
    return kernel != nullptr ? kernel->GetSNDDevice() : nullptr;
}

// A tag is the text with its NUL; a null tag means none.
String TagKey(const char* tag) { return String(tag); }

// A line about a script's own tag goes through the game's log budget and quotes the start of
// it only: a script retrying a long tag in a loop cannot fill the log.
void WarnTagInUse(const char* what, const char* tag)
{
    if (LogBudget::Game().Admit(LogBudget::kQuotedBytes + 64))
        Log::WarningF(LogCategory::None, "Could not %s : tag '%.*s%s' already in use", what, LogBudget::kQuotedBytes, tag,
                      LogBudget::QuoteCut(tag));
}

// What the tree's tag table keeps for a tag: the key's record and its text.
u64 TagBytes(const char* tag) { return tag != nullptr ? sizeof(String) + std::strlen(tag) + 1 : 0; }

} // namespace

// Trees read the override in SetViewport only: one that has its viewport already keeps its old
// aspect until the next SetViewport. Null goes back to the real render target.
void HUDTree::SetScreenMetricsOverride(const ScreenMetrics* metrics) { screenMetricsOverride = metrics; }

HUDTree::HUDTree() = default;

// DestroyAll keeps the sound slots, only resetting them when a bank was set, so that the tree can
// be filled again. Their storage goes here.
HUDTree::~HUDTree()
{
    DestroyAll();
    soundSlots.RemoveAll(true, true);
    actionsToCall.RemoveAll(true, true);
}

// Enters the item under its tag and points tagText at the key the table holds, not at the caller's
// text, which may be gone after the call. That pointer is good only as long as the entry stays in
// the table. False means the tag was not entered.
template <typename T>
bool HUDTree::AddTag(StringHashTable<T*, MemoryCategory::HUD>& tags, const char* tag, T* item)
{
    const String key = TagKey(tag);
    u32 index;
    if (!tags.Add(key, item) || !tags.SearchIndex(key, index))
        return false;
    item->tagText = tags.GetKeyAt(index).GetBuffer();
    return true;
}

// Undoes AddTag. The entry is removed only when it still holds this very item, so an entry of the
// same text that belongs to another item is left alone.
template <typename T>
void HUDTree::RemoveTagOf(StringHashTable<T*, MemoryCategory::HUD>& tags, T* item)
{
    if (item->tagText == nullptr)
        return;
    u32 index;
    if (tags.SearchIndex(TagKey(item->tagText), index) && tags.GetValueAt(index) == item)
        tags.RemoveAt(index);
    // The text belonged to the table's key, which has just gone.
    item->tagText = nullptr;
}

// Creation -------------------------------------------------------------------------------

HUDElement* HUDTree::CreateComponent(u8 kind, const char* tag)
{
    // The refusals that need no object come first: a tag in use, the count per user, the budget.
    // Each gives null and leaves the tree as it was.
    u32 index;
    if (tag != nullptr && componentTags.SearchIndex(TagKey(tag), index)) {
        WarnTagInUse("create component", tag);
        return nullptr;
    }
    if (components.GetCount() >= GameLimits::GetHUDComponentsPerUser()) {
        if (LogBudget::Game().Admit(96))
            Log::WarningF(LogCategory::None, "Could not create component : the user holds %u components already",
                          components.GetCount());
        return nullptr;
    }
    // Its record is held of the game budget while it lives, on every user's HUD: the count per
    // user does not bound what many users hold.
    GameBudgetShare record;
    if (!record.Take(sizeof(HUDElement), "HUD component"))
        return nullptr;
    HUDElement* component = CORVANE_NEW(HUDElement, MemoryCategory::HUD);
    if (component == nullptr) {
        LogBudget::GameWarning(LogCategory::None, "Could not create component : no memory left");
        return nullptr;
    }
    // From here the component carries the budget share itself, so freeing the component gives it
    // back.
    component->recordShare = std::move(record);
    // The tag is held with the component: past the game budget no component is made.
    if (tag != nullptr && !component->tagShare.Take(TagBytes(tag), "HUD component tag")) {
        // Nothing lists the component yet, so freeing it is all there is to undo.
        Memory::Free(component, true);
        return nullptr;
    }
    component->SetType(kind);
    component->tree = this;
    // Key and value are both the component's address: this is the set that IsComponent searches.
    components.Add(component, component);
    // A new component has no parent and starts among the roots. Added at the end, it is then moved
    // by its zOrder, unless sorting is deferred.
    rootList.Add(component);
    UpdateZOrder(component);
    // The tag was found free above. If the table still does not take it, the component is kept and
    // returned without a tag.
    if (tag != nullptr && !AddTag(componentTags, tag, component))
        WarnTagInUse("tag component", tag);
    return component;
}

// Works as CreateComponent does, but has no count per user: only the game budget limits how many
// actions there are. The new action does not run until CallAction.
HUDAction* HUDTree::CreateAction(const char* tag)
{
    u32 index;
    if (tag != nullptr && actionTags.SearchIndex(TagKey(tag), index)) {
        WarnTagInUse("create action", tag);
        return nullptr;
    }
    HUDAction* action = CORVANE_NEW(HUDAction, MemoryCategory::HUD);
    if (action == nullptr) {
        LogBudget::GameWarning(LogCategory::None, "Could not create action : no memory left");
        return nullptr;
    }
    // Its record and tag are held of the game budget while it lives: past it no action is made.
    if (!action->TakeRecord() || (tag != nullptr && !action->tagShare.Take(TagBytes(tag), "HUD action tag"))) {
        // The action is in no list yet, so nothing has to be taken back but the object.
        Memory::Free(action, true);
        return nullptr;
    }
    action->SetOwner(this);
    actions.Add(action, action);
    if (tag != nullptr && !AddTag(actionTags, tag, action))
        WarnTagInUse("tag action", tag);
    return action;
}

// The timer comes back stopped, with an interval of 1 and no action. It ticks only after Start,
// and a tick without an action does nothing, since CallAction refuses null.
HUDTimer* HUDTree::CreateTimer(const char* tag)
{
    u32 index;
    if (tag != nullptr && timerTags.SearchIndex(TagKey(tag), index)) {
        WarnTagInUse("create timer", tag);
        return nullptr;
    }
    HUDTimer* timer = CORVANE_NEW(HUDTimer, MemoryCategory::HUD);
    if (timer == nullptr) {
        LogBudget::GameWarning(LogCategory::None, "Could not create timer : no memory left");
        return nullptr;
    }
    // Its record and tag are held of the game budget while it lives: past it no timer is made.
    if (!timer->share.Take(sizeof(HUDTimer) + TagBytes(tag), "HUD timer")) {
        Memory::Free(timer, true);
        return nullptr;
    }
    timer->owner = this;
    timers.Add(timer, timer);
    if (tag != nullptr && !AddTag(timerTags, tag, timer))
        WarnTagInUse("tag timer", tag);
    return timer;
}

// Destruction ----------------------------------------------------------------------------

// What goes must not stay named: the script and plug-in handles to it are cleared, event
// slots, list and button actions, tick actions and default click actions that held it are
// emptied, and the object reference arguments of every action program that name it read nil.
void HUDTree::ForgetReferencesTo(const void* object, bool isAction)
{
    // Handles are held by the current game's runtime. Without a game or a runtime there are none
    // to clear, and the rest of the work still goes on.
    if (Game* game = Kernel::GetInstance()->GetCurrentGame(); game != nullptr)
        if (AIRuntime* runtime = game->FindAIRuntime(); runtime != nullptr)
            runtime->ForgetHandlesTo(object);
    // Only programs that may name objects are walked: the others cannot hold it.
    for (HUDAction* action = firstNamingAction; action != nullptr; action = action->nextNaming)
        action->ForgetReferencesTo(object);
    // Components and timers hold actions only: a component or a timer going does not walk them
    // (200,000 timers made each destroyed timer walk all of them).
    if (!isAction)
        return;
    // Every component is compared whatever its kind. The test is on the address alone, so the
    // action is not read here.
    for (u32 i = 0; i < components.GetCount(); ++i) {
        HUDElement* component = components.GetValueAt(i);
        for (HUDAction*& slot : component->eventActions)
            if (slot == object)
                slot = nullptr;
        if (component->firstKindAction == object)
            component->firstKindAction = nullptr;
        if (component->secondKindAction == object)
            component->secondKindAction = nullptr;
    }
    for (u32 i = 0; i < timers.GetCount(); ++i)
        if (timers.GetValueAt(i)->action == object)
            timers.GetValueAt(i)->action = nullptr;
    if (defaultOnClickAction == object)
        defaultOnClickAction = nullptr;
    if (defaultOnClickedAction == object)
        defaultOnClickedAction = nullptr;
}

// Puts the action at the head of a doubly linked list that runs through the actions themselves, so
// linking and unlinking need no search and no memory.
void HUDTree::LinkNamingAction(HUDAction* action)
{
    // An action is in the list when it has a predecessor or is the head. Linking it a second time
    // would make the list loop.
    if (action->previousNaming != nullptr || firstNamingAction == action)
        return;
    action->nextNaming = firstNamingAction;
    if (firstNamingAction != nullptr)
        firstNamingAction->previousNaming = action;
    firstNamingAction = action;
}

void HUDTree::UnlinkNamingAction(HUDAction* action)
{
    // Three cases: an action with a predecessor is bridged over, the head hands its place to the
    // next one, and an action that is neither is not listed and is left alone.
    if (action->previousNaming != nullptr)
        action->previousNaming->nextNaming = action->nextNaming;
    else if (firstNamingAction == action)
        firstNamingAction = action->nextNaming;
    else
        return;
    if (action->nextNaming != nullptr)
        action->nextNaming->previousNaming = action->previousNaming;
    // LinkNamingAction reads previousNaming as the mark of being listed, so a stale value would
    // keep this action from being linked again.
    action->previousNaming = action->nextNaming = nullptr;
}

// A component's destructor destroys its children, and theirs, one call deeper a level: a long
// chain of containers would run the stack out. The descendants go first here, deepest first and
// in the order that recursion took (a parent's children last to first, each with everything
// below it), so that each destructor finds no child of the tree left.
void HUDTree::DestroyComponent(HUDElement* component)
{
    // The pointer is looked up before anything is read through it, so destroying the same
    // component twice does nothing the second time.
    if (!IsComponent(component))
        return;
    if (!component->children.IsEmpty()) {
        std::vector<HUDElement*> below; // before and above its descendants
        std::vector<HUDElement*> pending;
        // Pushed last to first, so that the first child is popped first. With children a and b,
        // and c below a, the visits are a, c, b. Walked backwards below, that destroys b, c, a and
        // then the component: no parent goes before what it holds.
        for (u32 i = component->children.GetCount(); i-- > 0;)
            pending.push_back(component->children[i]);
        while (!pending.empty()) {
            HUDElement* next = pending.back();
            pending.pop_back();
            if (!IsComponent(next))
                continue; // only forgotten by its parent's destructor
            below.push_back(next);
            for (u32 i = next->children.GetCount(); i-- > 0;)
                pending.push_back(next->children[i]);
        }
        for (auto gone = below.rbegin(); gone != below.rend(); ++gone)
            DestroyOneComponent(*gone);
    }
    DestroyOneComponent(component);
}

// Takes one component out of everything in the tree that names it, then frees it. DestroyComponent
// has already dealt with its descendants.
void HUDTree::DestroyOneComponent(HUDElement* component)
{
    if (!IsComponent(component))
        return;
    // DestroyAll has cleared the script handles for all components in one pass, so the walk for
    // each one is left out.
    if (destroyingAll == 0)
        ForgetReferencesTo(component, false);
    // An empty name takes the component out of its offscreen output, which also puts it back among
    // the roots. This must come before the removal from rootList below, or the list would keep a
    // pointer to freed memory.
    SetComponentOffscreenOutput(component, String());
    // From here on IsComponent says no, so a lookup made while the component is being torn down no
    // longer finds it.
    components.Remove(component);
    RemoveFirst(rootList, component);
    RemoveFirst(modalStack, component);
    RemoveTagOf(componentTags, component);
    // Input state points straight at components and is used without a lookup, as in
    // GetFocusedEditField, so no such pointer may outlive its component.
    for (HUDElement** tracked : {&hovered, &previousFocus, &focus, &clicked, &pressed, &underCursor})
        if (*tracked == component)
            *tracked = nullptr;
    Memory::Free(component, true);
}

void HUDTree::DestroyAction(HUDAction* action)
{
    if (!IsAction(action))
        return;
    // Being an action, it may sit in the slots of components and timers and in the default click
    // actions, so the full walk is made.
    ForgetReferencesTo(action, true);
    UnlinkNamingAction(action);
    actions.Remove(action);
    // The running entry is emptied, not closed up, while a walk is under way, so an action may be
    // destroyed from inside Update without moving the entries still to come.
    RemoveRunning(action);
    // Both this and RemoveRunning read their place in the list from the action itself, so they
    // must come before the free.
    DropOwedStop(action);
    RemoveFirst(actionsToCall, action);
    RemoveTagOf(actionTags, action);
    Memory::Free(action, true);
}

void HUDTree::DestroyTimer(HUDTimer* timer)
{
    if (!IsTimer(timer))
        return;
    // Only handles and action programs can name a timer, so components and other timers are not
    // walked.
    ForgetReferencesTo(timer, false);
    timers.Remove(timer);
    RemoveTagOf(timerTags, timer);
    Memory::Free(timer, true);
}

void HUDTree::DestroyAll()
{
    // Destroying an output puts its components back among the roots. Done first, it lets the loop
    // over the roots below reach them too.
    while (outputs.GetCount() > 0)
        DestroyOutputAt(0);
    // Everything goes together: the script handles to every component are forgotten in one pass,
    // and no component's going walks the others, the timers or the actions' programs, which all
    // go with it.
    if (components.GetCount() > 0)
        if (Game* game = Kernel::GetInstance()->GetCurrentGame(); game != nullptr)
            if (AIRuntime* runtime = game->FindAIRuntime(); runtime != nullptr) {
                std::vector<const void*> gone;
                gone.reserve(components.GetCount());
                for (u32 i = 0; i < components.GetCount(); ++i)
                    gone.push_back(components.GetValueAt(i));
                runtime->ForgetHandlesTo(gone);
            }
    // While this is set, DestroyOneComponent skips ForgetReferencesTo. The actions it would walk
    // are still alive at this point but are freed further down.
    destroyingAll = 1;
    // Each root's destructor destroys its children through DestroyComponent, which takes them out
    // of the set; the roots themselves go last.
    while (rootList.GetCount() > 0) {
        // The root leaves both the list and the set before its destructor runs. The loop takes
        // whatever is first each time, so it does not depend on what the destructor does to the
        // list.
        HUDElement* root = rootList[0];
        rootList.RemoveAt(0);
        components.Remove(root);
        Memory::Free(root, true);
    }
    // Components left in the set (none when the lists were kept) are freed all the same.
    while (components.GetCount() > 0) {
        HUDElement* left = components.GetValueAt(components.GetCount() - 1);
        DestroyComponent(left);
    }
    destroyingAll = 0;
    components.RemoveAll(true);
    // The tag table is emptied only now, because each child destroyed above looked up its own tag
    // in it. The tags of the roots were not removed one by one and go here.
    componentTags.RemoveAll(true);
    modalStack.RemoveAll(true, true);
    rootList.RemoveAll(true, true);
    // The actions are freed directly, without DestroyAction: every list and slot that could name
    // one is emptied in this same method.
    for (u32 i = 0; i < actions.GetCount(); ++i)
        Memory::Free(actions.GetValueAt(i), true);
    actions.RemoveAll(true);
    // The naming list runs through the actions just freed, so its head must not stay.
    firstNamingAction = nullptr;
    runningActions.RemoveAll(true, true);
    // This counts the empty entries of the list just cleared, so the two are reset together.
    emptyRunningEntries = 0;
    actionsToStop.RemoveAll(true, true);
    actionsToCall.RemoveAll(false, true);
    actionTags.RemoveAll(true);
    for (u32 i = 0; i < timers.GetCount(); ++i)
        Memory::Free(timers.GetValueAt(i), true);
    timers.RemoveAll(true);
    timerTags.RemoveAll(true);
    inputEventMappings.RemoveAll(true, true);
    // These go through their setters so that the counted references are given back. Dropping the
    // bank also stops the sounds it was playing.
    SetDefaultFont(nullptr);
    SetSoundBank(nullptr);
    // The roots were freed without DestroyOneComponent, which would have cleared these pointers
    // one by one.
    hovered = previousFocus = focus = clicked = pressed = underCursor = nullptr;
    mouseButtonsDown = 0;
    waveClock = 0.0f;
    defaultOnClickAction = nullptr;
    defaultOnClickedAction = nullptr;
}

// Lookups --------------------------------------------------------------------------------

bool HUDTree::IsComponent(const void* pointer) const
{
    u32 index;
    return pointer != nullptr && components.SearchIndex(pointer, index);
}

bool HUDTree::IsAction(const void* pointer) const
{
    u32 index;
    return pointer != nullptr && actions.SearchIndex(pointer, index);
}

bool HUDTree::IsTimer(const void* pointer) const
{
    u32 index;
    return pointer != nullptr && timers.SearchIndex(pointer, index);
}

// An item of another tree has no tag in this one.
const char* HUDTree::GetComponentTag(const HUDElement* component) const
{
    return component != nullptr && component->tree == this ? component->tagText : nullptr;
}

const char* HUDTree::GetActionTag(const HUDAction* action) const
{
    return action != nullptr && action->owner == this ? action->tagText : nullptr;
}

const char* HUDTree::GetTimerTag(const HUDTimer* timer) const
{
    return timer != nullptr && timer->owner == this ? timer->tagText : nullptr;
}

// The whole text must match. A null tag finds nothing, so a caller may pass on an optional tag
// unchecked.
HUDElement* HUDTree::FindComponent(const char* tag) const
{
    u32 index;
    return tag != nullptr && componentTags.SearchIndex(TagKey(tag), index) ? componentTags.GetValueAt(index) : nullptr;
}

HUDAction* HUDTree::FindAction(const char* tag) const
{
    u32 index;
    return tag != nullptr && actionTags.SearchIndex(TagKey(tag), index) ? actionTags.GetValueAt(index) : nullptr;
}

HUDTimer* HUDTree::FindTimer(const char* tag) const
{
    u32 index;
    return tag != nullptr && timerTags.SearchIndex(TagKey(tag), index) ? timerTags.GetValueAt(index) : nullptr;
}

// False can mean that no action has this tag, that it is running already, or that it did not
// start.
bool HUDTree::CallActionByTag(const char* tag)
{
    HUDAction* action = FindAction(tag);
    return action != nullptr && CallAction(action);
}

// Z-order --------------------------------------------------------------------------------

namespace {

// Moves one component to its place in a list whose other entries are already in ascending zOrder.
// Only this entry is moved, so a full sort is not needed after each change.
template <typename List>
void MoveIntoPlace(List& list, HUDElement* component)
{
    u32 count = list.GetCount();
    if (count < 2)
        return;
    // The count stands for not found, as no entry has that index.
    u32 at = count;
    for (u32 i = 0; i < count; ++i)
        if (list[i] == component) {
            at = i;
            break;
        }
    // A root shown on an offscreen output is not in rootList and ends here.
    if (at == count)
        return;
    // Raised: with orders 1, 2, 3, 5 and the first set to 4, it passes 2 and 3 and gives 2, 3, 4,
    // 5. At most one of the two loops moves anything.
    while (at + 1 < count && list[at + 1]->zOrder < component->zOrder) {
        list[at] = list[at + 1];
        list[++at] = component;
    }
    // Lowered or just added: 1, 3, 5 and a new 2 at the end give 1, 2, 3, 5. The test is strict,
    // so a new component stays after those of equal order.
    while (at > 0 && list[at - 1]->zOrder > component->zOrder) {
        list[at] = list[at - 1];
        list[--at] = component;
    }
}

} // namespace

// While sorting is deferred nothing moves, so many changes can be made cheaply. SortComponents has
// to be called after the flag is cleared to put the lists in order.
void HUDTree::UpdateZOrder(HUDElement* component)
{
    if ((treeFlags & kFlagSortingDeferred) != 0 || component == nullptr)
        return;
    if (component->parent != nullptr)
        MoveIntoPlace(component->parent->children, component);
    else
        MoveIntoPlace(rootList, component);
}

// The order for qsort, which passes pointers to the list's entries, hence the double indirection.
int HUDTree::CompareZOrder(const void* a, const void* b)
{
    const HUDElement* x = *static_cast<HUDElement* const*>(a);
    const HUDElement* y = *static_cast<HUDElement* const*>(b);
    if (x->zOrder != y->zOrder)
        return x->zOrder < y->zOrder ? -1 : 1;
    // qsort does not promise to keep equal items in order, so the place each had before the sort
    // decides. Two components of zOrder 2 that stood at 0 and 1 stay that way round.
    if (x->sortIndex != y->sortIndex)
        return x->sortIndex < y->sortIndex ? -1 : 1;
    if (x == y)
        return 0;
    // Reached only when both zOrder and sortIndex are equal. The addresses then still give one
    // consistent answer.
    return reinterpret_cast<std::uintptr_t>(x) < reinterpret_cast<std::uintptr_t>(y) ? -1 : 1;
}

void HUDTree::SortComponents(bool recursive)
{
    if ((treeFlags & kFlagSortingDeferred) != 0)
        return;
    // CompareZOrder settles ties by these numbers, so they must be written afresh before each
    // sort.
    for (u32 i = 0; i < rootList.GetCount(); ++i)
        rootList[i]->sortIndex = i;
    if (rootList.GetCount() > 1)
        std::qsort(rootList.GetItems(), rootList.GetCount(), sizeof(HUDElement*), &CompareZOrder);
    if (recursive)
        for (HUDElement* root : rootList)
            if (IsComponent(root))
                SortChildren(root, true);
}

void HUDTree::SortChildren(HUDElement* component, bool recursive)
{
    if ((treeFlags & kFlagSortingDeferred) != 0 || component == nullptr)
        return;
    // Only these two kinds have children to put in order; for the others the call does nothing.
    if (component->kind != HUDComponentType::Container && component->kind != HUDComponentType::List)
        return;
    Array<HUDElement*>& children = component->children;
    for (u32 i = 0; i < children.GetCount(); ++i)
        children[i]->sortIndex = i;
    if (children.GetCount() > 1)
        std::qsort(children.GetItems(), children.GetCount(), sizeof(HUDElement*), &CompareZOrder);
    if (recursive)
        for (HUDElement* child : children)
            if (IsComponent(child))
                SortChildren(child, true);
}

// Outputs --------------------------------------------------------------------------------

HUDOutput* HUDTree::GetOrCreateOutput(const String& name)
{
    u32 index;
    // An entry may exist with a null value. It then counts as missing, and its place is filled
    // below rather than a second entry added.
    if (outputs.SearchIndex(name, index) && outputs.GetValueAt(index) != nullptr)
        return outputs.GetValueAt(index);
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel != nullptr ? kernel->GetResourceFactory() : nullptr;
    if (factory == nullptr)
        return nullptr;
    // The name is taken relative to the kernel's resource folder, while the table is keyed by the
    // bare name.
    String path(kernel->GetResourceFolder());
    path.Append(name);
    Resource* map = factory->GetResource(ResourceType::RenderMap, path, String(), false);
    if (map == nullptr)
        return nullptr;
    HUDOutput* output = CORVANE_NEW(HUDOutput, MemoryCategory::HUD);
    if (output != nullptr) {
        output->SetRenderMap(static_cast<GFXRenderMap*>(map));
        output->flags |= HUDOutput::kFlagEnabled;
        if (outputs.SearchIndex(name, index))
            outputs.GetValueAt(index) = output;
        else
            outputs.Add(name, output);
    }
    // GetResource gave a reference, which is given back here whether or not an output was made.
    map->Release();
    return output;
}

// Moves a root between the screen list and the named output; an empty name brings it back to the
// screen. Only a component without a parent can move, as children go with their parent. False
// means that nothing moved, also when it is already where it was asked to be.
bool HUDTree::SetComponentOffscreenOutput(HUDElement* component, const String& name)
{
    if (component == nullptr || component->parent != nullptr)
        return false;
    if (!name.IsEmpty()) {
        HUDOutput* output = GetOrCreateOutput(name);
        if (output == nullptr || output->Holds(component))
            return false;
        // A component that cannot be listed stays on the screen; an output made for it goes.
        if (!output->AddElement(component)) {
            // Outputs are destroyed when their last component leaves, so an empty one here is the
            // one just made for this call.
            if (output->GetElements().IsEmpty())
                for (u32 i = 0; i < outputs.GetCount(); ++i)
                    if (outputs.GetValueAt(i) == output) {
                        DestroyOutputAt(i);
                        break;
                    }
            return false;
        }
        // A component lives in one list only: out of any other output.
        for (u32 i = 0; i < outputs.GetCount(); ++i) {
            HUDOutput* other = outputs.GetValueAt(i);
            if (other != output && other != nullptr && other->Holds(component)) {
                other->RemoveElement(component);
                if (other->GetElements().IsEmpty()) {
                    DestroyOutputAt(i);
                    // The component was in one other output at most, and destroying it has shifted
                    // the indexes, so the walk ends.
                    break;
                }
            }
        }
        // Done last, once the output surely lists the component: every failure above leaves it on
        // the screen.
        RemoveFirst(rootList, component);
        return true;
    }
    for (u32 i = 0; i < outputs.GetCount(); ++i) {
        HUDOutput* output = outputs.GetValueAt(i);
        if (output == nullptr || !output->Holds(component))
            continue;
        // It is put among the roots before it leaves the output, so it is in a list at every
        // moment.
        if (!Contains(rootList, component))
            rootList.Add(component);
        output->RemoveElement(component);
        if (output->GetElements().IsEmpty())
            DestroyOutputAt(i);
        return true;
    }
    return false;
}

// Switches the output's enabled bit only. Its components stay in it either way, and an unknown
// name gives false rather than making an output.
bool HUDTree::EnableOffscreenOutput(const String& name, bool enable)
{
    u32 index;
    if (!outputs.SearchIndex(name, index) || outputs.GetValueAt(index) == nullptr)
        return false;
    HUDOutput* output = outputs.GetValueAt(index);
    output->flags = enable ? (output->flags | HUDOutput::kFlagEnabled) : (output->flags & ~HUDOutput::kFlagEnabled);
    return true;
}

void HUDTree::DestroyOutputAt(u32 index)
{
    if (index >= outputs.GetCount())
        return;
    HUDOutput* output = outputs.GetValueAt(index);
    if (output != nullptr) {
        // Always the first element, as each removal moves the others down. The components are not
        // destroyed but go back to the screen.
        while (!output->GetElements().IsEmpty()) {
            HUDElement* component = output->GetElements()[0];
            if (!Contains(rootList, component))
                rootList.Add(component);
            output->RemoveElementAt(0);
        }
        Memory::Free(output, true);
    }
    // Later outputs move down by one, so a caller walking the table by index has to stop or step
    // back.
    outputs.RemoveAt(index);
}

// Viewport -------------------------------------------------------------------------------

void HUDTree::SetViewport(f32 x, f32 y, f32 width, f32 height)
{
    const f32 rectangle[4] = {x, y, width, height};
    SetViewport(rectangle);
}

// The rectangle must point at four values: x, y, width and height. Besides storing them, this
// works out the aspect factors from the size of the target.
void HUDTree::SetViewport(const f32* rectangle)
{
    if (ServiceTrace::IsRecording())
        ServiceTrace::RecordF("HUDTree::SetViewport %g %g %g %g", rectangle[0], rectangle[1], rectangle[2],
                              rectangle[3]);
    // Stored before the target is looked up: without a render target the new rectangle is kept,
    // while orientation and aspect stay as they were.
    for (u32 i = 0; i < 4; ++i)
        viewport[i] = rectangle[i];
    ScreenMetrics metrics;
    if (screenMetricsOverride != nullptr) {
        metrics = *screenMetricsOverride;
    } else {
        Kernel* kernel = Kernel::GetInstance();
        GFXRenderTarget* target = kernel != nullptr ? kernel->GetMainRenderTarget() : nullptr;
        if (target == nullptr)
            return;
        // A target that renders offscreen has its own size, which counts instead of that of its
        // context.
        if (target->GetOffscreenRendering()) {
            metrics.width = target->GetOffscreenWidth();
            metrics.height = target->GetOffscreenHeight();
        } else if (const GFXDeviceContext* screen = target->GetContext(); screen != nullptr) {
            metrics.width = screen->iWidth;
            metrics.height = screen->iHeight;
        }
        if (const GFXDevice* device = kernel->GetGFXDevice(); device != nullptr)
            metrics.orientation = device->GetViewportRotation();
    }
    screenOrientation = metrics.orientation;
    f32 w = f32(metrics.width);
    f32 h = f32(metrics.height);
    bool rotated = metrics.orientation == 90 || metrics.orientation == -90;
    // With a viewport of width 1 and height 1 on 1920 by 1080, this gives 1920 / 1080, about 1.78.
    // Turned by 90 degrees it gives 1080 / 1920, about 0.56. The correction factor is applied
    // after that.
    f32 numerator = rotated ? viewport[3] * h : viewport[2] * w;
    f32 divisor = rotated ? viewport[2] * w : viewport[3] * h;
    // A viewport or target without height would divide by zero. Both factors become 0 in that
    // case, not infinity.
    f32 aspect = std::fabs(divisor) < 1e-6f ? 0.0f : numerator / divisor;
    aspect *= metrics.aspectCorrection;
    aspectFactor = aspect;
    inverseAspectFactor = std::fabs(aspect) < 1e-6f ? 0.0f : 1.0f / aspect;
}

// Validity -------------------------------------------------------------------------------

bool HUDTree::CheckValidity() const
{
    // Looks for pointers to items that are no longer in the sets. It only reports, repairs
    // nothing, and goes on after the first find so that one call names them all. The result does
    // not depend on whether the log budget lets a line through.
    bool valid = true;
    // Only a count of the tags walked. Relaxed order is enough, as no other data is published
    // through it.
    tagWalks.fetch_add(componentTags.GetCount() + actionTags.GetCount() + timerTags.GetCount(),
                       std::memory_order_relaxed);
    for (u32 i = 0; i < componentTags.GetCount(); ++i)
        if (!IsComponent(componentTags.GetValueAt(i))) {
            if (LogBudget::Game().Admit(LogBudget::kQuotedBytes + 80))
                Log::WarningF(LogCategory::Debug, "Component with tagged as '%.*s%s' has been destroyed but is already referenced",
                              LogBudget::kQuotedBytes, componentTags.GetKeyAt(i).GetBuffer(),
                              LogBudget::QuoteCut(componentTags.GetKeyAt(i).GetBuffer()));
            valid = false;
        }
    for (u32 i = 0; i < actionTags.GetCount(); ++i)
        if (!IsAction(actionTags.GetValueAt(i))) {
            if (LogBudget::Game().Admit(LogBudget::kQuotedBytes + 80))
                Log::WarningF(LogCategory::Debug, "Action with tagged as '%.*s%s' has been destroyed but is already referenced",
                              LogBudget::kQuotedBytes, actionTags.GetKeyAt(i).GetBuffer(),
                              LogBudget::QuoteCut(actionTags.GetKeyAt(i).GetBuffer()));
            valid = false;
        }
    for (u32 i = 0; i < timerTags.GetCount(); ++i)
        if (!IsTimer(timerTags.GetValueAt(i))) {
            if (LogBudget::Game().Admit(LogBudget::kQuotedBytes + 80))
                Log::WarningF(LogCategory::Debug, "Timer with tagged as '%.*s%s' has been destroyed but is already referenced",
                              LogBudget::kQuotedBytes, timerTags.GetKeyAt(i).GetBuffer(),
                              LogBudget::QuoteCut(timerTags.GetKeyAt(i).GetBuffer()));
            valid = false;
        }
    for (u32 i = 0; i < components.GetCount(); ++i) {
        // Taken from the set itself, so it is alive and may be read. Its parent and children are
        // only compared by address until found.
        const HUDElement* c = components.GetValueAt(i);
        if (c->parent != nullptr && !IsComponent(c->parent)) {
            if (LogBudget::Game().Admit(96))
                Log::WarningF(LogCategory::Debug,
                              "Component %d has a parent that have been destroyed but that is already referenced", int(i));
            valid = false;
        }
        if (c->kind == HUDComponentType::Container || c->kind == HUDComponentType::List)
            for (const HUDElement* child : c->children)
                if (!IsComponent(child)) {
                    if (LogBudget::Game().Admit(96))
                        Log::WarningF(LogCategory::Debug,
                                      "Component %d has a child that have been destroyed but that is already referenced", int(i));
                    valid = false;
                }
    }
    for (u32 i = 0; i < timers.GetCount(); ++i) {
        const HUDTimer* t = timers.GetValueAt(i);
        if (t->action != nullptr && !IsAction(t->action)) {
            if (LogBudget::Game().Admit(96))
                Log::WarningF(LogCategory::Debug, "Timer %d is referencing an action that has been destroyed", int(i));
            valid = false;
        }
    }
    for (u32 i = 0; i < components.GetCount(); ++i) {
        const HUDElement* c = components.GetValueAt(i);
        // Four event actions, which every kind has, and two places for those that depend on the
        // kind. Places left null are passed over below.
        const HUDAction* checked[6] = {c->eventActions[HUDElement::kGainFocus], c->eventActions[HUDElement::kLooseFocus],
                                       c->eventActions[HUDElement::kMouseEnter], c->eventActions[HUDElement::kMouseLeave],
                                       nullptr, nullptr};
        // Which of the two fields is checked depends on the kind: both for buttons and checks, the
        // first for lists, the second for edits and sliders.
        switch (c->kind) {
        case HUDComponentType::Button:
        case HUDComponentType::Check:
            checked[4] = c->firstKindAction;
            checked[5] = c->secondKindAction;
            break;
        case HUDComponentType::List: checked[4] = c->firstKindAction; break;
        case HUDComponentType::Edit:
        case HUDComponentType::Slider: checked[4] = c->secondKindAction; break;
        default: break;
        }
        for (const HUDAction* action : checked)
            if (action != nullptr && !IsAction(action)) {
                if (LogBudget::Game().Admit(96))
                    Log::WarningF(LogCategory::Debug, "Component %d is referencing an action that has been destroyed",
                                  int(i));
                valid = false;
            }
    }
    return valid;
}

// Per frame ------------------------------------------------------------------------------

bool HUDTree::Update(f32 dt)
{
    Kernel* kernel = Kernel::GetInstance();
    // The only case that returns false: nothing is moved on once a shutdown has been asked for.
    if (kernel != nullptr && kernel->IsShutdownRequested())
        return false;
    // Fades go first, so a sound started by an action in this update takes its first fade step in
    // the next one.
    UpdateSoundFades(dt);
    for (u32 i = 0; i < timers.GetCount(); ++i) {
        HUDTimer* timer = timers.GetValueAt(i);
        // A tick whose action is still running is lost, since CallAction refuses it. An action
        // started here is listed before the count is taken below, so it also takes its first step
        // in this update.
        if (timer->Update(dt))
            CallAction(timer->action);
    }
    // The actions listed when the walk starts run once each, unless stopped before their turn;
    // those called meanwhile are listed after them and run from the next update. A stop or a
    // destroy during the walk empties the entry in place.
    ++runningWalks;
    const u32 n = runningActions.GetCount();
    // The second test covers a list that became shorter during the walk, as when an action empties
    // the whole tree.
    for (u32 j = 0; j < n && j < runningActions.GetCount(); ++j) {
        HUDAction* action = runningActions[j];
        if (action == nullptr)
            continue;
        // A deferred stop is carried out in place of the step: the action does not run again.
        if (action->stopSlot != kInvalidIndex) {
            DropOwedStop(action);
            RemoveRunningAt(j);
            continue;
        }
        bool finished = true;
        bool ok = action->Run(finished, dt);
        // The run may have stopped or destroyed this action: its entry is then empty.
        if ((!ok || finished) && j < runningActions.GetCount() && runningActions[j] == action)
            RemoveRunningAt(j);
    }
    --runningWalks;
    // What is left are stops owed to actions that had already had their turn or were not running.
    // Each pass drops the last entry, so the loop ends.
    while (actionsToStop.GetCount() > 0) {
        HUDAction* action = actionsToStop[actionsToStop.GetCount() - 1];
        DropOwedStop(action);
        RemoveRunning(action);
    }
    // With the walk over, entries may move again.
    CompactRunning();
    return true;
}

const Array<HUDAction*, MemoryCategory::HUD>& HUDTree::GetRunningActions() const
{
    // Closes the gaps first, so that outside a walk the caller sees no null entry. Only the layout
    // changes, not which actions run, hence the const_cast.
    const_cast<HUDTree*>(this)->CompactRunning();
    return runningActions;
}

void HUDTree::RemoveRunning(HUDAction* action)
{
    if (!action->IsListedRunning())
        return;
    RemoveRunningAt(action->runningSlot);
}

// Clears the mark, the action's own slot and the entry together; they must always agree. The entry
// must not be null. Outside a walk this may close up the list, after which other indexes no longer
// hold.
void HUDTree::RemoveRunningAt(u32 index)
{
    HUDAction* action = runningActions[index];
    action->SetListedRunning(false);
    action->runningSlot = kInvalidIndex;
    runningActions[index] = nullptr;
    ++emptyRunningEntries;
    CompactRunningIfSparse();
}

void HUDTree::CompactRunning()
{
    // A walk in progress counts on its indexes, so nothing is moved until the last one has ended.
    if (runningWalks > 0 || emptyRunningEntries == 0)
        return;
    u32 kept = 0;
    for (u32 i = 0; i < runningActions.GetCount(); ++i)
        if (HUDAction* action = runningActions[i]; action != nullptr) {
            // The entries keep their order and each action learns its new place. From A, null, B,
            // null come A at 0 and B at 1, and the last two entries are cut off.
            action->runningSlot = kept;
            runningActions[kept++] = action;
        }
    runningActions.RemoveAt(kept, runningActions.GetCount() - kept);
    emptyRunningEntries = 0;
}

// Each compaction follows at least as many stops as the entries it keeps.
void HUDTree::CompactRunningIfSparse()
{
    // With 8 entries, the fifth one emptied sets this off and 3 are kept. Stopping many actions
    // thus costs little for each of them.
    if (emptyRunningEntries > runningActions.GetCount() / 2)
        CompactRunning();
}

// Notes a stop for the next update. The action remembers its place in actionsToStop, which also
// marks it as owed, so asking twice lists it once.
void HUDTree::OweStop(HUDAction* action)
{
    if (action->stopSlot != kInvalidIndex)
        return;
    const u32 slot = actionsToStop.Add(action);
    if (slot != kInvalidIndex)
        action->stopSlot = slot;
}

void HUDTree::DropOwedStop(HUDAction* action)
{
    const u32 slot = action->stopSlot;
    if (slot == kInvalidIndex)
        return;
    // The last entry fills the gap, so no search or shifting is needed: dropping A from A, B, C
    // leaves C, B with C at 0. The order of owed stops does not matter.
    HUDAction* last = actionsToStop[actionsToStop.GetCount() - 1];
    actionsToStop[slot] = last;
    last->stopSlot = slot;
    actionsToStop.RemoveAt(actionsToStop.GetCount() - 1);
    // This must come after the last entry gets its new slot: when the action is itself the last
    // one, that line has just marked it as owed again.
    action->stopSlot = kInvalidIndex;
}

// Actions --------------------------------------------------------------------------------

// The pointer may name an action destroyed since: it is looked up before its mark is read.
bool HUDTree::IsActionRunning(const HUDAction* action) const { return IsAction(action) && action->IsListedRunning(); }

bool HUDTree::CallAction(HUDAction* action)
{
    // A running action is not started again. The caller gets false, and the run goes on
    // undisturbed.
    if (!IsAction(action) || action->IsListedRunning())
        return false;
    // Start comes before the listing, so an action that refuses to start is not stepped by Update.
    // The first step itself is left to Update.
    if (!action->Start())
        return false;
    const u32 slot = runningActions.Add(action);
    if (slot == kInvalidIndex)
        return false;
    action->SetListedRunning(true);
    action->runningSlot = slot;
    return true;
}

bool HUDTree::CallAction(HUDAction* action, const AIVariable* arguments, u32 count)
{
    // Checked here as well as in the plain call, because the arguments of an action that is
    // running must not be cleared beneath it.
    if (!IsAction(action) || action->IsListedRunning())
        return false;
    // Arguments left from an earlier call would otherwise stand in front of the new ones.
    action->ClearCallArguments();
    for (u32 i = 0; i < count && arguments != nullptr; ++i) {
        const AIVariable& argument = arguments[i];
        switch (argument.GetType()) {
        case AIVariable::kTypeBoolean: {
            // Each kind has its own stored size: one byte for a boolean, four for a number, and
            // for a string its characters with the closing NUL.
            u8 byte = argument.GetBooleanValue() ? 1 : 0;
            action->AppendCallArgument(HUDActionValueKind::Boolean, &byte, 1);
            break;
        }
        case AIVariable::kTypeNumber: {
            f32 number = argument.GetNumberValue();
            action->AppendCallArgument(HUDActionValueKind::Number, &number, 4);
            break;
        }
        case AIVariable::kTypeString: {
            const String& text = argument.GetStringValue();
            // Tells the two reasons for a failure apart. With all slots taken, the extra string is
            // dropped and the action still runs; with a slot free, it was the budget that refused.
            const bool hasSlot = action->GetCallArgumentCount() < HUDAction::kSlotCount;
            // The game budget had no room for it: the action does not run.
            if (!action->AppendCallArgument(HUDActionValueKind::String, text.GetBuffer(),
                                            text.GetCharacterCount() + 1) && hasSlot)
                return false;
            break;
        }
        default:
            // A value of another type takes no slot, so those after it move up: a number, such a
            // value and a string arrive as two arguments.
            LogBudget::GameWarning(LogCategory::Scripting, "Unsupported argument type");
            break;
        }
    }
    return CallAction(action);
}

// Takes the action off the running list without running the rest of it; FinishAction is the call
// that does. Deferred, it stays listed until the next update reaches it.
void HUDTree::StopAction(HUDAction* action, bool deferred)
{
    if (!IsAction(action))
        return;
    if (deferred) {
        OweStop(action);
        return;
    }
    // An owed stop is settled by this one. Left behind, it would stop the action again if it were
    // called before the next update.
    DropOwedStop(action);
    RemoveRunning(action);
}

void HUDTree::RunToEnd(HUDAction* action)
{
    // The limit on steps bounds a program that would not end by itself.
    action->RunToEnd(runToEndStepLimit);
}

void HUDTree::FinishAction(HUDAction* action, bool deferred)
{
    if (!IsAction(action))
        return;
    RunToEnd(action);
    // The run may have destroyed the action.
    StopAction(action, deferred);
}

// A running action also leaves the stops it was owed; an owed stop of an action that is not
// running stays.
void HUDTree::StopAllActions(bool deferred)
{
    // Counts as a walk, so that RemoveRunningAt does not close up the list: entries moving down
    // would be passed over by the index.
    ++runningWalks;
    for (u32 i = 0; i < runningActions.GetCount(); ++i) {
        HUDAction* action = runningActions[i];
        if (action == nullptr)
            continue;
        if (deferred) {
            OweStop(action);
            continue;
        }
        DropOwedStop(action);
        RemoveRunningAt(i);
    }
    --runningWalks;
    // Called from within Update, this does nothing, as the outer walk still holds the count above
    // zero.
    CompactRunningIfSparse();
}

void HUDTree::FinishAllActions(bool deferred)
{
    // A snapshot: finishing an action may start, stop or destroy others.
    Array<HUDAction*, MemoryCategory::HUD> running(runningActions);
    // The looked-up address decides, because finishing one action may have destroyed a later one
    // in the snapshot.
    for (HUDAction* action : running)
        if (action != nullptr && IsAction(action))
            RunToEnd(action);
    StopAllActions(deferred);
}

void HUDTree::PauseAllActions()
{
    // Reaches only the actions running now. One called afterwards is not paused by this.
    for (HUDAction* action : runningActions)
        if (action != nullptr)
            action->SetPaused(true);
}

void HUDTree::ResumeAllActions()
{
    for (HUDAction* action : runningActions)
        if (action != nullptr)
            action->SetPaused(false);
}

// Focus and modal stack ------------------------------------------------------------------

bool HUDTree::SetFocus(HUDElement* component)
{
    // Null or a component that has gone takes the focus away, and that counts as success.
    if (component == nullptr || !IsComponent(component)) {
        focus = nullptr;
        return true;
    }
    // A refused component leaves the focus where it was.
    if (!component->HasFlags(HUDElement::kFlagVisible | HUDElement::kFlagActive | HUDElement::kFlagFocusable))
        return false;
    focus = component;
    return true;
}

HUDElement* HUDTree::GetFocusedEditField() const
{
    return focus != nullptr && focus->kind == HUDComponentType::Edit ? focus : nullptr;
}

const char* HUDTree::GetEditText(const HUDElement* component)
{
    return component != nullptr ? component->text.GetBuffer() : "";
}

void HUDTree::SetEditText(HUDElement* component, const char* text)
{
    if (component != nullptr)
        component->SetEditText(String(text != nullptr ? text : ""));
}

bool HUDTree::EnterModalMode(HUDElement* component)
{
    // A component stands on the stack once at most, so a single LeaveModalMode is enough to take
    // it off.
    if (!IsComponent(component) || Contains(modalStack, component))
        return false;
    modalStack.Add(component);
    return true;
}

bool HUDTree::LeaveModalMode(HUDElement* component)
{
    RemoveFirst(modalStack, component);
    return true;
}

// Cursor and defaults --------------------------------------------------------------------

void HUDTree::SetCursorPosition(const Vector2& position)
{
    Kernel* kernel = Kernel::GetInstance();
    INPDevice* input = kernel != nullptr ? kernel->GetINPDevice() : nullptr;
    // The move is also fed to the input device, so that it goes through the same way as a real
    // mouse move. Display 0 stands in for a tree without an owner or an owner without a display.
    if (input != nullptr && input->IsInitialized()) {
        const f32 point[2] = {position.x, position.y};
        input->PushMouseMove(owner != nullptr && owner->GetDisplay() != GamePlayer::kNoDisplay ? owner->GetDisplay() : 0,
                             point);
        cursorSetByScript = 1;
    }
    // Set in every case, so the position is known to the tree even without an input device.
    cursorPosition = position;
}

void HUDTree::SetDefaultFont(GFXFont* value)
{
    if (value == defaultFont)
        return;
    // The tree holds one counted reference to its font. The new one is taken before the old one is
    // released.
    if (value != nullptr)
        value->AddRef();
    if (defaultFont != nullptr)
        defaultFont->Release();
    defaultFont = value;
}

void HUDTree::AddInputEventMapping(u8 kind, u32 filter, u32 destination, const String& modelName)
{
    InputEventMapping mapping;
    // The kind goes into the top 8 bits and the filter below it: kind 2 and filter 5 give
    // 0x02000005. A filter has to fit in 24 bits, or it would change the kind.
    mapping.key = (u32(kind) << 24) | filter;
    mapping.destination = destination;
    mapping.modelName = modelName;
    inputEventMappings.Add(mapping);
}

bool HUDTree::IsVirtualKeyboardNeeded() const
{
    // Needed only while an edit field has the focus, and only when the first game has the
    // automatic keyboard option on.
    if (focus == nullptr || focus->kind != HUDComponentType::Edit)
        return false;
    Kernel* kernel = Kernel::GetInstance();
    GameFactory* games = kernel != nullptr ? kernel->GetGameFactory() : nullptr;
    Game* first = games != nullptr ? games->GetGameAt(0) : nullptr;
    return first != nullptr && first->GetOption(Game::kOptionAutomaticVirtualKeyboard) != 0;
}

// Sounds ---------------------------------------------------------------------------------

namespace {

// A paused channel counts as playing: it still belongs to its slot and can be resumed. A slot
// without a channel holds -1 and gives false.
bool ChannelPlaying(SNDDevice* device, i32 channel)
{
    return device != nullptr && channel >= 0 && (device->IsChannelPlaying(channel) || device->IsChannelPaused(channel));
}

} // namespace

void HUDTree::SetSoundBank(SoundBank* bank)
{
    if (bank == soundBank)
        return;
    if (soundBank != nullptr) {
        // This leaves some slots alone, such as those already fading to a stop and all of them on
        // a suspended device. The loop below stops the rest.
        StopAllSounds(0.0f);
        // Fades only advance while a bank is set: a sound fading out to a stop would otherwise
        // play for ever once the bank is gone.
        SNDDevice* device = SoundDevice();
        for (SoundInfo& slot : soundSlots) {
            if (slot.channel >= 0 && device != nullptr)
                device->StopChannel(slot.channel);
            // The slots stay in the list but are cleared, as the next bank gives the same indexes
            // to other sounds.
            slot.channel = -1;
            slot.flags = 0;
            slot.fadeSpeed = 0.0f;
        }
        soundBank->Release();
    }
    soundBank = bank;
    if (bank != nullptr)
        bank->AddRef();
}

// Gives the slot of an index and makes it, with those before it, when first asked for. The pointer
// leads into the list, so use it before another call can make the list grow.
HUDTree::SoundInfo* HUDTree::SoundSlot(u32 index)
{
    // Only indexes the bank can hold: a far index would grow the slot list without bound.
    if (soundBank == nullptr || index >= soundBank->GetSlotCount())
        return nullptr;
    while (soundSlots.GetCount() <= index)
        if (soundSlots.Add(SoundInfo()) == kInvalidIndex)
            return nullptr;
    return &soundSlots[index];
}

// The lookup for questions only: it never adds a slot, so asking about a sound that was not played
// costs nothing.
const HUDTree::SoundInfo* HUDTree::ExistingSoundSlot(u32 index) const
{
    if (soundBank == nullptr || index >= soundBank->GetSlotCount() || index >= soundSlots.GetCount())
        return nullptr;
    return &soundSlots[index];
}

void HUDTree::UpdateSoundFades(f32 dt)
{
    SNDDevice* device = SoundDevice();
    // On a suspended device the fades stand still and go on from the same volume afterwards.
    if (soundBank == nullptr || soundSlots.IsEmpty() || device == nullptr || device->IsSuspended())
        return;
    for (SoundInfo& slot : soundSlots) {
        // The sound ended by itself. The channel is forgotten so that the slot no longer acts on
        // it.
        if (slot.channel >= 0 && !ChannelPlaying(device, slot.channel)) {
            slot.channel = -1;
            continue;
        }
        if (slot.fadeSpeed == 0.0f)
            continue;
        // When this step would reach or pass the target, the volume is set to it exactly. At 0.95
        // with target 1, speed 0.5 and a step of 0.2 seconds, the change of 0.1 exceeds the 0.05
        // left, so it becomes 1.
        if (std::fabs(slot.fadeSpeed * dt) >= std::fabs(slot.fadeTarget - slot.currentVolume)) {
            slot.currentVolume = slot.fadeTarget;
            slot.fadeSpeed = 0.0f;
            if (slot.channel >= 0) {
                device->SetSoundChannelVolume(slot.channel, slot.currentVolume);
                // Pause and stop are not both pending: PauseSound refuses while either is, and
                // StopSlot clears the two before setting its own.
                if ((slot.flags & kSoundPauseAtFadeEnd) != 0) {
                    device->PauseChannel(slot.channel, true);
                } else if ((slot.flags & kSoundStopAtFadeEnd) != 0) {
                    device->StopChannel(slot.channel);
                    slot.channel = -1;
                }
            }
            slot.flags &= ~(kSoundPauseAtFadeEnd | kSoundStopAtFadeEnd);
        } else {
            slot.currentVolume += slot.fadeSpeed * dt;
            if (slot.channel >= 0)
                device->SetSoundChannelVolume(slot.channel, slot.currentVolume);
        }
    }
}

// Three cases: an idle slot starts the sound, one that is paused or fading out is brought back,
// and one that plays normally is left as it is, its volume and looping included.
void HUDTree::PlaySound(u32 index, bool loop, f32 volume, f32 fadeTime)
{
    SoundInfo* slot = SoundSlot(index);
    SNDDevice* device = SoundDevice();
    if (slot == nullptr || device == nullptr)
        return;
    SNDSound* sound = soundBank->GetSound(index);
    if (sound == nullptr)
        return;
    bool fade = fadeTime >= 1e-6f;
    if (!ChannelPlaying(device, slot->channel)) {
        slot->flags &= ~(kSoundPauseAtFadeEnd | kSoundStopAtFadeEnd);
        slot->volume = volume;
        slot->fadeTarget = volume;
        slot->currentVolume = fade ? 0.0f : volume;
        // Speed is volume per second: up to 0.8 in 2 seconds starts at 0 and rises by 0.4 a
        // second. Without a fade the sound starts at full volume.
        slot->fadeSpeed = fade ? volume / fadeTime : 0.0f;
        slot->channel = device->PlaySound(sound, loop, 0, nullptr, nullptr, slot->currentVolume, 0.5f, 0.0f, 0.0f, 1.0f);
        // Any negative answer means no channel, and the slot has one value for that.
        if (slot->channel < 0)
            slot->channel = -1;
        return;
    }
    bool paused = device->IsChannelPaused(slot->channel);
    if (!paused && (slot->flags & (kSoundPauseAtFadeEnd | kSoundStopAtFadeEnd)) == 0)
        return;
    slot->flags &= ~(kSoundPauseAtFadeEnd | kSoundStopAtFadeEnd);
    slot->volume = volume;
    if (fade) {
        if (paused) {
            slot->currentVolume = 0.0f;
            device->SetSoundChannelVolume(slot->channel, 0.0f);
        }
        slot->fadeTarget = volume;
        // A sound caught while fading out turns round from where it is: from 0.3 to 0.8 in half a
        // second makes a speed of 1 a second. A paused one starts from 0.
        slot->fadeSpeed = (volume - slot->currentVolume) / fadeTime;
    } else {
        slot->currentVolume = slot->fadeTarget = volume;
        slot->fadeSpeed = 0.0f;
        device->SetSoundChannelVolume(slot->channel, volume);
    }
    // Resumed only after the volume is set, so the sound is not heard for a moment at its old
    // level.
    device->PauseChannel(slot->channel, false);
    device->SetChannelLooping(slot->channel, loop);
}

void HUDTree::PauseSound(u32 index, f32 fadeTime)
{
    SoundInfo* slot = SoundSlot(index);
    SNDDevice* device = SoundDevice();
    // Nothing is done when the sound is paused already or on its way to a pause or a stop, so a
    // later pause does not replace a stop that is under way.
    if (slot == nullptr || device == nullptr || !ChannelPlaying(device, slot->channel) ||
        device->IsChannelPaused(slot->channel) || (slot->flags & (kSoundPauseAtFadeEnd | kSoundStopAtFadeEnd)) != 0)
        return;
    if (fadeTime < 1e-6f) {
        device->PauseChannel(slot->channel, true);
        return;
    }
    slot->flags |= kSoundPauseAtFadeEnd;
    slot->fadeTarget = 0.0f;
    // Negative, since the volume falls: from 0.6 in 3 seconds is -0.2 a second. The slot's volume
    // field is left alone, as ResumeSound goes back to it.
    slot->fadeSpeed = -slot->currentVolume / fadeTime;
}

void HUDTree::ResumeSound(u32 index, f32 fadeTime)
{
    SoundInfo* slot = SoundSlot(index);
    SNDDevice* device = SoundDevice();
    if (slot == nullptr || device == nullptr || slot->channel < 0)
        return;
    bool paused = device->IsChannelPaused(slot->channel);
    // A sound that is neither paused nor fading out has nothing to be resumed from.
    if (!paused && (slot->flags & (kSoundPauseAtFadeEnd | kSoundStopAtFadeEnd)) == 0)
        return;
    slot->flags &= ~(kSoundPauseAtFadeEnd | kSoundStopAtFadeEnd);
    if (fadeTime >= 1e-6f) {
        if (paused) {
            slot->currentVolume = 0.0f;
            device->SetSoundChannelVolume(slot->channel, 0.0f);
        }
        // Goes back to the volume last asked for, not to the level the fade had come down to.
        slot->fadeTarget = slot->volume;
        slot->fadeSpeed = (slot->volume - slot->currentVolume) / fadeTime;
    } else {
        slot->currentVolume = slot->fadeTarget = slot->volume;
        slot->fadeSpeed = 0.0f;
        device->SetSoundChannelVolume(slot->channel, slot->volume);
    }
    device->PauseChannel(slot->channel, false);
}

void HUDTree::StopSlot(SoundInfo& slot, f32 fadeTime)
{
    SNDDevice* device = SoundDevice();
    if (device == nullptr || !ChannelPlaying(device, slot.channel) || (slot.flags & kSoundStopAtFadeEnd) != 0)
        return;
    // A stop takes the place of a pending pause, so the end of the fade stops the sound.
    slot.flags &= ~(kSoundPauseAtFadeEnd | kSoundStopAtFadeEnd);
    if (fadeTime < 1e-6f) {
        // The channel is forgotten only when the device says that it stopped. Otherwise the slot
        // keeps it, and UpdateSoundFades drops it once it has ended.
        if (device->StopChannel(slot.channel))
            slot.channel = -1;
        return;
    }
    slot.flags |= kSoundStopAtFadeEnd;
    slot.fadeTarget = 0.0f;
    slot.fadeSpeed = -slot.currentVolume / fadeTime;
}

void HUDTree::StopSound(u32 index, f32 fadeTime)
{
    if (SoundInfo* slot = SoundSlot(index); slot != nullptr)
        StopSlot(*slot, fadeTime);
}

void HUDTree::StopAllSounds(f32 fadeTime)
{
    SNDDevice* device = SoundDevice();
    if (device == nullptr || device->IsSuspended())
        return;
    for (SoundInfo& slot : soundSlots)
        StopSlot(slot, fadeTime);
}

void HUDTree::SetSoundVolume(u32 index, f32 volume)
{
    SoundInfo* slot = SoundSlot(index);
    SNDDevice* device = SoundDevice();
    if (slot == nullptr || slot->channel < 0)
        return;
    // Both are set: the level heard now and the one ResumeSound returns to. A slot without a
    // channel is refused, as PlaySound brings its own volume.
    slot->volume = slot->currentVolume = volume;
    if (device != nullptr)
        device->SetSoundChannelVolume(slot->channel, volume);
}

f32 HUDTree::GetSoundPlaybackProgress(u32 index) const
{
    const SoundInfo* slot = ExistingSoundSlot(index);
    SNDDevice* device = SoundDevice();
    return slot != nullptr && slot->channel >= 0 && device != nullptr ? device->GetChannelPlaybackProgress(slot->channel)
                                                                      : 0.0f;
}

bool HUDTree::IsSoundPlaying(u32 index) const
{
    const SoundInfo* slot = ExistingSoundSlot(index);
    // A paused sound counts as playing here. One that has ended does so too until the next
    // UpdateSoundFades clears its channel.
    return slot != nullptr && slot->channel >= 0;
}

bool HUDTree::IsSoundPaused(u32 index) const
{
    const SoundInfo* slot = ExistingSoundSlot(index);
    SNDDevice* device = SoundDevice();
    return slot != nullptr && slot->channel >= 0 && device != nullptr && device->IsChannelPaused(slot->channel);
}

} // namespace Corvane::EngineCore
