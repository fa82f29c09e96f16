// Ray casts against colliders, sensors and terrain chunks, and terrain queries, from scripts
// and from plug-ins: the same results on both sides.
#include "SceneAPITestsSupport.h"

using namespace SceneAPITestsSupport;

namespace {

struct Cast {
    const char* function;
    const char* arguments; // after the scene handle
    const char* results;
};

TEST_F(SceneAPITest, CastsGiveTheNearestHitOrTheMissResults)
{
    const Cast casts[] = {
        // Down onto the stacked boxes: the upper one is nearer; the direction is normalised.
        {"getFirstHitCollider", "0, 10, 0, 0, -2, 0, 20", "h2:upper,6,5"},
        {"getFirstHitColliderEx", "0.5, 10, 0.5, 0, -1, 0, 20", "h2:upper,6,5,0.5,4,0.5,-0,1,-0"},
        {"getFirstHitCollider", "5, 10, 5, 0, -1, 0, 20", "h2:floor,10,0"},
        // Up from inside the floor: the lower box's bottom.
        {"getFirstHitCollider", "0, -0.5, 0, 0, 1, 0, 20", "h2:lower,0.5,0"},
        // Short of the box, a zero direction, a zero length: nothing.
        {"getFirstHitCollider", "0, 10, 0, 0, -1, 0, 5", "nil,0,0"},
        {"getFirstHitCollider", "0, 10, 0, 0, 0, 0, 20", "nil,0,0"},
        {"getFirstHitColliderEx", "0, 10, 0, 0, -1, 0, 0", "nil,0,0,0,0,0,0,0,0"},
        {"getFirstHitColliderWithID", "0, 10, 0, 0, -1, 0, 20, 5", "h2:upper,6"},
        {"getFirstHitColliderWithID", "0, 10, 0, 0, -1, 0, 20, 261", "nil,0"},
        {"getFirstHitColliderWithID", "0, 10, 0, 0, -1, 0, 20, 256", "nil,0"},
        {"getFirstHitColliderWithIDEx", "0, 10, 0, 0, -1, 0, 20, -1", "nil,0,0,0,0,0,0,0"},
        // The sensor sphere of radius 1 at (20, 1, 0), ID 3.
        {"getFirstHitSensor", "20, 5, 0, 0, -1, 0, 10", "h2:sensor,3,3"},
        {"getFirstHitSensor", "20, 5, 0, 0, -1, 0, 2", "nil,0,0"},
        // Length 0 tests a 0.00001-long segment: from inside the sphere the hit is at 0.
        {"getFirstHitSensor", "20, 1, 0, 0, -1, 0, 0", "h2:sensor,0,3"},
        {"getFirstHitSensor", "20, 5, 0, 0, -1, 0, 0", "nil,0,0"},
        {"getFirstHitSensorWithID", "20, 5, 0, 0, -1, 0, 10, 3", "h2:sensor,3"},
        {"getFirstHitSensorWithID", "20, 5, 0, 0, -1, 0, 10, 259", "nil,0"},
        {"getFirstHitSensorWithIDInRange", "20, 5, 0, 0, -1, 0, 10, 1, -1", "h2:sensor,3,3"},
        {"getFirstHitSensorWithIDInRange", "20, 5, 0, 0, -1, 0, 10, 4, 2", "nil,0,0"},
        // The terrain chunk at height 1: a number, not a handle.
        {"getFirstHitTerrainChunk", "104, 5, 104, 0, -1, 0, 10", "0,4,0"},
        {"getFirstHitTerrainChunk", "104, 5, 104, 0, -1, 0, 3", "nil,0,0"},
        {"getFirstHitTerrainChunk", "50, 5, 50, 0, -1, 0, 10", "nil,0,0"},
    };
    for (const Cast& cast : casts) {
        EXPECT_EQ(Script(cast.function, cast.arguments), cast.results) << "script " << cast.function << " " << cast.arguments;
        EXPECT_EQ(Native(cast.function, cast.arguments), cast.results) << "native " << cast.function << " " << cast.arguments;
    }
    EXPECT_EQ(RunHere("return native.describe(scene.launchRay(s, 0, 10, 0, 0, -1, 0, 20))"), "true,0,4,0,-0,1,-0,6");
    EXPECT_EQ(RunHere("return native.describe(scene.launchRay(s, 0, 10, 0, 0, -1, 0, 1))"), "false,0,0,0,0,0,0,0");
    EXPECT_EQ(RunHere("return native.describe(scene.getFirstHitCollider(nil, 0, 10, 0, 0, -1, 0, 20))"), "nil,0,0");
}

TEST_F(SceneAPITest, TerrainQueriesOnAndOffTheTerrain)
{
    const Cast queries[] = {
        {"getTerrainHeight", "104, 104", "1"},
        {"getTerrainHeight", "108, 100", "1"},
        {"getTerrainHeight", "108.5, 100", "nil"},
        {"getTerrainNormal", "104, 104", "0,1,0"},
        {"getTerrainNormal", "0, 0", "0,1,0"},
        {"getTerrainVegetationLayerCount", "", "1"},
    };
    for (const Cast& query : queries) {
        EXPECT_EQ(Script(query.function, query.arguments), query.results) << "script " << query.function << " " << query.arguments;
        EXPECT_EQ(Native(query.function, query.arguments), query.results) << "native " << query.function << " " << query.arguments;
    }
    // The load status is the chunk tree's own figure.
    char status[32];
    std::snprintf(status, sizeof(status), "%g", static_cast<double>(scene->GetTerrain()->GetStatus()));
    EXPECT_EQ(Script("getTerrainStatus", ""), status);
    EXPECT_EQ(Native("getTerrainStatus", ""), status);
    TerrainVegetationLayer* layer = scene->GetTerrain()->GetVegetationLayerAt(0);
    RunHere("scene.setTerrainVegetationLayerVisible(s, 0, false) scene.setTerrainVegetationLayerVisible(s, 1, true) "
            "scene.setTerrainVegetationLayerMaxVisibleInstances(s, 0, -5) return nil");
    EXPECT_NE(layer->flags & TerrainVegetationLayer::kFlagHidden, 0u);
    EXPECT_EQ(layer->maxVisibleInstances, 0u);
    RunHere("native.call('scene.setTerrainVegetationLayerVisible', s, 0, 0) return nil");
    EXPECT_EQ(layer->flags & TerrainVegetationLayer::kFlagHidden, 0u);

    scene->DestroyTerrain();
    EXPECT_EQ(Script("getTerrainStatus", ""), "-1");
    EXPECT_EQ(Script("getTerrainHeight", "104, 104"), "nil");
    EXPECT_EQ(Native("getTerrainNormal", "104, 104"), "0,1,0");
}

} // namespace
