// The dynamic-shadow game options as they reach the renderer's shadow manager.
#include "EffectsTestSupport.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Rendering/Renderer.h"
#include "EngineCore/HighLevel/Rendering/RendererShadowManager.h"
#include "EngineCore/LowLevel/Core/Memory.h"

#include <cstring>

using namespace EffectsTestSupport;

namespace {

// Sends numbered options through a Game and reads the results back from the shadow manager owned
// by the kernel's renderer. The steps share one game and one manager, so each expected state
// builds on the options set before it, and reordering the steps changes what they must expect.
class ShadowOptions : public MesaDevice {};

u32 Bits(f32 value)
{
    u32 bits;
    // Copying the bytes keeps the exact bit pattern; reading the float through a u32 pointer would
    // break the aliasing rules.
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

TEST_F(ShadowOptions, EachOptionReachesTheManager)
{
    Renderer* renderer = kernel->GetRenderer();
    ASSERT_NE(renderer, nullptr);
    RendererShadowManager& shadows = renderer->GetShadowManager();
    // Creating the game already writes its default options to the manager, so it has to come
    // before the first step.
    Game* game = CORVANE_NEW(Game, MemoryCategory::None);
    ASSERT_NE(game, nullptr);
    // All five settings are compared after every step, so an option that disturbs a neighbour
    // fails too. Buffer count 1, for example, turns shadows on and sets one cascade but must leave
    // PCF 8 and size 1024 alone.
    struct State {
        bool enabled;
        u32 cascades, pcf, size;
        bool blur;
    };
    struct Step {
        const char* name;
        u32 id, value;
        State after;
        const char* warning;
    };
    // A new game has applied its defaults (4 buffers, PCF 0). Quality presets 1 to 5: cascades
    // 3, 3, 4, 4, 4 are kept as 2 (the setter's cap).
    const Step steps[] = {
        {"quality 0", 2, 0, {false, 2, 0, 1024, true}, nullptr},
        {"quality 1", 2, 1, {true, 2, 0, 1024, false}, nullptr},
        {"quality 2", 2, 2, {true, 2, 0, 1024, true}, nullptr},
        {"quality 3", 2, 3, {true, 2, 0, 1024, true}, nullptr},
        {"quality 4", 2, 4, {true, 2, 4, 1024, true}, nullptr},
        {"quality 5", 2, 5, {true, 2, 8, 1024, true}, nullptr},
        {"quality 6 ignored", 2, 6, {true, 2, 8, 1024, true}, nullptr},
        {"buffer count 0 disables", 16, 0, {false, 2, 8, 1024, true}, nullptr},
        {"buffer count 1 enables", 16, 1, {true, 1, 8, 1024, true}, nullptr},
        {"buffer count 5 refused", 16, 5, {true, 1, 8, 1024, true},
         "W kOptionDynamicShadowsBufferCount : invalid parameter (use 0, 1, 2, 3 or 4)"},
        {"buffer size 2048", 17, 2048, {true, 1, 8, 2048, true}, nullptr},
        {"buffer size 1000 refused", 17, 1000, {true, 1, 8, 2048, true},
         "W kOptionDynamicShadowsBufferSize : invalid parameter (use 128, 256, 512, 1024, 2048 or 4096)"},
        {"blur off", 18, 0, {true, 1, 8, 2048, false}, nullptr},
        {"pcf 4", 19, 4, {true, 1, 4, 2048, false}, nullptr},
        {"pcf 5 ignored", 19, 5, {true, 1, 4, 2048, false}, nullptr},
        {"pcf 0", 19, 0, {true, 1, 0, 2048, false}, nullptr},
    };
    for (const Step& s : steps) {
        // Made afresh before the option is set, so it holds the lines of this step only.
        LogLines log;
        game->SetOption(s.id, s.value, true);
        EXPECT_EQ(shadows.IsEnabled(), s.after.enabled) << s.name;
        EXPECT_EQ(shadows.GetRequestedCascadeCount(), s.after.cascades) << s.name;
        EXPECT_EQ(shadows.GetRequestedPCFSampleCount(), s.after.pcf) << s.name;
        EXPECT_EQ(shadows.GetRequestedBufferSize(), s.after.size) << s.name;
        EXPECT_EQ(shadows.GetScreenSpaceBlur(), s.after.blur) << s.name;
        // A null warning demands silence: quality 6 is dropped without a line, while buffer count
        // 5 must log exactly one.
        if (s.warning != nullptr)
            EXPECT_EQ(log.Get(), std::vector<std::string>{s.warning}) << s.name;
        else
            EXPECT_TRUE(log.Get().empty()) << s.name;
    }
    // The other settings: a float depth bias, and counts and factors kept only inside their range.
    game->SetOption(20, 1, true);
    EXPECT_TRUE(shadows.GetConstantSampling());
    // SetOption carries a u32, so the float travels as its bits: 0.25 goes in as 0x3E800000.
    game->SetOption(36, Bits(0.25f), true);
    EXPECT_EQ(shadows.GetDepthBias(), 0.25f);
    struct Ranged {
        u32 id, value, stored;
        u32 (RendererShadowManager::*get)() const;
    };
    // Each pair sets a value in range, then one beyond it that must leave the first in place. The
    // manager's own setter accepts 5 blur passes, so the 4 that remains shows that the option
    // itself turns 5 away.
    const Ranged ranged[] = {
        {37, 4, 4, &RendererShadowManager::GetBlurPassCount},   {37, 5, 4, &RendererShadowManager::GetBlurPassCount},
        {38, 3, 3, &RendererShadowManager::GetBlurDownScaleU},  {38, 4, 3, &RendererShadowManager::GetBlurDownScaleU},
        {39, 0, 0, &RendererShadowManager::GetBlurDownScaleV},  {39, 9, 0, &RendererShadowManager::GetBlurDownScaleV},
    };
    for (const Ranged& r : ranged) {
        game->SetOption(r.id, r.value, true);
        // The inner parentheses are needed because a call binds tighter than .* does.
        EXPECT_EQ((shadows.*r.get)(), r.stored) << r.id << " " << r.value;
    }
    game->Release();
}

} // namespace
