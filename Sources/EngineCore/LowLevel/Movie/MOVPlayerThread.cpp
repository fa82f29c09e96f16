/*
 * Keeps the list of playing movies and steps each one in turn. Adding and removing change the list
 * under listMutex, and UpdateMovies holds the same lock for a whole pass, so a movie cannot leave
 * the list while it is being stepped. An add also decides whether a worker has to be started.
 */
#include "EngineCore/LowLevel/Movie/MOVPlayerThread.h"

#include "EngineCore/LowLevel/Movie/MOVMovie.h"

namespace Corvane::EngineCore {

MOVPlayerThread::MOVPlayerThread()
{
    SetName("MOVPlayerThread");
    SetProcessorHint(4);
    movies.Grow(32);
}

MOVPlayerThread::~MOVPlayerThread()
{
    // The worker has to end here, while movies and the TurnLocked override still exist.
    StopAndWaitForEnd();
}

void MOVPlayerThread::AddMovie(MOVMovie* movie)
{
    if (movie == nullptr)
        return;
    listMutex.Lock();
    movies.AddIfNotPresent(movie);
    bool wasLeaving = false;
    // Decided under the same lock as the add, but acted on after the unlock.
    const bool restart = ClaimRestart(wasLeaving);
    listMutex.Unlock();
    if (restart)
        Restart(wasLeaving);
}

void MOVPlayerThread::RemoveMovie(MOVMovie* movie)
{
    listMutex.Lock();
    for (u32 i = 0; i < movies.GetCount(); ++i)
        if (movies[i] == movie) {
            movies.RemoveAt(i);
            break;
        }
    listMutex.Unlock();
}

bool MOVPlayerThread::IsListed(MOVMovie* movie)
{
    return IsListedIn(movies, movie);
}

bool MOVPlayerThread::UpdateMovies(f32 elapsed)
{
    listMutex.Lock();
    const bool result = TurnLocked(elapsed);
    listMutex.Unlock();
    return result;
}

bool MOVPlayerThread::TurnLocked(f32 elapsed)
{
    if (movies.IsEmpty())
        return false;
    for (MOVMovie* movie : movies) {
        // Negated so that a NaN rate is skipped too.
        if (!(movie->GetFrameRate() > 0.0f))
            continue;
        const u32 state = movie->GetFlags() & (MOVMovie::kPaused | MOVMovie::kRewindPending | MOVMovie::kBuffering);
        if (state == 0) {
            if (!movie->TryLockDecode())
                continue;
            movie->AdvanceClock(elapsed);
            movie->DecodeVideo();
            movie->DecodeAudio();
            movie->ConvertFrame();
            movie->UnlockDecode();
        } else if ((state & MOVMovie::kBuffering) != 0 && movie->TryLockDecode()) {
            // The clock stands still while decoding catches up with it.
            movie->DecodeVideo();
            movie->DecodeAudio();
            if (movie->GetVideoTime() >= movie->GetClock() && movie->GetBufferingProgress() > 0.5f) {
                movie->SetAudioTime(movie->GetVideoTime());
                movie->ClearFlag(MOVMovie::kBuffering);
            }
            movie->UnlockDecode();
        }
    }
    return true;
}

} // namespace Corvane::EngineCore
