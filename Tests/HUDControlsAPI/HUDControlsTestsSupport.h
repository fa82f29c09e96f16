#pragma once

// A game for the component-type functions of the hud package: the fixture game of the native API
// tests, one component of every kind in the main user's HUD (and one component and one action in
// a second user's), a holder model that names every hud function, and a plug-in package "fx" that
// hands the tests handles to those objects and to named resources, so that each Lua expression
// runs as a script call and, through native.call, as a native call.
#include "../NativeAPI/NativeAPITestsSupport.h"
#include "EngineCore/HighLevel/AI/API/AIScriptAPI_HUD.h"
#include "EngineCore/HighLevel/HUD/HUDAction.h"
#include "EngineCore/HighLevel/HUD/HUDElement.h"
#include "EngineCore/HighLevel/HUD/HUDTree.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"

#include <map>
#include <string>
#include <utility>

namespace HUDControlsTestsSupport {

using namespace NativeAPITestsSupport;

// The objects the fx package hands out, by name: a handle kind and its target.
inline std::map<std::string, std::pair<u32, void*>>& Targets()
{
    static std::map<std::string, std::pair<u32, void*>> targets;
    return targets;
}

// fx.h(name): a new handle to the target of that name (nil for none).
class FixturePackage final : public OnePackagePlugin {
public:
    const char* GetName() const override { return "fx"; }
    u32 GetFunctionCount() const override { return 1; }
    const K7ZX::AIFunction* GetFunctionAt(u32 index) const override { return index == 0 ? &function : nullptr; }

private:
    static u32 Handle(u32 count, const Record* arguments, Record* results)
    {
        const char* name = count > 0 ? arguments[0].ToString() : nullptr;
        auto found = name != nullptr ? Targets().find(name) : Targets().end();
        AIRuntime* runtime = Kernel::GetInstance()->GetCurrentGame()->FindAIRuntime();
        if (found == Targets().end())
            results[0] = Record();
        else
            results[0].SetHandleIndex(runtime->CreateHandle(found->second.first, found->second.second, false));
        return 1;
    }
    const K7ZX::AIFunction function = {"h", &Handle};
};

// Every function and constant of the hud package, so that the runtime publishes them.
inline std::string MentionHUD()
{
    return "function Holder.mention() return {" + PackageNames({&AIScriptAPI_HUD::GetInstance()}, true) + "} end";
}

// The prelude of every expression: locals for the fixture's objects.
inline const char* kPrelude = "local D = native.describe "
                              "local L, E, C, B, LI, M, P, S, PM = fx.h('label'), fx.h('edit'), fx.h('check'), "
                              "fx.h('button'), fx.h('list'), fx.h('movie'), fx.h('progress'), fx.h('slider'), fx.h('pixelmap') "
                              "local A, OA, OC, U = fx.h('action'), fx.h('otherAction'), fx.h('otherComponent'), fx.h('user') ";

class HUDControlsTest : public NativeAPIGameTest {
protected:
    void SetUp() override
    {
        NativeAPIGameTest::SetUp();
        other = game->CreatePlayer(1);
        ASSERT_NE(other, nullptr);
        ASSERT_TRUE(runtime->AddPlugin(&fixture));
        ASSERT_NO_FATAL_FAILURE(AddRunModel(holder, holderInstance, "Holder", MentionHUD()));
        MakeComponents();
        RunHere("return nil"); // the model registers on its first call
    }
    void TearDown() override
    {
        Targets().clear();
        user->GetHUDTree()->DestroyAll();
        other->GetHUDTree()->DestroyAll();
        for (Resource* resource : resources)
            resource->Release();
        resources.clear();
        NativeAPIGameTest::TearDown();
    }

    HUDTree& Tree() { return *user->GetHUDTree(); }
    HUDElement* Component(const char* tag) { return Tree().FindComponent(tag); }

    // A fresh component of every kind (and the actions), as a new component is.
    void MakeComponents()
    {
        Targets().clear();
        Tree().DestroyAll();
        other->GetHUDTree()->DestroyAll();
        const std::pair<const char*, u8> kinds[] = {
            {"label", HUDComponentType::Label},   {"edit", HUDComponentType::Edit},
            {"check", HUDComponentType::Check},   {"button", HUDComponentType::Button},
            {"list", HUDComponentType::List},     {"movie", HUDComponentType::Movie},
            {"progress", HUDComponentType::Progress}, {"slider", HUDComponentType::Slider},
            {"pixelmap", HUDComponentType::PixelMap},
        };
        for (const auto& [tag, kind] : kinds)
            Targets()[tag] = {AIRuntime::kHandleHUDComponent, Tree().CreateComponent(kind, tag)};
        Targets()["action"] = {AIRuntime::kHandleHUDAction, Tree().CreateAction("action")};
        Targets()["otherAction"] = {AIRuntime::kHandleHUDAction, other->GetHUDTree()->CreateAction("action")};
        Targets()["otherComponent"] = {AIRuntime::kHandleHUDComponent,
                                       other->GetHUDTree()->CreateComponent(HUDComponentType::Label, "label")};
        Targets()["user"] = {AIRuntime::kHandleUser, user};
        for (const auto& [name, target] : Targets())
            KnownObjects()[target.second] = name;
    }

    // A resource the factory finds by that name while the test holds it.
    Resource* Named(u32 type, const char* name)
    {
        Resource* resource = Kernel::GetInstance()->GetResourceFactory()->CreateNamedResource(type, String(name), String());
        EXPECT_NE(resource, nullptr) << name;
        if (resource != nullptr) {
            resources.push_back(resource);
            KnownObjects()[resource] = name;
        }
        return resource;
    }

    // Runs Lua code (after the prelude) in the holder's handler, as one outermost call; the global
    // out as text.
    std::string RunHere(const std::string& code)
    {
        return Run(kPrelude + code, holderInstance);
    }

    // The code with CALL( standing for the function's script call, then for its native call, each
    // on fresh components: both give the expected text.
    void ExpectBoth(const std::string& function, const std::string& code, const std::string& expected,
                    bool hasNative = true)
    {
        for (const bool native : {false, true}) {
            if (native && !hasNative)
                break;
            MakeComponents();
            std::string text = code;
            const std::string call = native ? "native.call('hud." + function + "', " : "hud." + function + "(";
            for (size_t at = text.find("CALL("); at != std::string::npos; at = text.find("CALL(", at))
                text.replace(at, 5, call);
            EXPECT_EQ(RunHere(text), expected) << (native ? "native " : "script ") << function << ": " << code;
        }
    }

    GamePlayer* other = nullptr;
    FixturePackage fixture;
    std::unique_ptr<ModelMaker> holder;
    AIInstance* holderInstance = nullptr;
    std::vector<Resource*> resources;
};

} // namespace HUDControlsTestsSupport
