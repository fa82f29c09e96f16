/*
 * Runs the HUD on scripted input and reads back what a frame did. InputFixture builds a kernel, a
 * game, a user and its HUD tree, and its helpers write button, key and cursor state to the input
 * device. Frame() then updates the device, lets the tree react, returns the tags of the called
 * actions and has ReadMessages decode the queued AI messages into lastMessages. The order inside
 * SetUp, TearDown and Frame matters, since later steps use or clear what earlier ones produced.
 */
#pragma once

#include "EngineCore/HighLevel/AI/AIController.h"
#include "EngineCore/HighLevel/AI/AIModel.h"
#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/INPDevice.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/MessageManager.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXFont.h"
#include "../SceneSupport/CollectedLog.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace HUDInputSupport {

using namespace Corvane::EngineCore;

using CollectedLog::Collect;
using CollectedLog::Lines;
using CollectedLog::LoggedContaining;

// One AI message as queued: the model it goes to, the handler, its numbers.
struct Message {
    // Tells a message to a user from one to an object, and also decides how many target bytes
    // follow it in the queue.
    u8 kind = 0;
    std::string model;
    std::string handler;
    // Float arguments in order; other arguments leave no trace here, so an index counts floats and
    // not arguments.
    std::vector<float> numbers;
};

// Walks the raw queue. A message is a u16 size, a kind byte, the target, a u32 name length with
// the name, a count byte and that many tagged arguments.
inline std::vector<Message> ReadMessages(MessageManager& messages)
{
    std::vector<Message> out;
    const CommandBuffer& queue = messages.GetImmediateQueue();
    const u8* data = queue.GetData();
    const u32 length = queue.GetLength();
    // Copies bytes because fields in the queue are packed without alignment. It does not move the
    // read position; the caller adds 4.
    auto u32At = [&](u32 at) {
        u32 v;
        std::memcpy(&v, data + at, 4);
        return v;
    };
    for (u32 at = 0; at + 2 <= length;) {
        u16 size;
        std::memcpy(&size, data + at, 2);
        // The size does not count its own two bytes: a message at 0 with size 30 ends at 32.
        u32 end = at + 2 + size;
        u32 p = at + 2;
        Message m;
        m.kind = data[p++];
        p += MessageManager::GetTargetSize(m.kind);
        u32 nameLength = u32At(p);
        p += 4;
        // Stored lengths include the terminator, so "Pad" is stored as 4 and read as 3 characters.
        // A length of 0 is handled apart, as 0 - 1 would wrap to a huge count.
        m.model.assign(reinterpret_cast<const char*>(data + p), nameLength > 0 ? nameLength - 1 : 0);
        p += nameLength;
        u8 count = data[p++];
        for (u8 i = 0; i < count; ++i) {
            u8 tag = data[p++];
            if (tag == MessageManager::kTagString) {
                u32 n = u32At(p);
                p += 4;
                // The handler name is the first argument. Later strings are not kept, but p still
                // has to step over them.
                if (i == 0)
                    m.handler.assign(reinterpret_cast<const char*>(data + p), n > 0 ? n - 1 : 0);
                p += n;
            } else if (tag == MessageManager::kTagFloat) {
                float f;
                std::memcpy(&f, data + p, 4);
                m.numbers.push_back(f);
                p += 4;
            }
        }
        out.push_back(m);
        // Moves on by the stored size and not by p, so the next message is found whatever the
        // arguments were.
        at = end;
    }
    return out;
}

