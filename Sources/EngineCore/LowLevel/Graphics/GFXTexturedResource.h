#pragma once

#include "EngineCore/Kernel/Resource.h"

#include <functional>

namespace Corvane::EngineCore {

class GFXTexture;

// A saveable resource that draws with one texture it holds a reference to, named in its file
// relative to the resource folder. Particle systems and polygon trails are such resources.
class GFXTexturedResource : public Resource {
public:
    ~GFXTexturedResource() override;

    bool SearchReferencedResources(u32 type, Array<ResourceRef>& resources, bool filter) override;

    void SetTexture(GFXTexture* texture);
    GFXTexture* GetTexture() const { return pTexture; }

    // The record of an instance that runs a resource: in one section a marker, the resource's
    // name without the resource folder that loading puts in front, then the instance's own
    // fields. Reading gives the resource of the type found by that name, holding one reference
    // for the caller, or null when the record is short or names none that can be had.
    static Resource* ReadInstanceRecord(File& file, u32 type, const std::function<bool(File&)>& readFields);
    static bool WriteInstanceRecord(File& file, const Resource* resource, const std::function<void(File&)>& writeFields);
    // Adds this resource when the type asks for it, and with recursive what it refers to.
    bool CollectResources(u32 type, Array<ResourceRef>& list, bool recursive);

protected:
    explicit GFXTexturedResource(u32 type);

    // Takes the named texture, or none when it cannot be had; false when a name was given and
    // no texture was found.
    bool LoadTexture(const String& textureName);
    // The name to store for the texture: empty without one.
    String GetTextureName() const;
    // Drops the texture and loads the resource again from its file.
    bool ReloadWithTexture();
    // Writes the resource's file (to the default save path when `path` is empty) with the
    // header of `version` and the fields `writeFields` writes, between the save notifications.
    bool SaveFields(const String& path, u8 version, const std::function<bool(File&)>& writeFields);

private:
    static String GetStoredName(const Resource* resource);

    GFXTexture* pTexture = nullptr;
};

} // namespace Corvane::EngineCore
