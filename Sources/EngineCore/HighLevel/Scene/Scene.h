#pragma once

#include "EngineCore/HighLevel/Rendering/SceneOcean.h"
#include "EngineCore/HighLevel/Scene/ActivationZoneTree.h"
#include "EngineCore/HighLevel/Scene/SceneEnvironment.h"
#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/CommandBuffer.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable64.h"
#include "EngineCore/LowLevel/Core/Maths/Vector2.h"
#include "EngineCore/LowLevel/Core/Maths/Vector3.h"
#include "EngineCore/LowLevel/Core/PointerHashTable.h"
#include "EngineCore/LowLevel/Core/RefCounter.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Core/StringHashTable.h"
#include "EngineCore/LowLevel/Core/Types.h"

#include <vector>

namespace Corvane::EngineCore {

class GFXIndexBuffer;
class GFXRenderMap;
class GFXTexture;
class GFXVertexBuffer;
class Object;
class SceneOceanUpdater;
class ObjectModel;
class Resource;
class SceneDynamicsManager;
class SceneLightmapManager;
class SceneNavigationManager;
class SceneSectorManager;
class SceneSoundManager;
class Terrain;
struct Frustum;
struct Ray3;

// One world of a running game: its objects by ID and tag, the users standing in it, its
// activation zones, the per-kind object lists, the five managers (navigation, sectors, music,
// physics, lightmaps), its terrain and ocean and the settings it is drawn with. Scenes are
// made by the SceneFactory and reference counted; every holder that keeps one takes a
// reference. Main thread only.
class Scene : public RefCounter {
public:
    enum Flag : u32 {
        kFlagLoaded = 0x2,
        kFlagFactoryMade = 0x4,
        kFlagPaused = 0x10,
        kFlagPausePending = 0x20,
    };
    // The version written; every version from 0 up is read.
    static constexpr u8 kFileVersion = 44;
    static constexpr u32 kBackgroundSlotCount = 8;
    static constexpr u32 kFastAccessListCount = 15;
    static constexpr u32 kNoCamera = 0xFFFFFFFFu;
    // Names in resource lists may carry this marker; files hold them without it.
    static constexpr const char* kImportMarker = "@@ImPOrT@@";

    struct ActivationZone {
        u32 flags = 0x1;
        Vector3 min;
        Vector3 max;
        u32 leaf = ActivationZoneTree::kNone; // its leaf in the zone tree while it is enabled
    };

    struct BackgroundSlot {
        Resource* map = nullptr;
        u32 color = 0x808080FF;
        Vector2 uvOffset{0.0f, 0.0f};
        Vector2 uvScale{1.0f, 1.0f};
        u8 addressingU = 1;
        u8 addressingV = 1;
        u8 filteringMode = 1;
        u8 spare = 0;
    };

    Scene();
    ~Scene() override;

    void Release() override { ReleaseReference(this); }

    // Identity.
    const String& GetName() const { return name; }
    void SetName(const String& value) { name = value; }
    u32 GetID() const { return id; }
    void SetID(u32 value) { id = value; }
    const String& GetLoadName() const { return loadName; }
    void SetLoadName(const String& value) { loadName = value; }
    u32 GetFlags() const { return flags; }
    void SetFlags(u32 mask, bool on) { flags = on ? (flags | mask) : (flags & ~mask); }
    // Its place in the scene factory's list, kept by the factory (0xFFFFFFFF: not listed).
    u32 GetFactoryPlace() const { return factoryPlace; }
    void SetFactoryPlace(u32 place) { factoryPlace = place; }
    bool IsLoaded() const { return (flags & kFlagLoaded) != 0; }
    bool IsPaused() const { return (flags & kFlagPaused) != 0; }
    u8 GetHeaderVariant() const { return headerVariant; }
    String GetDataProfileName() const;

    void Clear() { Empty(true); }
    void Reinitialize();

