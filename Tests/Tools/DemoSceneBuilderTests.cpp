// The demo's scene builder: the statements of a scene file, its pieces, and what the engine
// reads back of a scene and the resources the pieces saved.
#include "ToolProcess.h"

#include "EngineCore/HighLevel/Object/Object.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectLightAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectSfxAttributes.h"
#include "EngineCore/HighLevel/Object/ObjectAttributes/ObjectShapeAttributes.h"
#include "EngineCore/HighLevel/Scene/Scene.h"
#include "EngineCore/HighLevel/Scene/SceneFactory.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/LowLevel/Graphics/GFXIndexBuffer.h"
#include "EngineCore/LowLevel/Graphics/GFXMaterial.h"
#include "EngineCore/LowLevel/Graphics/GFXMesh.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXMeshSubset.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemInstance.h"
#include "EngineCore/LowLevel/Graphics/GFXVertexBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace Corvane::EngineCore;
using namespace ToolTest;

namespace {

// Each test gets its own scratch folder and reaches the builder only through files and a ToolRun:
// Build writes the scene text, runs the builder as a separate process, and the test then inspects
// the exit code, the error text or the Stage folder. The engine kernel is one instance shared by
// the whole test process, so the fixture closes it after each test.
class DemoSceneBuilderTest : public ::testing::Test {
protected:
    // Runs even when an ASSERT ends the test body early, and before the folder member is
    // destroyed. It also follows the test that never calls Init, so Shutdown has to accept a
    // kernel that was not started.
    void TearDown() override { Kernel::GetInstance()->Shutdown(); }

    // Overwrites the scene file on each call but leaves Stage as it is, so a caller that builds
    // repeatedly clears Stage itself. The exit code is left for the caller to check.
    ToolRun Build(const std::string& text)
    {
        WriteText(folder / "Yard.scene", text);
        return RunTool({CORVANE_DEMO_SCENE_BUILDER, folder / "Stage", folder / "Yard.scene"});
    }

