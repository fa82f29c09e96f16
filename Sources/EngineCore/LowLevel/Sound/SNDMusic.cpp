#include "EngineCore/LowLevel/Sound/SNDMusic.h"

#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Core/File.h"
#include "EngineCore/LowLevel/Core/Memory.h"

namespace Corvane::EngineCore {

Resource* SNDMusic::Create()
{
    return CORVANE_NEW(SNDMusic, MemoryCategory::Sounds);
}

SNDMusic::SNDMusic() : Resource(ResourceType::Music) {}

void SNDMusic::Release()
{
    ReleaseReference(this);
}

bool SNDMusic::Load()
{
    File file;
    if (!OpenFileForLoad(file))
        return false;
    file.Close();
    return true;
}

} // namespace Corvane::EngineCore
