// The terrain block as the scene file holds it, inside its section: read with its chunk records,
// geometry maps, vegetation layers and tree section, then saved, queried and updated. Malformed
// blocks must fail cleanly.

#include "EngineInput.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectCameraAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectFactory.h"
#include "EngineCore/HighLevel/Terrain/Terrain.h"
#include "EngineCore/LowLevel/Core/Maths/Space.h"

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EngineInput::Start(".ter", "corvane_fuzz_terrain_absent");
    static Object* camera = nullptr;
    if (camera == nullptr) {
        camera = ObjectFactory::GetInstance()->CreateObject(ObjectType::kCamera, 0);
        camera->GetTransform().SetTranslation({20.0f, 30.0f, 80.0f}, kGlobalSpace);
        camera->Update(true);
        static_cast<ObjectCameraAttributes*>(camera->GetAttributes(ObjectType::kCamera))->UpdateProjection(0, 1.0f);
    }
    // The section's size prefix comes with the input, so that it may lie as well.
    if (!EngineInput::Serve(data, size))
        return 0;
    Terrain terrain;
    File file;
    if (!file.OpenForLoad("terrain.ter", true))
        return 0;
    file.BeginReadSection();
    terrain.Load(file);
    file.EndReadSection();
    file.Close();

    f32 height = 0.0f;
    Vector3 normal;
    const Box& bounds = terrain.GetBounds();
    terrain.GetHeightAndNormal(bounds.min.x, bounds.min.z, height, normal);
    terrain.GetHeightAndNormal(bounds.max.x, bounds.max.z, height, normal);
    terrain.GetHeightAndNormal((bounds.min.x + bounds.max.x) * 0.5f, (bounds.min.z + bounds.max.z) * 0.5f, height,
                               normal);
    Array<Object*> cameras;
    cameras.Add(camera);
    terrain.SetLODSwitchThreshold(0.0f);
    terrain.Update(cameras);
    File saved;
    if (saved.OpenForSave("/dev/null", true)) {
        terrain.Save(saved);
        saved.Close();
    }
    return 0;
}
