/*
 * Gets movies from the resource factory and passes them on to the playback thread object. Loading
 * or opening a movie does not add it to that thread; this takes a separate AddMovie call.
 */
#include "EngineCore/LowLevel/Movie/MOVPlayer.h"

#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/Kernel/ServiceTrace.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Corvane::EngineCore {

MOVPlayer::MOVPlayer()
{
    ServiceTrace::Record("MOVPlayer::MOVPlayer");
    initialized = 1;
}

MOVPlayer::~MOVPlayer() { ServiceTrace::Record("MOVPlayer::~MOVPlayer"); }

// Looks the name up below the kernel's resource folder, which is put in front without a separator.
// An empty name or a missing factory gives null.
MOVMovie* MOVPlayer::LoadMovie(const String& name)
{
    Kernel* kernel = Kernel::GetInstance();
    ResourceFactory* factory = kernel->GetResourceFactory();
    if (factory == nullptr || name.IsEmpty())
        return nullptr;
    String path = kernel->GetResourceFolder();
    path.Append(name);
    return static_cast<MOVMovie*>(factory->GetResource(ResourceType::Movie, path, String(), false));
}

MOVMovie* MOVPlayer::OpenExternalMovie(Origin origin, const String& path)
{
    ResourceFactory* factory = Kernel::GetInstance()->GetResourceFactory();
    MOVMovie* movie =
        factory != nullptr ? static_cast<MOVMovie*>(factory->CreateTemporaryResource(ResourceType::Movie)) : nullptr;
    if (movie == nullptr)
        return nullptr;
    if (!movie->Open(origin, path)) {
        // A temporary resource that fails to open is released here, so the caller gets either an
        // opened movie or null, with nothing to clean up.
        movie->Release();
        return nullptr;
    }
    return movie;
}

void MOVPlayer::AddMovie(MOVMovie* movie)
{
    thread.AddMovie(movie);
}

void MOVPlayer::RemoveMovie(MOVMovie* movie)
{
    thread.RemoveMovie(movie);
}

} // namespace Corvane::EngineCore
