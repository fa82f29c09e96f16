/*
 * Makes, loads and saves the settings object that running polygon trails share. Load and Save are
 * mirror images: flags, point limit, point life, colour key, point interval, three colours, end
 * width and texture name must keep the same order and types in both. Reload and the save framing
 * are left to the textured-resource base.
 */
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

namespace {
constexpr u32 kLowLevelCategory = 0;
}

Resource* GFXPolygonTrail::Create()
{
    GFXPolygonTrail* trail = CORVANE_NEW(GFXPolygonTrail, MemoryCategory::Trails);
    if (trail == nullptr)
        Log::Error(kLowLevelCategory, "Not enough memory to allocate polygon trail");
    return trail;
}

GFXPolygonTrail::GFXPolygonTrail() : GFXTexturedResource(ResourceType::PolygonTrail)
{
}

void GFXPolygonTrail::Release()
{
    ReleaseReference(this);
}

bool GFXPolygonTrail::Load()
{
    File file;
    u8 version = 0;
    if (!OpenForLoad(file, version, kNewestVersion))
        return false;
    // Fields are read into locals first, so a file that ends early returns false with the members
    // unchanged.
    u32 storedFlags = 0, colors[3] = {};
    u16 maxPoints = 0;
    f32 life = 0.0f, interval = 0.0f, endWidth = 0.0f;
    u8 key = 0;
    String textureName;
    bool read = file.ReadUInt32(storedFlags) && file.ReadUInt16(maxPoints) && file.ReadFloat(life) &&
                file.ReadUInt8(key) && file.ReadFloat(interval);
    // Once one read fails, the && skips the later ones.
    for (u32& color : colors)
        read = read && file.ReadColor(color);
    read = read && file.ReadFloat(endWidth) && file.ReadString(textureName);
    file.Close();
    if (!read)
        return false;
    iFlags = storedFlags;
    iMaxPoints = maxPoints;
    fPointLife = life;
    iColorKey = key;
    fPointInterval = interval;
    for (u32 i = 0; i < 3; ++i)
        aColors[i] = colors[i];
    fEndWidth = endWidth;
    // A texture that fails to load only logs a warning: the settings are already in place and the
    // load still succeeds.
    if (!LoadTexture(textureName))
        Log::Warning(LogCategory::LoadSave, "Could not load texture");
    return true;
}

bool GFXPolygonTrail::Reload()
{
    return ReloadWithTexture();
}

bool GFXPolygonTrail::Save(const String& path)
{
    return SaveFields(path, kNewestVersion, [this](File& file) {
        bool written = file.WriteUInt32(iFlags) && file.WriteUInt16(iMaxPoints) && file.WriteFloat(fPointLife) &&
                       file.WriteUInt8(iColorKey) && file.WriteFloat(fPointInterval);
        for (u32 color : aColors)
            written = written && file.WriteColor(color);
        return written && file.WriteFloat(fEndWidth) && file.WriteString(GetTextureName());
    });
}

} // namespace Corvane::EngineCore