    // Objects.
    bool AddObject(Object* object);
    bool AddObject(Object* object, bool assignNewID);
    bool RemoveObject(Object* object, bool withChildren);
    void RemoveAllObjects();
    void DeactivateAllObjects();
    Object* GetObject(u32 objectID) const;
    u32 GetObjectCount() const { return objects.GetCount(); }
    Object* GetObjectAt(u32 index) const { return objects.GetValueAt(index); }
    u32 GetNextObjectID() const { return nextObjectID; }
    void RecomputeNextObjectID();
    void CheckObjectIDs();
    bool HasObjectWithAttribute(u32 kind) const;
    u32 CountSavedObjects(u32 kind) const;
    u32 CountUnsavedObjects(u32 kind) const;
    void UpdateRootObjects();
    void UpdateAllObjectSectors();
    // Places the object in its sector (objects call this when their bounds change).
    void UpdateObjectSector(Object* object);

    void SetActiveCamera(Object* camera);
    Object* GetActiveCamera() const { return activeCamera; }
    void RefreshCameraDistances();
    Array<Object*>& GetTerrainFocusObjects() { return terrainFocusObjects; }

    // Fast-access lists: list i holds the objects with bit GetFastAccessBit(i), ordered by address.
    void UpdateObjectFastAccessCache(Object* object);
    void RemoveFromFastAccessCache(Object* object);
    void ClearFastAccessCache();
    u32 GetFastAccessCount(u32 list) const { return fastAccess[list].GetCount(); }
    Object* GetFastAccessObjectAt(u32 list, u32 index) const { return fastAccess[list].GetValueAt(index); }
    // The list of a single attribute bit (0x1 to 0x200), or kInvalidIndex.
    static u32 GetAttributeListIndex(u32 kind);

    // Tags.
    bool SetObjectTag(const String& tag, u32 objectID);
    void RemoveObjectTag(const String& tag);
    void RemoveAllTags();
    Object* GetTaggedObject(const String& tag) const;
    const String* GetObjectTag(const Object* object) const;
    u32 GetTagCount() const { return tags.GetCount(); }
    // Tags in tag order (shorter first, then by bytes); callers test the index.
    const String& GetTagAt(u32 index) const { return tags.GetKeyAt(index); }
    Object* GetTaggedObjectAt(u32 index) const { return tags.GetValueAt(index); }

    // Users present.
    void AddUser(u32 userID);
    void RemoveUser(u32 userID);
    void RemoveAllUsers();
    bool HasUser(u32 userID) const;
    u32 GetUserCount() const { return usersPresent.GetCount(); }
    u32 GetUserAt(u32 index) const { return usersPresent.GetKeyAt(index); }

    // Activation zones.
    bool CreateActivationZone(const String& zoneName, const Vector3& min, const Vector3& max);
    void SetActivationZoneMin(const String& zoneName, const Vector3& min);
    void SetActivationZoneMax(const String& zoneName, const Vector3& max);
    void EnableActivationZone(const String& zoneName, bool enable);
    bool IsActivationZoneEnabled(const String& zoneName) const;
    void DestroyActivationZone(const String& zoneName);
    void DestroyAllActivationZones();
    bool IsInActivationZone(const Object& object) const;
    u32 GetActivationZoneCount() const { return activationZones.GetCount(); }
    // Zone names in table order (shorter first, then by bytes); callers test the index.
    const String& GetActivationZoneNameAt(u32 index) const { return activationZones.GetKeyAt(index); }

    // Managers, terrain, ocean (each may be null when memory was short).
    SceneNavigationManager* GetNavigationManager() const { return navigationManager; }
    SceneSectorManager* GetSectorManager() const { return sectorManager; }
    SceneSoundManager* GetSoundManager() const { return soundManager; }
    SceneDynamicsManager* GetDynamicsManager() const { return dynamicsManager; }
    SceneLightmapManager* GetLightmapManager() const { return lightmapManager; }
    bool CreateTerrain();
    void DestroyTerrain();
    Terrain* GetTerrain() const { return terrain; }

