/*
 * Checks how handles stored in native call records turn back into engine pointers. Records are
 * filled with handle indices from the runtime, wrapped in a frame, and resolved by argument
 * position; a mismatch in kind, resource type or index must give null.
 */
#include "NativeAPITestsSupport.h"

#include "EngineCore/HighLevel/AI/API/NativeScriptFrame.h"
#include "EngineCore/HighLevel/AI/API/ScriptHandles.h"

using namespace NativeAPITestsSupport;

namespace {

class HandleTest : public GameTest {};

// A handle resolves to the kinds the parameter names; a resource also by its resource type.
TEST_F(HandleTest, HandlesResolveByKindAndResourcesByType)
{
    // One script stands behind both a resource handle and an object handle, so a null result can
    // come only from the kind or type asked for.
    auto* script = static_cast<Script*>(Script::Create());
    Record records[3];
    records[0].SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleResource, script, false));
    records[1].SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleObject, script, false));
    // Handle indices start at 1, so count + 1 lies just past the last entry.
    records[2].SetHandleIndex(runtime->GetHandleCount() + 1);
    NativeScriptFrame frame(3, records, nullptr, 0);
    AIRuntime* current = ScriptHandles::GetCurrentRuntime();
    ASSERT_EQ(current, runtime);
    EXPECT_EQ(ScriptHandles::ResolveResource(frame, 1, *current, script->GetType()), script);
    EXPECT_EQ(ScriptHandles::ResolveResource(frame, 1, *current, script->GetType() + 1), nullptr);
    EXPECT_EQ(ScriptHandles::ResolveResource(frame, 2, *current, script->GetType()), nullptr);
    EXPECT_EQ(ScriptHandles::ResolvePointer(frame, 2, *current, AIRuntime::kHandleObject), script);
    EXPECT_EQ(ScriptHandles::ResolvePointer(frame, 2, *current, AIRuntime::kHandleUser), nullptr);
    EXPECT_EQ(ScriptHandles::ResolvePointer(frame, 3, *current, ScriptHandles::kAnyKind), nullptr);
    runtime->ReleaseHandles();
    Kernel::GetInstance()->SetCurrentGame(nullptr);
    EXPECT_EQ(ScriptHandles::GetCurrentRuntime(), nullptr);
    script->Release();
}

} // namespace
