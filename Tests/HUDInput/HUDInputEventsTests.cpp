/*
 * Checks which AI messages a frame of HUD input queues: who receives them, in what order and with
 * which numbers. A test adds models with chosen handler names, changes the state of input context
 * 0, calls Frame() and inspects lastMessages. Frame() replaces that list, so an expectation sees
 * the messages of the latest frame alone. Device state such as a held key or touch carries over,
 * which is how the tests tell an edge from a steady state.
 */
#include "HUDInputSupport.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"

using namespace HUDInputSupport;

namespace {

class HUDInputEventsTest : public InputFixture {
protected:
    // A tap count of zero also selects kTouchNone, so Touch(0, 0, 0, 0) lifts the finger in slot
    // 0; any other count reports the touch as moved.
    void Touch(u32 slot, u8 taps, f32 x, f32 y)
    {
        const f32 p[2] = {x, y};
        input->SetTouch(0, slot, taps != 0 ? INPDevice::kTouchMoved : INPDevice::kTouchNone, taps, p);
    }
    // Joins receiver and handler, as in "Pad:onMouseMove", so one comparison covers both and their
    // order. The name is the part after "Folder/" that AddModel puts in front.
    std::vector<std::string> Addressed() const
    {
        std::vector<std::string> out;
        for (const Message& m : lastMessages)
            out.push_back(m.model + ":" + m.handler);
        return out;
    }
};

} // namespace

TEST_F(HUDInputEventsTest, EveryModelThatHandlesAnEventGetsItInControllerOrder)
{
    AddModel("First", {"onMouseMove"});
    // Stands between the two listeners to show that a model without the handler is passed over and
    // the walk goes on to "Second".
    AddModel("Deaf", {"onMouseButtonDown"});
    AddModel("Second", {"onMouseMove"});
    // The first position only gives the cursor a starting point; the message comes from the move
    // to 0.25 in the next frame.
    MoveTo(0.5f, 0.5f);
    Frame();
    MoveTo(0.25f, 0.5f);
    Frame();
    EXPECT_EQ(Addressed(), (Strings{"First:onMouseMove", "Second:onMouseMove"}));
    for (const Message& m : lastMessages)
        EXPECT_EQ(m.kind, MessageManager::kUserEvent);
}

TEST_F(HUDInputEventsTest, ButtonsAndKeysAreSentOnceOnTheirEdges)
{
    AddModel("Pad", {"onMouseButtonDown", "onMouseButtonUp", "onKeyboardKeyDown", "onKeyboardKeyUp", "onMouseWheel"});
    input->PushMouseButton(0, 1, true);
    // Pushed in the same frame as button 1, yet it yields no message: the single one expected
    // below carries the number 1.
    input->PushMouseButton(0, 6, true);
    Frame();
    EXPECT_EQ(Handlers(), Strings{"onMouseButtonDown"});
    ASSERT_EQ(lastMessages[0].numbers.size(), 9u);
    EXPECT_EQ(lastMessages[0].numbers[0], 1.0f);
    // The button is still down here, so a held button must stay silent until its release.
    Frame();
    EXPECT_EQ(Handlers(), Strings{});
    input->PushMouseButton(0, 1, false);
    Frame();
    EXPECT_EQ(Handlers(), Strings{"onMouseButtonUp"});

    // The event queue is off at this point, so the edge has to come from the key bit that SetKey
    // changes. Two more frames with the bit set must not repeat it.
    SetKey(5, true);
    Frame();
    EXPECT_EQ(Handlers(), Strings{"onKeyboardKeyDown"});
    EXPECT_EQ(lastMessages[0].numbers, std::vector<float>{5.0f});
    Frame();
    Frame();
    EXPECT_EQ(Handlers(), Strings{});
    SetKey(5, false);
    Frame();
    EXPECT_EQ(Handlers(), Strings{"onKeyboardKeyUp"});

    // With the event queue: in arrival order, each edge once.
    input->GetContext(0).keyboardEventsEnabled = 1;
    // Key 7 is queued ahead of key 3 so that arrival order differs from code order; a scan by code
    // would report 3 first.
    QueueKey(7, 'h', true);
    QueueKey(3, 'd', true);
    Frame();
    EXPECT_EQ(Handlers(), (Strings{"onKeyboardKeyDown", "onKeyboardKeyDown"}));
    EXPECT_EQ(lastMessages[0].numbers, std::vector<float>{7.0f});
    EXPECT_EQ(lastMessages[1].numbers, std::vector<float>{3.0f});
    Frame();
    EXPECT_EQ(Handlers(), Strings{});
    QueueKey(3, 'd', false);
    Frame();
    EXPECT_EQ(Handlers(), Strings{"onKeyboardKeyUp"});
}

