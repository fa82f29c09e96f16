// The camera package's point projection from a Lua loop beside Debian's Lua 5.1 looping over a
// C function that projects the same point with glm's project and the same matrices, printing
// `ratio NAME VALUE` (our best round / the reference's best round; processor time of this thread).
//   camera_project_point_vs_glm: 10^5 camera.projectPoint calls in one handler, the camera's
//     projection brought up to date for a 320 x 240 target on every call as in a game, against
//     10^5 calls of a Lua 5.1 C function around glm::project.

#include "../Support/ScriptHandlerBench.h"

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GamePlayer.h"
#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GFXDeviceContext.h"
#include "EngineCore/LowLevel/Graphics/GFXRenderTarget.h"

#include <benchmark/benchmark.h>

#include <glm/gtc/type_ptr.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cstdio>

namespace {

using namespace Corvane::EngineCore;

constexpr int kCalls = 100000;
constexpr int kRounds = 7;
const char* const kHandlerSource =
    "function Bench.onLoop()\n  local c = application.getCurrentUserMainCamera()\n"
    "  for i = 1, 100000 do local x, y, z = camera.projectPoint(c, 1, 2, -10) end\nend\n";
const char* const kReferenceSource = "for i = 1, 100000 do local x, y, z = project(1, 2, -10) end\n";

// The camera's matrices as the reference sees them; the viewport (-1, -1, 2, 2) keeps x and y
// in normalised device coordinates, as projectPoint gives them.
glm::mat4 referenceView;
glm::mat4 referenceProjection;
const glm::vec4 kViewport(-1.0f, -1.0f, 2.0f, 2.0f);

int Project(lua_State* L)
{
    const glm::vec3 point(static_cast<float>(luaL_checknumber(L, 1)), static_cast<float>(luaL_checknumber(L, 2)),
                          static_cast<float>(luaL_checknumber(L, 3)));
    const glm::vec3 projected = glm::project(point, referenceView, referenceProjection, kViewport);
    lua_pushnumber(L, projected.x);
    lua_pushnumber(L, projected.y);
    lua_pushnumber(L, projected.z);
    return 3;
}

void RegisterProject(lua_State* L) { lua_register(L, "project", Project); }

// A render target without a window, 320 x 240, current on the kernel's device.
void StartTarget()
{
    GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    auto* target = CORVANE_NEW(GFXRenderTarget, MemoryCategory::None);
    auto* context = CORVANE_NEW(GFXDeviceContext, MemoryCategory::None);
    context->pDevice = device;
    context->iWidth = 320;
    context->iHeight = 240;
    target->SetContext(context);
    device->SetCurrentRenderTarget(target);
    target->Release();
}

void CameraProjectPointVersusGlm(benchmark::State& state)
{
    Kernel* kernel = Kernel::GetInstance();
    if (kernel->GetObjectFactory() == nullptr)
        kernel->Init(1);
    StartTarget();
    double ours = 1e9;
    double reference = 1e9;
    for (auto _ : state) {
        ScriptHandlerBench::HandlerGame game("onLoop", kHandlerSource);
        Object* camera = kernel->GetObjectFactory()->CreateObject(ObjectType::kCamera, 0);
        camera->GetTransform().SetTranslation(Vector3(0.0f, 1.0f, 5.0f), kGlobalSpace);
        kernel->GetCurrentGame()->FindPlayer(0)->SetCameraObject(camera);
        auto* attributes = static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera));
        // Built square first: the warm-up round rebuilds it for the target when the loop reaches
        // the camera, and the reference then takes the matrices the loop uses.
        attributes->UpdateProjection(0, 1.0f);
        game.Round();
        if (attributes->GetAspectRatio() != 240.0f / 320.0f)
            std::printf("camera.projectPoint did not reach the camera\n");
        referenceView = glm::make_mat4(attributes->GetView().m);
        referenceProjection = glm::make_mat4(attributes->GetProjection().m);
        for (int round = 0; round < kRounds; ++round) {
            ours = std::min(ours, game.Round());
            reference = std::min(reference, ScriptHandlerBench::ReferenceRound(kReferenceSource, RegisterProject));
        }
        kernel->GetCurrentGame()->FindPlayer(0)->SetCameraObject(nullptr);
        camera->Release();
    }
    kernel->GetGFXDevice()->SetCurrentRenderTarget(nullptr);
    state.counters["ours_ns_per_call"] = ours / kCalls * 1e9;
    state.counters["glm_ns_per_call"] = reference / kCalls * 1e9;
    std::printf("ratio camera_project_point_vs_glm %.3f\n", ours / reference);
}

} // namespace

BENCHMARK(CameraProjectPointVersusGlm)->Iterations(1)->Unit(benchmark::kMillisecond);
