#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/ListWorkerThread.h"
#include "EngineCore/LowLevel/Core/Maths/Scalar.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class MOVMovie;

// Advances and decodes every open movie about once a millisecond. It runs while movies are
// listed and ends on the first pass that finds the list empty; the next add starts it again.
class MOVPlayerThread : public ListWorkerThread {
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
    bool TurnLocked(f32 elapsed) override;

private:
    Array<MOVMovie*> movies;
};

} // namespace Corvane::EngineCore