    // Ocean. Settings live whether or not an ocean exists; an ocean exists while its mesh does.
    SceneOcean& GetOcean() { return ocean; }
    const SceneOcean& GetOcean() const { return ocean; }
    bool HasOcean() const { return ocean.meshInstance != nullptr; }
    // Grid sizes are 1 or a power of two up to the largest allowed (1024 unless set otherwise).
    bool CreateOcean(u32 gridSize, f32 unitSize, f32 wavesTiling);
    void DestroyOcean(bool keepFoamMap);
    static void SetMaxOceanGridSize(u32 size);
    static u32 GetMaxOceanGridSize();
    // Both programmable-path switches of the device are on: the ocean shades per pixel.
    static bool IsOceanShaded();
    // A new temporary render map of the ocean maps' desired size (one reference), or null.
    static GFXRenderMap* NewOceanRenderMap();
    // The ocean updater's work for one request (and once during creation).
    void UpdateOceanHeightField(f32 oceanTime);
    void UpdateOcean(f32 dt);
    void FlattenOceanMesh();
    void SetOceanWavesAmplitude(f32 amplitude);
    void SetOceanUseFramebufferAsRefractionMap(bool use);
    void SetOceanFoamMap(GFXTexture* texture);
    void SetOceanFoamMapTiling(f32 value) { ocean.foamMapTiling = value; }
    void SetOceanNormalMapTiling(f32 value) { ocean.normalMapTiling = value; }
    void SetOceanReflectorBias(f32 value) { ocean.reflectorBias = value; }
    void SetOceanNormalMapScrollingSpeed(const Vector2& value) { ocean.normalMapScrollingSpeed = value; }
    void SetOceanFoamMapScrollingSpeed(const Vector2& value) { ocean.foamMapScrollingSpeed = value; }
    void SetOceanSurfaceColor(u32 color);
    void SetOceanUnderwaterFogColor(u32 color);
    void SetOceanUnderwaterFogDensity(f32 density);
    f32 GetOceanHeight(f32 x, f32 z);
    Vector3 GetOceanNormal(f32 x, f32 z);
    // The ocean section of the scene file (the caller opens and closes the section).
    void LoadOcean(File& file, u8 version);
    void SaveOcean(File& file);

    bool SearchReferencedResources(u32 objectKind, u32 resourceType, Array<ResourceRef>& resources, bool filter,
                                   bool objectFlag, bool skipTerrain);

