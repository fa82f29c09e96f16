#include "EngineCore/HighLevel/Terrain/Terrain.h"

#include "EngineCore/LowLevel/Core/File.h"

namespace Corvane::EngineCore {

bool Terrain::Load(File& file)
{
    const u32 size = file.GetBytesLeftInSection();
    content.SetDataSize(0);
    if (size == 0)
        return true;
    if (!content.SetDataSize(size))
        return false;
    return file.ReadData(content.GetData(), 1, size);
}

bool Terrain::Save(File& file)
{
    return content.GetLength() == 0 || file.WriteData(content.GetData(), 1, content.GetLength());
}

bool Terrain::SearchReferencedResources(u32 /*type*/, Array<ResourceRef>& /*resources*/, bool /*filter*/,
                                        bool /*objectFlag*/)
{
    return false;
}

} // namespace Corvane::EngineCore
