#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/Mutex.h"
#include "EngineCore/LowLevel/Core/Thread.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class MOVMovie;

// Advances and decodes every open movie about once a millisecond. It runs while movies are
// listed and ends on the first pass that finds the list empty; the next add starts it again.
class MOVPlayerThread : public Thread {
public:
    MOVPlayerThread();
    ~MOVPlayerThread() override;

    // Lists the movie (once) and makes sure a worker runs.
    void AddMovie(MOVMovie* movie);
    void RemoveMovie(MOVMovie* movie);
    bool IsListed(MOVMovie* movie);
    // One pass over the movies; false when the list is empty.
    bool UpdateMovies(f32 elapsed);

protected:
    u32 Run() override;

private:
    bool UpdateMoviesLocked(f32 elapsed);

    Mutex listMutex;
    Array<MOVMovie*> movies;
    // Set under the list mutex by a worker that found the list empty and is leaving.
    bool leaving = false;
};

} // namespace Corvane::EngineCore
