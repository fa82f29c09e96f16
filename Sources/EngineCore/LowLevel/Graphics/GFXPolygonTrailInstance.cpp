#include "EngineCore/LowLevel/Graphics/GFXPolygonTrailInstance.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Graphics/GFXPolygonTrail.h"

namespace Corvane::EngineCore {

namespace {
constexpr u8 kRecordMarker = 1;
}

GFXPolygonTrailInstance::~GFXPolygonTrailInstance()
{
    SetPolygonTrail(nullptr);
}

void GFXPolygonTrailInstance::SetPolygonTrail(GFXPolygonTrail* trail)
{
    if (trail == polygonTrail)
        return;
    if (polygonTrail != nullptr)
        polygonTrail->Release();
    polygonTrail = trail;
    if (polygonTrail != nullptr)
        polygonTrail->AddRef();
}

bool GFXPolygonTrailInstance::Load(File& file)
{
    if (!file.BeginReadSection())
        return false;
    u8 marker = 0;
    String name;
    const bool read =
        file.ReadUInt8(marker) && file.ReadString(name) && file.ReadVector3(anchors[0]) && file.ReadVector3(anchors[1]);
    file.EndReadSection();
    ResourceFactory* factory = Resource::GetFactory();
    if (!read || name.IsEmpty() || factory == nullptr)
        return false;
    String fullName(Kernel::GetInstance()->GetResourceFolder());
    fullName.Append(name);
    Resource* found = factory->GetResource(ResourceType::PolygonTrail, fullName, String(), false);
    if (found == nullptr)
        return false;
    SetPolygonTrail(static_cast<GFXPolygonTrail*>(found));
    found->Release();
    return true;
}

bool GFXPolygonTrailInstance::Save(File& file) const
{
    file.BeginWriteSection();
    file.WriteUInt8(kRecordMarker);
    file.WriteString(polygonTrail != nullptr ? polygonTrail->GetName() : String());
    file.WriteVector3(anchors[0]);
    file.WriteVector3(anchors[1]);
    return file.EndWriteSection();
}

bool GFXPolygonTrailInstance::CollectResources(u32 type, Array<ResourceRef>& list, bool recursive) const
{
    if (polygonTrail == nullptr || (type != ResourceType::PolygonTrail && type != ResourceType::kAny))
        return false;
    bool added = list.AddIfNotPresent(ResourceRef(ResourceType::PolygonTrail, polygonTrail->GetName()));
    if (recursive)
        added |= polygonTrail->SearchReferencedResources(type, list, false);
    return added;
}

bool GFXPolygonTrailInstance::Update(f32 /*step*/)
{
    return false;
}

void GFXPolygonTrailInstance::Reset() {}

} // namespace Corvane::EngineCore