    Folder folder;
};

// Each statement's mistakes stop the build with the line that made them, and no scene is saved.
TEST_F(DemoSceneBuilderTest, MistakesNameTheirLineAndSaveNoScene)
{
    const std::string head = "scene Yard\nobject camera Eye Watcher\n";
    struct Case {
        const char* line;
        const char* message;
    };
    // A place needs three or six numbers, so two and four both give the usage message, as does a
    // well-formed place whose tag was never declared.
    const Case cases[] = {
        {"piece NoSuchPiece", "Yard.scene:3: no piece named 'NoSuchPiece'"},
        {"piece", "Yard.scene:3: expected 'piece NAME [ARGUMENT ...]'"},
        {"place Eye 1 2", "Yard.scene:3: expected 'place TAG X Y Z [LOOKX LOOKY LOOKZ]' with a tagged object"},
        {"place Eye 1 2 3 4", "Yard.scene:3: expected 'place TAG X Y Z [LOOKX LOOKY LOOKZ]' with a tagged object"},
        {"place Nobody 1 2 3", "Yard.scene:3: expected 'place TAG X Y Z [LOOKX LOOKY LOOKZ]' with a tagged object"},
        {"place Eye 1 two 3", "Yard.scene:3: 'two' is no number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Without this, a scene saved by an earlier row could be mistaken for this row's output.
        std::filesystem::remove_all(folder / "Stage");
        const ToolRun run = Build(head + c.line + "\n");
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(folder / "Stage/Scenes/Yard.scn"));
    }
}

// What the engine loads of a built scene: the first camera is the active one, placed and
// turned; the lamp keeps its reach (its object's scale: a scene file stores no range); the
// crates' mesh and material and the emitter's system come back from their files. (Textures need
// a graphics device to load; the demo's frames show them.)
TEST_F(DemoSceneBuilderTest, TheEngineReadsBackWhatThePiecesMade)
{
    const ToolRun run = Build("scene Yard\n"
                              "object camera Eye Watcher\n"
                              "place Eye 0 3.5 9 0 0.8 0\n"
                              "piece Crates\n"
                              "piece Lights 3\n"
                              "piece Sparks 1 0 2\n");
    ASSERT_EQ(run.exitCode, 0) << run.err;

    Kernel* kernel = Kernel::GetInstance();
    // Starts from a closed kernel, whatever an earlier test in this process left running.
    kernel->Shutdown();
    ASSERT_TRUE(kernel->Init(1));
    kernel->SetDataFolder(String((folder / "Stage/").c_str()));
    Scene* scene = kernel->GetSceneFactory()->GetScene(String("Yard"), String(), String());
    ASSERT_NE(scene, nullptr);
    ASSERT_TRUE(scene->Load(false));

    Object* eye = scene->GetTaggedObject(String("Eye"));
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(scene->GetActiveCamera(), eye);
    const Vector3 at = eye->GetTransform().GetTranslation();
    EXPECT_FLOAT_EQ(at.y, 3.5f);
    EXPECT_FLOAT_EQ(at.z, 9.0f);
    // Looking at the point: the camera's forward axis (-z) runs towards it.
    const Vector3 forward = eye->GetTransform().ComputeGlobalZAxis() * -1.0f;
    // Target minus position is (0, 0.8 - 3.5, 0 - 9) = (0, -2.7, -9), of length sqrt(7.29 + 81),
    // about 9.396. The unit vector is therefore about (0, -0.287, -0.958).
    const Vector3 towards = Vector3(0.0f, 0.8f - 3.5f, -9.0f) * (1.0f / std::sqrt(2.7f * 2.7f + 81.0f));
    EXPECT_NEAR(forward.x, towards.x, 1e-4f);
    EXPECT_NEAR(forward.y, towards.y, 1e-4f);
    EXPECT_NEAR(forward.z, towards.z, 1e-4f);

    Object* lamp = scene->GetTaggedObject(String("Lamp"));
    Object* sun = scene->GetTaggedObject(String("Sun"));
    ASSERT_NE(lamp, nullptr);
    ASSERT_NE(sun, nullptr);
    // The cast relies on the kind asked for matching the class; a null result stays null through
    // it and is caught below.
    auto* lampLight = static_cast<ObjectLightAttributes*>(lamp->GetAttributes(ObjectType::kLight));
    auto* sunLight = static_cast<ObjectLightAttributes*>(sun->GetAttributes(ObjectType::kLight));
    ASSERT_NE(lampLight, nullptr);
    ASSERT_NE(sunLight, nullptr);
    EXPECT_EQ(lampLight->type, ObjectLightAttributes::kTypePoint);
    // The 3 is the argument of "piece Lights 3".
    EXPECT_FLOAT_EQ(lampLight->ComputeRange(), 3.0f);
    EXPECT_EQ(sunLight->type, ObjectLightAttributes::kTypeDirectional);
    EXPECT_NE(sunLight->flags & ObjectLightAttributes::kFlagDynamic, 0u);

    for (const char* tag : {"Crate1", "Crate2", "Crate3"}) {
        SCOPED_TRACE(tag);
        Object* crate = scene->GetTaggedObject(String(tag));
        ASSERT_NE(crate, nullptr);
        auto* shape = static_cast<ObjectShapeAttributes*>(crate->GetAttributes(ObjectType::kShape));
        ASSERT_NE(shape, nullptr);
        GFXMeshInstance* instance = shape->GetMeshInstance();
        ASSERT_NE(instance, nullptr);
        GFXMesh* mesh = instance->GetMesh();
        ASSERT_NE(mesh, nullptr);
        // Fatal on a mismatch, because the next lines use subset 0 unchecked.
        ASSERT_EQ(mesh->GetSubsetCount(), 1u);
        // A box whose faces share no corners: 6 faces of 4 vertices make 24, and 6 faces of 2
        // triangles with 3 indices each make 36.
        EXPECT_EQ(mesh->GetSubsetAt(0)->GetVertexBuffer()->GetVertexCount(), 24u);
        EXPECT_EQ(mesh->GetSubsetAt(0)->GetIndexBuffer()->GetIndexCount(), 36u);
        GFXMaterial* material = instance->GetMaterial(0);
        ASSERT_NE(material, nullptr);
        EXPECT_TRUE(material->GetDynamicLighting());
    }

    Object* sparks = scene->GetTaggedObject(String("Sparks"));
    ASSERT_NE(sparks, nullptr);
    auto* sfx = static_cast<ObjectSfxAttributes*>(sparks->GetAttributes(ObjectType::kSfx));
    ASSERT_NE(sfx, nullptr);
    ASSERT_EQ(sfx->GetParticleSystemInstanceCount(), 1u);
    const GFXParticleSystem* system = sfx->GetParticleSystemInstanceAt(0)->GetParticleSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_TRUE(system->settings.Has(GFXParticleSystem::MainThreadSimulation));
    // Released while the kernel still runs, since TearDown shuts it down only after the test body.
    scene->Release();
}

} // namespace
