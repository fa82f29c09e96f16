// Loads the input as a scene file into a scene of a running engine, then writes the scene
// again: malformed files must fail cleanly, without a crash, a hang or a huge allocation.

#include "EngineInput.h"

#include "EngineCore/HighLevel/Scene/Scene.h"

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EngineInput::Start("Scenes/Fuzz.scn", "corvane_fuzz_scene_absent");
    if (!EngineInput::Serve(data, size))
        return 0;
    Scene scene;
    scene.SetName("Fuzz");
    if (scene.Load(false)) {
        File out;
        if (out.OpenForSave("/dev/null", true)) {
            scene.SaveContent(out);
            out.Close();
        }
    }
    return 0;
}