TEST_F(HUDInputEventsTest, TouchSequenceOrder)
{
    AddModel("Touch", {"onTouchSequenceBegin", "onTouchSequenceChange", "onTouchSequenceEnd"});
    // Has a handler for the begin event, but its entry carries flag 0x02, and the first touch
    // below is expected to reach "Touch" alone.
    AddModel("Muted", {"onTouchSequenceBegin"}, 0x02);
    Frame();
    EXPECT_EQ(Handlers(), Strings{});
    Touch(0, 1, 0.5f, -0.5f);
    Frame();
    EXPECT_EQ(Addressed(), (Strings{"Touch:onTouchSequenceBegin", "Touch:onTouchSequenceChange"}));
    // Index 1 is the change message, since begin is sent ahead of it. Its first three numbers are
    // tap count 1, x 0.5 and y -0.5 of slot 0.
    ASSERT_EQ(lastMessages[1].numbers.size(), 15u);
    EXPECT_EQ(lastMessages[1].numbers[0], 1.0f);
    EXPECT_EQ(lastMessages[1].numbers[1], 0.5f);
    EXPECT_EQ(lastMessages[1].numbers[2], -0.5f);
    EXPECT_EQ(lastMessages[1].numbers[3], 0.0f); // an absent touch as the input layer left it
    Frame();
    EXPECT_EQ(Handlers(), Strings{}); // nothing changed
    Touch(0, 1, 0.6f, -0.5f);
    Frame();
    EXPECT_EQ(Handlers(), Strings{"onTouchSequenceChange"});
    // Lifting the finger alters the touch data as well, so a last change is sent before the end,
    // mirroring begin followed by change.
    Touch(0, 0, 0.0f, 0.0f);
    Frame();
    EXPECT_EQ(Handlers(), (Strings{"onTouchSequenceChange", "onTouchSequenceEnd"}));
}

TEST_F(HUDInputEventsTest, AfterBindEventOnlyBoundEventsAreSent)
{
    AddModel("Pad", {"onMouseMove", "onMouseWheel", "onKeyboardKeyDown", "onTouchSequenceBegin"});
    AddModel("Keys", {"onKeyboardKeyDown"});
    // Key A down to the user's model "Keys"; mouse moves to a main object the user lacks.
    tree->AddInputEventMapping(4, 0, 255, String("Keys"));
    tree->AddInputEventMapping(0, 0, 1, String("Pad"));
    MoveTo(0.5f, 0.5f);
    Frame();
    MoveTo(0.1f, 0.5f);
    SetKey(0, true);
    // Key 1, the mouse move and the touch have handlers on "Pad", but key 1 and the touch are not
    // bound and the move is bound to a main object that is not set yet. Key 0 goes to "Keys"
    // although "Pad" handles key presses too.
    SetKey(1, true);
    Touch(0, 1, 0.0f, 0.0f);
    Frame();
    EXPECT_EQ(Addressed(), Strings{"Keys:onKeyboardKeyDown"});
    EXPECT_EQ(lastMessages[0].numbers, std::vector<float>{0.0f});

    // Bound to a main object that has the model: sent to the object.
    Object* hero = CORVANE_NEW(Object, MemoryCategory::None);
    hero->SetID(77);
    game->RegisterObject(hero);
    // Must come before the next line, which fetches the controller by index and casts it.
    // models[0] is "Pad", the first one added.
    hero->CreateAIController();
    static_cast<AIController*>(hero->GetController(ObjectControllerType::kIndexAI))->AddAIModel(models[0]);
    user->SetMainObject(hero);
    // Both keys and the touch are still held from the frame before, so this move is the one new
    // event.
    MoveTo(0.3f, 0.5f);
    Frame();
    EXPECT_EQ(Addressed(), Strings{"Pad:onMouseMove"});
    EXPECT_EQ(lastMessages[0].kind, MessageManager::kObjectEvent);
    // The user and the game let go of the hero before it is freed, so neither is left with a
    // pointer to dead memory.
    user->SetMainObject(nullptr);
    game->UnregisterObject(hero);
    Memory::Free(hero, true);
}

TEST_F(HUDInputEventsTest, CursorRayLeavesTheViewCameraThroughTheCursor)
{
    Object* camera = ObjectFactory::GetInstance()->CreateObject(ObjectType::kCamera, 0);
    ASSERT_NE(camera, nullptr);
    camera->GetTransform().SetTranslation(Vector3(1.0f, 2.0f, 3.0f), kParentSpace);
    camera->Update(true);
    auto* attributes = static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera));
    attributes->UpdateProjection(0, 1.0f);
    user->SetCameraObject(camera);
    AddModel("Pad", {"onMouseMove"});
    // The ray is read from the numbers of an onMouseMove message, so the cursor has to arrive at
    // the centre from somewhere else; starting there would send nothing.
    MoveTo(0.5f, 0.0f);
    Frame();
    MoveTo(0.0f, 0.0f);
    Frame();
    ASSERT_EQ(lastMessages.size(), 1u);
    // Numbers 4 to 6 are the ray's origin and 7 to 9 its direction. This reference points into
    // lastMessages and must not be used after the next Frame(), which replaces the list.
    const std::vector<float>& n = lastMessages[0].numbers;
    const Vector3 origin(n[4], n[5], n[6]);
    const Vector3 direction(n[7], n[8], n[9]);
    const f32 nearDistance = attributes->GetNearDistance();
    // Through the centre of the screen the camera looks down its -Z axis.
    EXPECT_NEAR(direction.x, 0.0f, 1e-4f);
    EXPECT_NEAR(direction.y, 0.0f, 1e-4f);
    EXPECT_NEAR(direction.z, -1.0f, 1e-4f);
    // The ray starts on the near plane and not at the camera itself. At the centre of the screen
    // the distance between them is exactly the near distance.
    EXPECT_NEAR((origin - Vector3(1.0f, 2.0f, 3.0f)).GetLength(), nearDistance, 1e-4f);
    EXPECT_NEAR((tree->cursorRayEnd - tree->cursorRayOrigin).GetLength(), 100.0f, 1e-3f);
    // To the right of the centre it turns right.
    MoveTo(0.5f, 0.0f);
    Frame();
    ASSERT_EQ(lastMessages.size(), 1u);
    EXPECT_GT(lastMessages[0].numbers[7], 0.05f);
    // Detached first, so the user does not keep a camera whose reference is given up on the next
    // line.
    user->SetCameraObject(nullptr);
    camera->Release();
}