// A kernel with a current game, one local user on input context 0 (keyboard, mouse and touches
// enabled) and its HUD on a square 100 x 100 screen. Tests script the input device frame by frame.
class InputFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        Lines().clear();
        // Set before Init so that start-up output goes to the collector too; the second
        // Lines().clear() below then leaves a test with its own lines only.
        Log::SetMessageCallback(&Collect);
        Log::SetWarningCallback(&Collect);
        kernel = Kernel::GetInstance();
        kernel->Init(1);
        // In place before the player and its HUD tree exist, so the tree works with the 100 x 100
        // screen from the start.
        HUDTree::SetScreenMetricsOverride(&metrics);
        game = CORVANE_NEW(Game, MemoryCategory::None);
        kernel->SetCurrentGame(game);
        // Gives up the creator's reference; the kernel keeps the game alive, and the raw pointer
        // is good until TearDown clears the current game.
        game->Release();
        user = game->CreatePlayer(1);
        ASSERT_NE(user, nullptr);
        tree = user->GetHUDTree();
        tree->SetViewport(0.0f, 0.0f, 1.0f, 1.0f);
        input = kernel->GetINPDevice();
        input->PlatformEnableKeyboard(0);
        input->PlatformEnableMouse(0);
        input->PlatformEnableMultiTouch(0);
        Lines().clear();
    }
    void TearDown() override
    {
        // The game goes first, then the references to the models that the fixture still holds. The
        // metrics override is a pointer to a fixture member and has to be cleared before the
        // fixture is destroyed. The log callbacks go last, so output of the shutdown is still
        // collected.
        kernel->SetCurrentGame(nullptr);
        for (AIModel* model : models)
            model->Release();
        HUDTree::SetScreenMetricsOverride(nullptr);
        kernel->Shutdown();
        Log::SetMessageCallback(nullptr);
        Log::SetWarningCallback(nullptr);
    }

    // A model named "Folder/<name>" on the user, handling the given events.
    AIModel* AddModel(const char* name, std::vector<std::string> handlers, u8 flags = 0)
    {
        AIModel* model = static_cast<AIModel*>(AIModel::Create());
        model->SetName(String((std::string("Folder/") + name).c_str()));
        for (const std::string& handler : handlers) {
            AIHandler entry;
            entry.flags = flags;
            model->GetHandlers().Add(String(handler.c_str()), entry);
        }
        user->GetAIController().AddAIModel(model);
        // Keeps the creator's reference for TearDown to release; a test must not release the model
        // itself.
        models.push_back(model);
        return model;
    }

    // The position is the centre, and the view runs from -1 to 1: size {1, 1} at {0, 0} covers
    // -0.5 to 0.5, and {2, 2} fills the view.
    HUDElement* Make(u8 kind, const char* tag, Vector2 position, Vector2 size)
    {
        HUDElement* e = tree->CreateComponent(kind, tag);
        e->position = position;
        e->SetSize(size);
        return e;
    }
    // An action that runs for one frame, so that the frame's calls can be read in order.
    HUDAction* Action(const char* tag)
    {
        HUDAction* action = tree->CreateAction(tag);
        // The command keeps the action running until Frame() lists the running actions; one that
        // had already ended would be missing from the result.
        action->BeginCommand(13);
        action->PushNumber(1000.0f);
        action->EndCommand();
        return action;
    }

    void MoveTo(f32 x, f32 y)
    {
        const f32 p[2] = {x, y};
        input->PushMouseMove(0, p);
    }
    void Button(bool down) { input->PushMouseButton(0, 0, down); }
    // Sets one bit in an array of 32-bit words: key 35 is bit 3 of word 1. The bit stays as it is
    // until the next call, so a key is held across frames.
    void SetKey(u8 key, bool down)
    {
        u32& word = input->GetContext(0).keyState[key >> 5];
        word = down ? (word | (1u << (key & 31))) : (word & ~(1u << (key & 31)));
    }
    // Leaves keyState alone. The tests set keyboardEventsEnabled before they rely on queued
    // events.
    void QueueKey(u8 key, u16 character, bool pressed)
    {
        INPDevice::KeyboardEvent event;
        event.keyCode = key;
        event.character = character;
        event.pressed = pressed ? 1 : 0;
        input->GetContext(0).keyboardEvents.PushBack(event);
    }

    // One frame of input: the device applies what was queued, the HUD takes its snapshot and
    // reacts. Returns the tags of the actions the frame called, in order; the actions and the
    // queued AI messages are then cleared for the next frame.
    std::vector<std::string> Frame()
    {
        input->Update();
        // The argument says whether an overlay movie is showing; with true the tree would drop the
        // focus in this call.
        tree->UpdateFromInput(false);
        std::vector<std::string> ran;
        for (HUDAction* action : tree->GetRunningActions())
            ran.emplace_back(tree->GetActionTag(action) != nullptr ? tree->GetActionTag(action) : "?");
        // Comes after the tags are copied, as it empties the running list. Without it an action
        // would be reported again by the next frame.
        tree->StopAllActions(false);
        // The messages have to be decoded before Reset() discards them.
        lastMessages = ReadMessages(*game->GetMessageManager());
        game->GetMessageManager()->Reset();
        return ran;
    }
    std::vector<std::string> Handlers() const
    {
        std::vector<std::string> names;
        for (const Message& m : lastMessages)
            names.push_back(m.handler);
        return names;
    }

    // The tree reads the screen size through a pointer to this member, so it must outlive the
    // override.
    HUDTree::ScreenMetrics metrics{100, 100, 0, 1.0f};
    Kernel* kernel = nullptr;
    Game* game = nullptr;
    GamePlayer* user = nullptr;
    HUDTree* tree = nullptr;
    INPDevice* input = nullptr;
    std::vector<AIModel*> models;
    std::vector<Message> lastMessages;
};

using Strings = std::vector<std::string>;

} // namespace HUDInputSupport
