/*
 * Loads, reloads and saves the settings of a particle system as a versioned run of fields. Load
 * gets the version while opening the file and passes it to ReadFields, which reads the fields that
 * version holds and then adapts older data to the current meaning. Save sends the fields through
 * WriteFields under the newest version number. The stream carries no field names, so both lists
 * must agree in order and width. Reload waits for steps in flight before it replaces anything,
 * while Load does not wait.
 */
#include "EngineCore/LowLevel/Graphics/GFXParticleSystem.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Graphics/GFXParticleSystemUpdater.h"

#include <unistd.h>

namespace Corvane::EngineCore {

u32 GFXParticleSystem::FrameNumber = 0;
u8 GFXParticleSystem::ParticlesEnabled = 1;
u8 GFXParticleSystem::RotationEnabled = 1;
u16 GFXParticleSystem::MaxParticlesPerEmitter = 8192;

namespace {

constexpr u32 kLowLevelCategory = 0;

// Stops at the first failed read: targets before it are already overwritten, those after it stay
// untouched.
bool ReadBytes(File& file, std::initializer_list<u8*> targets)
{
    bool read = true;
    for (u8* target : targets)
        read = read && file.ReadUInt8(*target);
    return read;
}

bool ReadFloats(File& file, std::initializer_list<f32*> targets)
{
    bool read = true;
    for (f32* target : targets)
        read = read && file.ReadFloat(*target);
    return read;
}

} // namespace

Resource* GFXParticleSystem::Create()
{
    GFXParticleSystem* system = CORVANE_NEW(GFXParticleSystem, MemoryCategory::Particles);
    if (system == nullptr)
        Log::Error(kLowLevelCategory, "Not enough memory to allocate particle system");
    return system;
}

GFXParticleSystem::GFXParticleSystem() : GFXTexturedResource(ResourceType::ParticleSystem)
{
}

void GFXParticleSystem::Release()
{
    ReleaseReference(this);
}

bool GFXParticleSystem::ReadFields(File& file, u8 version)
{
    Settings& s = settings;
    bool read = file.ReadUInt32(s.iFlags) && file.ReadUInt8(s.iEmissionShape);
    // Each version check reads what that version added, in file order. A version 5 file yields the
    // shape parameters, the size scale and the three bytes at the version 5 check, then nothing
    // more. Fields a file is too old to hold keep the value they had before the call.
    if (read && version >= 3)
        read = ReadFloats(file, {&s.fShapeParamA, &s.fShapeParamB, &s.fShapeParamC});
    read = read && file.ReadUInt16(s.iMaxParticles) &&
           ReadBytes(file, {&s.iInitialCount, &s.iEmissionRate, &s.iSpeed, &s.iSpeedVariance, &s.iLifeTime,
                            &s.iLifeTimeVariance}) &&
           file.ReadInt8(s.iWeight) && file.ReadUInt8(s.iWeightVariance) && file.ReadInt8(s.iDrag) &&
           ReadBytes(file, {&s.iColorKey1, &s.iColorKey2});
    for (u32& color : s.aColors)
        read = read && file.ReadColor(color);
    for (f32& size : s.aSizes)
        read = read && file.ReadFloat(size);
    String textureName;
    read = read && file.ReadString(textureName);
    if (read && version >= 4)
        read = file.ReadFloat(s.fSizeScale);
    if (read && version >= 5)
        read = ReadBytes(file, {&s.iSpareByte, &s.iRotationSpeed, &s.iRotationSpeedVariance});
    if (read && version >= 6)
        read = file.ReadUInt8(s.iSortKey);
    if (read && version >= 7)
        read = file.ReadUInt8(s.iSizeVariance);
    if (read && version >= 8)
        read = file.ReadFloat(s.fDepthFadeDistance);
    if (read && version >= 9)
        read = file.ReadFloat(s.fSpeedScale);
    if (read && version >= 10)
        read = ReadBytes(file, {&s.iTileRows, &s.iTileColumns});
    if (read && version >= 11)
        read = file.ReadUInt8(s.iCustomForceVariance);
    if (read && version >= 12)
        read = ReadFloats(file, {&s.fAspectRatio, &s.fStartDelay, &s.fEmissionDuration});
    if (read && version >= 13)
        read = file.ReadFloat(s.fTextureAnimationSpeed);
    if (read && version >= 15)
        read = file.ReadVector3(s.vAlignAxis);
    if (read && version >= 16)
        read = file.ReadFloat(s.fMaxStretch);
    if (!read)
        return false;

    // Files up to version 2 store no shape parameters, so they are set here from the shape just
    // read. Parameters not assigned for a shape keep their earlier value.
    if (version <= 2) {
        switch (s.iEmissionShape) {
        case Cone: s.fShapeParamA = 0.3926991f; break;
        case Disc: s.fShapeParamA = -1.5707964f, s.fShapeParamB = 50.0f; break;
        case Circle: s.fShapeParamA = -1.5707964f, s.fShapeParamB = 7.0f; break;
        case Sphere: s.fShapeParamA = -1.0f, s.fShapeParamB = 10.0f; break;
        default: break;
        }
    }
    // Reached only after every read succeeded, so a file that ends early does not touch the
    // texture.
    LoadTexture(textureName);
    // Version 14 has the same fields as 13 but skips this block: from 14 on, the stored flags
    // alone decide about the random initial rotation.
    if (version <= 13) {
        if (version <= 1)
            s.iFlags |= AutoStart;
        if (s.iRotationSpeed != 0)
            s.iFlags |= RandomInitialRotation;
    }
    // Up to version 16 the bit is forced on whatever the file says; later files keep the bit they
    // stored.
    if (version <= 16)
        s.iFlags |= DepthTest;
    return true;
}

bool GFXParticleSystem::Load()
{
    File file;
    u8 version = 0;
    if (!OpenForLoad(file, version, kNewestVersion))
        return false;
    // Parse into a copy: a file that ends early leaves the settings as they were.
    Settings before = settings;
    // ReadFields writes straight into settings, so before is the backup that undoes a partial
    // read.
    const bool read = ReadFields(file, version);
    if (!read)
        settings = before;
    file.Close();
    return read;
}

bool GFXParticleSystem::Reload()
{
    // A step that was handed these settings keeps its own copy, but the texture and the
    // settings are only swapped once no step of this system is in flight.
    GFXParticleSystemUpdater* updater = Kernel::GetInstance()->GetParticleUpdater();
    // Wakes the updater on each pass and sleeps 1000 microseconds between checks. There is no time
    // limit, so the caller must not be the thread that has to finish those steps.
    while (GetStepsInFlight() != 0) {
        if (updater != nullptr)
            updater->Wake();
        usleep(1000);
    }
    return ReloadWithTexture();
}

bool GFXParticleSystem::Save(const String& path)
{
    // WriteFields has no version checks and writes the full field list, so the number passed must
    // be the newest.
    return SaveFields(path, kNewestVersion, [this](File& file) { return WriteFields(file); });
}

// The order mirrors ReadFields. A new field needs a write here, a read at the same position behind
// its own version check, and a higher kNewestVersion.
bool GFXParticleSystem::WriteFields(File& file) const
{
    const Settings& s = settings;
    bool written = file.WriteUInt32(s.iFlags) && file.WriteUInt8(s.iEmissionShape) &&
                   file.WriteFloat(s.fShapeParamA) && file.WriteFloat(s.fShapeParamB) &&
                   file.WriteFloat(s.fShapeParamC) && file.WriteUInt16(s.iMaxParticles);
    for (u8 value : {s.iInitialCount, s.iEmissionRate, s.iSpeed, s.iSpeedVariance, s.iLifeTime, s.iLifeTimeVariance})
        written = written && file.WriteUInt8(value);
    written = written && file.WriteInt8(s.iWeight) && file.WriteUInt8(s.iWeightVariance) &&
              file.WriteInt8(s.iDrag) && file.WriteUInt8(s.iColorKey1) && file.WriteUInt8(s.iColorKey2);
    for (u32 color : s.aColors)
        written = written && file.WriteColor(color);
    for (f32 size : s.aSizes)
        written = written && file.WriteFloat(size);
    // The texture name sits between the sizes and the size scale because ReadFields expects it
    // there for every version.
    written = written && file.WriteString(GetTextureName()) &&
              file.WriteFloat(s.fSizeScale) && file.WriteUInt8(s.iSpareByte) && file.WriteUInt8(s.iRotationSpeed) &&
              file.WriteUInt8(s.iRotationSpeedVariance) && file.WriteUInt8(s.iSortKey) &&
              file.WriteUInt8(s.iSizeVariance) && file.WriteFloat(s.fDepthFadeDistance) &&
              file.WriteFloat(s.fSpeedScale) && file.WriteUInt8(s.iTileRows) && file.WriteUInt8(s.iTileColumns) &&
              file.WriteUInt8(s.iCustomForceVariance) && file.WriteFloat(s.fAspectRatio) &&
              file.WriteFloat(s.fStartDelay) && file.WriteFloat(s.fEmissionDuration) &&
              file.WriteFloat(s.fTextureAnimationSpeed) && file.WriteVector3(s.vAlignAxis) &&
              file.WriteFloat(s.fMaxStretch);
    return written;
}

} // namespace Corvane::EngineCore
