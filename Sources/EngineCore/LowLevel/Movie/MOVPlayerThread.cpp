#include "EngineCore/LowLevel/Movie/MOVPlayerThread.h"

#include "EngineCore/LowLevel/Core/Timer.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"

#include <time.h>

namespace Corvane::EngineCore {

namespace {

void SleepOneMillisecond()
{
    timespec delay{0, 1000000};
    nanosleep(&delay, nullptr);
}

} // namespace

MOVPlayerThread::MOVPlayerThread()
{
    SetName("MOVPlayerThread");
    SetProcessorHint(4);
    movies.Grow(32);
}

MOVPlayerThread::~MOVPlayerThread()
{
    RequestStop();
    while (IsRunning())
        SleepOneMillisecond();
}

void MOVPlayerThread::AddMovie(MOVMovie* movie)
{
    if (movie == nullptr)
        return;
    listMutex.Lock();
    movies.AddIfNotPresent(movie);
    const bool wasLeaving = leaving;
    const bool restart = leaving || !IsRunning();
    leaving = false;
    listMutex.Unlock();
    if (!restart)
        return;
    // A worker that found the list empty is on its way out: let it end, then start anew.
    while (wasLeaving && IsRunning())
        SleepOneMillisecond();
    Start();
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
    listMutex.Lock();
    bool listed = false;
    for (MOVMovie* entry : movies)
        listed = listed || entry == movie;
    listMutex.Unlock();
    return listed;
}

u32 MOVPlayerThread::Run()
{
    Timer timer;
    while (!IsStopRequested()) {
        timer.Update();
        const f32 elapsed = timer.GetElapsed();
        timer.Reset();
        listMutex.Lock();
        const bool keepGoing = UpdateMoviesLocked(elapsed);
        if (!keepGoing)
            leaving = true;
        listMutex.Unlock();
        if (!keepGoing)
            break;
        SleepOneMillisecond();
        PauseIfRequested();
    }
    return 0;
}

bool MOVPlayerThread::UpdateMovies(f32 elapsed)
{
    listMutex.Lock();
    const bool result = UpdateMoviesLocked(elapsed);
    listMutex.Unlock();
    return result;
}

bool MOVPlayerThread::UpdateMoviesLocked(f32 elapsed)
{
    if (movies.IsEmpty())
        return false;
    for (MOVMovie* movie : movies) {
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