    // Environment and post effects.
    SceneEnvironment& GetEnvironment() { return environment; }
    const SceneEnvironment& GetEnvironment() const { return environment; }
    void SetBloomIntensity(f32 value);
    void SetBloomThreshold(f32 value);
    void SetBloomColoring(f32 value);
    void SetBloomMotionBlurFactor(f32 value);
    void SetColorLevelsFactor(f32 value);
    void SetColorLevelsRed(f32 value);
    void SetColorLevelsGreen(f32 value);
    void SetColorLevelsBlue(f32 value);
    void SetColorSaturationFactor(f32 value);
    void SetColorSaturationRed(f32 value);
    void SetColorSaturationGreen(f32 value);
    void SetColorSaturationBlue(f32 value);
    void SetColorGradingIntensity(f32 value);
    void SetColorGradingFadeTime(f32 value);
    void SetColorGradingFilteringMode(u8 value) { environment.colorGradingFilteringMode = value; }
    void SetColorGradingTexture(GFXTexture* texture);
    GFXTexture* GetColorGradingTexture() const { return colorGradingTexture; }
    GFXTexture* GetPreviousColorGradingTexture() const { return previousColorGradingTexture; }
    void SetMonochromeFilterFactor(f32 value);
    void SetMonochromeFilterRed(f32 value);
    void SetMonochromeFilterGreen(f32 value);
    void SetMonochromeFilterBlue(f32 value);
    void SetColorContrast(f32 value);
    void SetGammaCorrection(f32 value);
    void SetAmbientOcclusionIntensity(f32 value);
    void SetAmbientOcclusionDistance(f32 value);
    void SetAmbientOcclusionSampleCount(f32 value);
    void SetAmbientOcclusionDepthBias(f32 value);
    void SetAmbientOcclusionColorRed(f32 value);
    void SetAmbientOcclusionColorGreen(f32 value);
    void SetAmbientOcclusionColorBlue(f32 value);
    void SetSkyBoxColor(u32 color) { environment.skyBoxColor = color; }
    void SetSkyBoxRightFaceMap(GFXTexture* texture) { SetSkyBoxFace(kSkyRight, texture); }
    void SetSkyBoxLeftFaceMap(GFXTexture* texture) { SetSkyBoxFace(kSkyLeft, texture); }
    void SetSkyBoxTopFaceMap(GFXTexture* texture) { SetSkyBoxFace(kSkyTop, texture); }
    void SetSkyBoxBottomFaceMap(GFXTexture* texture) { SetSkyBoxFace(kSkyBottom, texture); }
    void SetSkyBoxBackFaceMap(GFXTexture* texture) { SetSkyBoxFace(kSkyBack, texture); }
    void SetSkyBoxFrontFaceMap(GFXTexture* texture) { SetSkyBoxFace(kSkyFront, texture); }
    GFXTexture* GetSkyBoxRightFaceMap() const { return skyBox[kSkyRight]; }
    GFXTexture* GetSkyBoxLeftFaceMap() const { return skyBox[kSkyLeft]; }
    GFXTexture* GetSkyBoxTopFaceMap() const { return skyBox[kSkyTop]; }
    GFXTexture* GetSkyBoxBottomFaceMap() const { return skyBox[kSkyBottom]; }
    GFXTexture* GetSkyBoxBackFaceMap() const { return skyBox[kSkyBack]; }
    GFXTexture* GetSkyBoxFrontFaceMap() const { return skyBox[kSkyFront]; }
    void SetBackgroundMap(u32 slot, Resource* map);
    void SetBackgroundMapColor(u32 slot, u32 color);
    void SetBackgroundMapUVOffset(u32 slot, const Vector2& offset);
    void SetBackgroundMapUVScale(u32 slot, const Vector2& scale);
    void SetBackgroundMapAddressingModeU(u32 slot, u8 mode);
    void SetBackgroundMapAddressingModeV(u32 slot, u8 mode);
    void SetBackgroundMapFilteringMode(u32 slot, u8 mode);
    void ResetBackgroundMaps();
    const BackgroundSlot& GetBackgroundSlot(u32 slot) const { return backgroundSlots[slot]; }
    u8 GetDynamicShadowsMode() const { return dynamicShadowsMode; }
    void SetDynamicShadowsMode(u8 mode) { dynamicShadowsMode = mode; }
    // The frame-time factors as the objects' systems read them.
    f32 GetAnimationsFrameTimeFactor() const { return environment.animationsTimeFactor; }
    void SetAnimationsFrameTimeFactor(f32 factor) { environment.animationsTimeFactor = factor; }
    f32 GetParticleTimeFactor() const { return environment.particlesTimeFactor; }
    void SetParticleTimeFactor(f32 factor) { environment.particlesTimeFactor = factor; }
    f32 GetTrailTimeFactor() const { return environment.trailsTimeFactor; }
    void SetTrailTimeFactor(f32 factor) { environment.trailsTimeFactor = factor; }

    // Scene file.
    String BuildFilePath() const;
    bool OpenSceneFile(File& file, u8& version);
    bool Load(bool notificationVariant);
    bool LoadContent(File& file, u8 version);
    bool Save(const String& path);
    bool SaveContent(File& file);

    // Frame update and pause.
    void Update(i32 frame, f32 dt);
    void SetPaused(bool pause);
    i32 GetLastUpdateFrame() const { return lastUpdateFrame; }
    // The sensor objects the frame collected; an object that left the scene since leaves a hole
    // (null) until the sensor pass closes them.
    const Array<Object*>& GetSensorObjectsOfFrame() const { return sensorObjects; }

