// Runs arbitrary bytes as HUD action programs on a small tree of a user of a current game.
// Pointer arguments whose last payload byte is 0xAA are turned into one of the tree's handles,
// the user, an object or a stale address, chosen by their first byte; every other pointer is
// kept as it is and must be refused by the handle checks. Runs are bounded: a few frames, and
// finishing is limited to a few steps.

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTimer.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace Corvane::EngineCore;

namespace {

struct World {
    Game* game = nullptr;
    GamePlayer* user = nullptr;
    Object object;
};

World& Setup()
{
    static World* world = [] {
        Log::Enable(0);
        Kernel* kernel = Kernel::GetInstance();
        kernel->Init(1);
        World* made = new World;
        made->game = CORVANE_NEW(Game, MemoryCategory::None);
        kernel->SetCurrentGame(made->game);
        made->game->Release();
        made->user = made->game->CreatePlayer(1);
        made->object.SetID(42);
        made->game->RegisterObject(&made->object);
        return made;
    }();
    return *world;
}

// The handles a pointer argument may name.
std::vector<const void*> BuildTree(HUDTree& tree, World& world, std::vector<HUDAction*>& actions)
{
    std::vector<const void*> handles;
    const u8 kinds[] = {HUDComponentType::Container, HUDComponentType::Button, HUDComponentType::List,
                        HUDComponentType::Label,     HUDComponentType::Edit,   HUDComponentType::Progress,
                        HUDComponentType::Slider,    HUDComponentType::Check,  HUDComponentType::Picture};
    HUDElement* container = nullptr;
    for (u8 kind : kinds) {
        HUDElement* c = tree.CreateComponent(kind, nullptr);
        handles.push_back(c);
        if (kind == HUDComponentType::Container)
            container = c;
        else if (container != nullptr && kind == HUDComponentType::Button)
            container->AddChild(c);
        if (kind == HUDComponentType::List) {
            c->AddListItem("one", nullptr);
            c->AddListItem("two", nullptr);
            c->SelectListItemAt(1, true);
        }
    }
    tree.CreateComponent(HUDComponentType::Label, "tagged");
    for (HUDAction* action : actions)
        handles.push_back(action);
    for (int i = 0; i < 2; ++i) {
        HUDTimer* timer = tree.CreateTimer(nullptr);
        timer->action = actions.empty() ? nullptr : actions[i % actions.size()];
        timer->interval = 0.05f * f32(i + 1);
        handles.push_back(timer);
    }
    handles.push_back(world.user);
    handles.push_back(&world.object);
    handles.push_back(nullptr);
    // An address inside a live component that is not a handle.
    handles.push_back(reinterpret_cast<const u8*>(handles[0]) + 8);
    return handles;
}

void PatchPointers(std::vector<u8>& bytes, const std::vector<const void*>& handles)
{
    for (size_t i = 0; i + 9 <= bytes.size(); ++i) {
        if (bytes[i] != 10 || bytes[i + 8] != 0xAA)
            continue;
        u64 address = reinterpret_cast<std::uintptr_t>(handles[bytes[i + 1] % handles.size()]);
        for (int b = 0; b < 8; ++b)
            bytes[i + 1 + b] = static_cast<u8>(address >> (8 * b));
        i += 8;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    World& world = Setup();
    HUDTree& tree = *world.user->GetHUDTree();
    tree.DestroyAll();
    tree.SetRunToEndStepLimit(8);
    if (size < 2)
        return 0;
    // First byte: number of actions (1 to 4) and frames (1 to 8); the programs follow, split at
    // the byte 0xFE.
    const u32 actionCount = 1 + (data[0] & 3);
    const u32 frames = 1 + ((data[0] >> 2) & 7);
    std::vector<HUDAction*> actions;
    for (u32 i = 0; i < actionCount; ++i)
        actions.push_back(tree.CreateAction(nullptr));
    std::vector<const void*> handles = BuildTree(tree, world, actions);
    std::vector<std::vector<u8>> programs(actionCount);
    u32 current = 0;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0xFE && current + 1 < actionCount) {
            ++current;
            continue;
        }
        programs[current].push_back(data[i]);
    }
    for (u32 i = 0; i < actionCount; ++i) {
        PatchPointers(programs[i], handles);
        if (!programs[i].empty())
            actions[i]->GetProgram().AddData(static_cast<u32>(programs[i].size()), programs[i].data());
        tree.CallAction(actions[i]);
    }
    for (const void* handle : handles)
        if (tree.IsTimer(handle))
            static_cast<HUDTimer*>(const_cast<void*>(handle))->Start();
    for (u32 f = 0; f < frames; ++f)
        tree.Update(0.04f * f32(f + 1));
    tree.FinishAllActions(false);
    tree.CheckValidity();
    world.game->GetMessageManager()->Reset();
    return 0;
}
