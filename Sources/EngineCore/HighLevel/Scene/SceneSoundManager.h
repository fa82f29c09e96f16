#pragma once

#include "EngineCore/Kernel/ResourceRef.h"
#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/GameBudget.h"
#include "EngineCore/LowLevel/Core/IntegerHashTable.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class File;
class SNDDevice;
class SNDMusic;
class Scene;

// The music of a scene: its table of musics by index, the one that plays as background music,
// the linear cross-fade to the next one, the volume ramp and the reverb settings handed to the
// sound device. Channel handles of -1 (a device that refused) are skipped everywhere, so the
// fades and switches go on without sound. Main thread only.
class SceneSoundManager {
public:
    static constexpr u8 kSectionVersion = 1;

    SceneSoundManager() = default;
    ~SceneSoundManager();
    SceneSoundManager(const SceneSoundManager&) = delete;
    SceneSoundManager& operator=(const SceneSoundManager&) = delete;

    void SetScene(Scene* owner) { scene = owner; }
    Scene* GetScene() const { return scene; }

    void Reset();
    void ReleaseMusics();
    void Clear();
    void Update(f32 dt);

    SNDMusic* GetMusic(u32 index) const;
    u32 GetMusicCount() const { return musics.GetCount(); }
    // False when the music is null or a new index does not fit in the game budget.
    bool SetMusic(u32 index, SNDMusic* music);
    // What one index of the table holds: its key and its value, in the table's two arrays.
    static constexpr u64 kEntryBytes = sizeof(u32) + sizeof(SNDMusic*);
    void PlayMusic(i32 index, f32 crossFadeTime, f32 startProgress);
    void PlayMusic(SNDMusic* music, f32 crossFadeTime, f32 startProgress);
    void PauseMusic(bool pause);
    void SetVolume(f32 volume, f32 rampTime);
    f32 GetPlaybackProgress() const;
    void SetReverbLevel(f32 level) { reverbLevel = level; }
    f32 GetReverbLevel() const { return reverbLevel; }
    bool SetReverbPreset(u32 preset);
    u32 GetReverbPreset() const { return reverbPreset; }
    void EnableSpectrumAnalyzer(bool /*enable*/) {}
    f32 GetSpectrumLevel() const { return 0.0f; }

    // Reads the music section; false, with a warning, when its count passes the section.
    bool Load(File& file);
    bool Save(File& file);
    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter);

    SNDMusic* GetCurrentMusic() const { return currentMusic; }
    SNDMusic* GetIncomingMusic() const { return incomingMusic; }
    i32 GetCurrentChannel() const { return currentChannel; }
    i32 GetIncomingChannel() const { return incomingChannel; }
    f32 GetVolume() const { return volume; }

private:
    static SNDDevice* GetDevice();
    void EndCrossFade(SNDDevice* device);
    void ReleaseMusic(SNDMusic*& music);

    Scene* scene = nullptr;
    IntegerHashTable<SNDMusic*> musics;
    // What the table's entries hold of the game budget (kEntryBytes each, "Scene music entry").
    GameBudgetShare musicShare;
    SNDMusic* currentMusic = nullptr;
    i32 currentChannel = -1;
    SNDMusic* incomingMusic = nullptr;
    i32 incomingChannel = -1;
    f32 crossFadeTime = 0.5f;
    f32 crossFadeElapsed = 0.0f;
    f32 volume = 0.0f;
    f32 targetVolume = 1.0f;
    f32 volumeRampTime = 0.5f;
    f32 reverbLevel = 0.0f;
    u32 reverbPreset = 0;
};

} // namespace Corvane::EngineCore