    // Sensors.
    void UpdateSensors();
    bool GetFirstHitSensor(const Ray3& segment, Object*& object, f32& squaredDistance, u8& sensorID);
    bool GetFirstHitSensorWithID(const Ray3& segment, u8 sensorID, Object*& object, f32& squaredDistance);
    bool GetFirstHitSensorWithIDInRange(const Ray3& segment, u8 minID, u8 maxID, Object*& object,
                                        f32& squaredDistance, u8& sensorID);
    u32 GetSensorContactCount() const { return sensorContacts.GetCount(); }
    // Object pairs the last frame's sensor pass examined (each candidate of its sweep).
    u32 GetSensorObjectPairsOfFrame() const { return sensorObjectPairsOfFrame; }
    // Contact state of a pair key: 3 began, 2 seen again, 1 ended; 0 when there is none.
    i8 GetSensorContactState(u64 key) const;
    static u64 MakeSensorPairKey(u32 firstID, u8 firstSensor, u32 secondID, u8 secondSensor);

    // Preloading.
    bool StartPreloading(const Array<String>& extraModelNames, i32 filesPerFrame);
    f32 UpdatePreloading();
    f32 GetPreloadingStatus() const;
    void StopPreloading(bool releaseModels);
    bool ReadPreloadResourceList(File& file, u8 version);
    bool RequestPreloadFile(const ResourceRef& entry);
    u32 GetPreloadedResourceCount() const { return preloadedResources.GetCount(); }
    u32 GetPreloadRequestedCount() const { return preloadRequested.GetCount(); }
    u32 GetPreloadToDoCount() const { return preloadToDo.GetCount(); }
    u32 GetExtraModelCount() const { return extraModels.GetCount(); }
    f32 GetPreloadSeconds(u32 type) const { return type < kPreloadTypeCount ? preloadSeconds[type] : 0.0f; }
    u32 GetPreloadFileCount(u32 type) const { return type < kPreloadTypeCount ? preloadFileCounts[type] : 0; }

private:
    // Takes everything out of the scene; forReuse remakes its physics world empty, which a scene
    // being destroyed, whose managers go next, does not need.
    void Empty(bool forReuse);
    enum SkyFace : u32 { kSkyRight, kSkyLeft, kSkyTop, kSkyBottom, kSkyBack, kSkyFront, kSkyFaceCount };
    static constexpr u32 kPreloadTypeCount = 25;

    static bool IsRuntimeIDValue(u32 objectID) { return i32(objectID) < 0; }

    // Managers and environment.
    void CreateManagers();
    void DestroyManagers();
    void SetSkyBoxFace(u32 face, GFXTexture* texture);
    void ReleaseEnvironmentTextures();

    // Objects.
    bool AddGroupChildren(Object* group, bool assignNewID);
    bool MatchesKind(const Object& object, u32 kind) const;
    template <typename Visit>
    void ForEachObjectOfKind(u32 kind, Visit visit) const;
    void WaitForParticleUpdater() const;

