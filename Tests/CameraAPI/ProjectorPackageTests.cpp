// The projector's maps: each kind by name, names that find nothing, kinds it cannot show, and
// the movie calls on a map that is no movie.
#include "CameraAPITestsSupport.h"

using namespace CameraAPITestsSupport;

namespace {

using ProjectorPackage = WorldAPITest;

TEST_F(ProjectorPackage, MapsOfEachKindByName)
{
    Resource* slide = AddResource(ResourceType::Texture, "Slide");
    Resource* mirror = AddResource(ResourceType::RenderMap, "Mirror");
    Resource* noise = AddResource(ResourceType::PixelMap, "Noise");
    const struct {
        const char* code;
        Resource* map;
        u8 kind;
    } steps[] = {
        {"projector.setMap(p, 'Slide', projector.kMapTypeTexture)", slide, MapKind::kTexture},
        {"projector.setMap(p, 'Mirror', projector.kMapTypeRenderMap)", mirror, MapKind::kRenderMap},
        {"projector.setMap(p, 'Slide', projector.kMapTypeTextureClip)", mirror, MapKind::kRenderMap},
        {"native.call('projector.setMap', p, 'Noise', projector.kMapTypePixelMap)", noise, MapKind::kPixelMap},
        {"projector.setMap(p, 'Noise', 0)", noise, MapKind::kPixelMap},
        {"projector.setMap(p, 'Slide', 1.9)", slide, MapKind::kTexture},
        // Movie calls on a texture map do nothing.
        {"projector.playMapMovie(p) projector.pauseMapMovie(p) projector.stopMapMovie(p)", slide, MapKind::kTexture},
        {"native.call('projector.playMapMovie', p)", slide, MapKind::kTexture},
        {"projector.setMap(p, nil, projector.kMapTypeTexture)", nullptr, MapKind::kUnknown},
        {"projector.setMap(p, 'Slide', projector.kMapTypeTexture) native.call('projector.setMap', p, '', 9)", nullptr,
         MapKind::kUnknown},
    };
    for (const auto& step : steps) {
        RunWith(step.code);
        EXPECT_EQ(ProjectorOf().GetMap(), step.map) << step.code;
        EXPECT_EQ(ProjectorOf().GetMapKind(), step.kind) << step.code;
    }
}

// A plug-in event runs no AI model: the name is used as it is.
TEST_F(ProjectorPackage, MapNamesWithoutARunningModelAreUsedUnchanged)
{
    Resource* slide = AddResource(ResourceType::Texture, "Slide");
    ASSERT_TRUE(runtime->BeginOutermostCall());
    ASSERT_EQ(AIInstance::GetRunningInstance(), nullptr);
    Record arguments[3];
    arguments[0].SetHandleIndex(runtime->CreateHandle(AIRuntime::kHandleObject, projector, false));
    arguments[1].SetString("Slide");
    arguments[2].SetNumber(1.0f);
    NativeCaller::Lookup("projector.setMap")(3, arguments, nullptr);
    runtime->EndOutermostCall();
    EXPECT_EQ(ProjectorOf().GetMap(), slide);
}

} // namespace