    // Scene file reading.
    bool LoadBody(File& file, u8 version);
    void LoadRenderingThresholds(File& file, u8 version);
    void LoadFog(File& file, u8 version);
    void LoadFourFloats(File& file, f32* values);
    void LoadContrast(File& file);
    void LoadGamma(File& file);
    void LoadBloom(File& file, u8 version);
    void LoadAmbientOcclusion(File& file, u8 version);
    void LoadPostEffect8(File& file, u8 version);
    void LoadAmbientColor(File& file);
    void LoadBackground(File& file, u8 version);
    void LoadBackgroundSlot(File& file, u32 slot);
    void LoadSkyBox(File& file);
    void LoadShadowAmbient(File& file, u8 version);
    bool LoadObjects(File& file);
    bool LoadObjectLists(File& file);
    // Null for an empty section, and when the object did not fit the game budget (`refused`).
    Object* LoadObjectSection(File& file, bool& refused);
    // Whether the objects' loading is to stop: the budget refused one, or the player is quitting
    // (asked every few thousand objects). Says which once.
    bool StopLoadingObjects(u32 loaded, bool refused);
    void RefuseObjectCount(u64 count);
    void LoadActiveCamera(File& file);
    void LoadTags(File& file);
    void AddLoadedTag(const String& tag, Object* object);
    // A tag's text is kept twice (by tag and by object) with the two entries' records; a zone
    // keeps its name and its record.
    static u64 TagBytes(const String& tag);
    static u64 ZoneBytes(const String& zoneName);
    static void GiveBack(GameBudgetShare& share, u64 bytes);
    void LoadManagers(File& file, u8 version);
    Resource* LoadMap(u32 type, const String& mapName);
    void AfterLoad(f32 seconds);
    void LogPreloadStatistics() const;

    // Scene file writing.
    void SaveResourceList(File& file);
    void SaveSettings(File& file);
    void SaveBackground(File& file);
    void SaveSkyBox(File& file);
    void SaveObjects(File& file);
    void SaveTags(File& file);
    void SaveManagers(File& file);

    // Ocean.
    void BuildOceanSpectrum();
    bool FinishOceanFieldOnUpdater(SceneOceanUpdater& updater);
    bool BuildOceanMesh(bool shaded);
    bool FillOceanVertices(GFXVertexBuffer& vertices, bool shaded);
    bool FillOceanIndices(GFXIndexBuffer& indices);
    void BuildOceanObject(bool refractionWanted);
    void AllocateOceanNormalMap();
    void ReleaseOceanNormalMap();
    void UpdateOceanNormalMap(u32 n);
    static u8 ToNormalByte(f32 component);
    void RebuildOcean(f32 dt);
    void PlaceOceanObject(const Vector3& camera);
    void DisplaceOceanVertices(GFXVertexBuffer& vertices, const Vector3& camera);
    static Vector3 OceanVertexNormal(const u8* position, u32 stride, u32 n);
    void ComputeOceanNormals(GFXVertexBuffer& vertices);
    void ComputeOceanColors(GFXVertexBuffer& vertices, const Vector3& camera);
    bool SampleOcean(f32 x, f32 z, bool normal, Vector3& result);

    // Update.
    // The object a walk of the object table is visiting: when it leaves the table meanwhile, the
    // scene keeps it alive for the walk (held) until its visit ends. Walks nest through outer.
    struct ObjectWalk {
        Object* object = nullptr;
        bool held = false;
        ObjectWalk* outer = nullptr;
    };
    void OnObjectTableChange(Object* leaving);
    void UpdatePaused();
    u32 NextObjectIndexAfter(u32 id) const;
    template <typename Settled, typename Visit>
    void WalkObjects(Settled settled, Visit visit);
    void UpdateWithoutCamera(f32 dt);
    void UpdateWithCamera(f32 dt);
    void ActivateFromCamera(Object& object, const Object& camera, const Vector3& cameraPosition,
                            const Frustum* frustum, f32 dt);
    static bool IsActiveByDistance(const Object& object, const Vector3& cameraPosition);
    void ActivateByDistance(Object& object, const Vector3& cameraPosition);
    void CollectSensorObject(Object& object);
    void UpdateCameraAfterObjects(Object& camera, f32 dt);

    // Sensors.
    void FindSensorContacts();
    // Closes the holes objects that left the scene made in the frame's sensor list, in one pass
    // that keeps the order of the rest.
    void DropLeftSensorObjects();
    void TestSensorPair(Object& a, Object& b);
    void RecordSensorContact(const Object& a, u8 sensorA, const Object& b, u8 sensorB);
    void SendSensorEvents();
    void SendSensorEventsTo(Object& target, i8 state, u8 ownSensor, Object* other, u8 otherSensor);
    template <typename Accept>
    bool CastSensorRay(const Ray3& segment, Accept accept, Object*& object, f32& squaredDistance, u8& sensorID);

    // Preloading.
    String GetSceneDirectory() const;
    bool UpdatePreloadSceneFile(f32& status);
    bool UpdatePreloadModels(f32& status);
    void UpdatePreloadResources();
    void CreatePreloadedResources();
    void RequestMorePreloadFiles();
    void ScanModelFile(const String& path);

    String name;
    u32 id = 0;
    u32 factoryPlace = 0xFFFFFFFFu;
    String loadName;
    u32 nextObjectID = 1;
    Object* activeCamera = nullptr;
    IntegerHashTable<Object*, MemoryCategory::Objects> objects;
    // Counts every addition to and removal from the object table; walks compare it.
    u32 objectTableChanges = 0;
    ObjectWalk* objectWalks = nullptr;
    StringHashTable<Object*, MemoryCategory::Objects> tags;
    PointerHashTable<String, MemoryCategory::Objects> objectTags;
    // What the tags and the activation zones hold of the game budget (TagBytes, ZoneBytes).
    GameBudgetShare tagShare;
    Array<Object*> sensorObjects;
    // Holes in sensorObjects (objects that left the scene after the frame listed them).
    u32 leftSensorObjects = 0;
    IntegerHashTable64<i8, MemoryCategory::Misc> sensorContacts;
    // Where the sensor pass stopped when a frame ran out of pair tests (the first object's and
    // the second's places in the sweep), so the next frame goes on from there; 0, 0 otherwise.
    u32 sensorResumeFirst = 0;
    u32 sensorResumeSecond = 0;
    u32 sensorObjectPairsOfFrame = 0;
    IntegerHashTable<u32, MemoryCategory::Misc> usersPresent;
    Array<Object*> terrainFocusObjects;
    StringHashTable<ActivationZone> activationZones;
    GameBudgetShare zoneShare;
    // The enabled zones in a bounding tree that each change of a zone updates in place: an
    // object's test costs the zones near it, not every zone, and a zone moved costs log n.
    ActivationZoneTree zoneTree;
    PointerHashTable<Object*, MemoryCategory::Objects> fastAccess[kFastAccessListCount];

    SceneNavigationManager* navigationManager = nullptr;
    SceneSectorManager* sectorManager = nullptr;
    SceneSoundManager* soundManager = nullptr;
    SceneDynamicsManager* dynamicsManager = nullptr;
    SceneLightmapManager* lightmapManager = nullptr;
    Terrain* terrain = nullptr;
    SceneOcean ocean;

    SceneEnvironment environment;
    GFXTexture* colorGradingTexture = nullptr;
    GFXTexture* previousColorGradingTexture = nullptr;
    GFXTexture* skyBox[kSkyFaceCount] = {};
    BackgroundSlot backgroundSlots[kBackgroundSlotCount];

    i32 lastUpdateFrame = -1;
    u32 flags = 0;
    u8 headerVariant = 3;
    u8 dynamicShadowsMode = 0;
    u8 preloadListSorted = 0;
    u8 fileVersion = 0;
    String preloadPath;
    File sceneFile;
    // The scene's object count when its file's objects began to load (their limit counts from it).
    u32 objectsBeforeLoad = 0;
    bool objectCountRefused = false;
    i32 preloadFilesPerFrame = 1;
    f32 preloadSeconds[kPreloadTypeCount] = {};
    u32 preloadFileCounts[kPreloadTypeCount] = {};
    Array<ResourceRef, MemoryCategory::Cache> preloadToDo;
    Array<ResourceRef, MemoryCategory::Cache> preloadRequested;
    Array<Resource*, MemoryCategory::Cache> preloadedResources;
    Array<String, MemoryCategory::Cache> modelNamesToScan;
    Array<String, MemoryCategory::Cache> extraModelNames;
    Array<ObjectModel*, MemoryCategory::Cache> extraModels;
    CommandBuffer pausedMessages;
};

} // namespace Corvane::EngineCore
