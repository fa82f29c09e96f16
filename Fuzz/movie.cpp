// Movies as the engine reads them: the input is an Ogg file served as a movie resource. Its
// pages are demultiplexed, the Theora and Vorbis headers parsed and every packet decoded and
// converted from memory, with the clock driven here instead of by the player thread.

#include "EngineInput.h"

#include "EngineCore/Kernel/ResourceFactory.h"
#include "EngineCore/Kernel/ResourceType.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice/GLES/GLESRecorder.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Sound/SNDDevice.h"

#include <cstdlib>

using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    setenv("ALSOFT_DRIVERS", "null", 0);
    EngineInput::Start(".ogg", "corvane_fuzz_movie_absent");
    static GLESRecorder* gl = new GLESRecorder();
    static bool started = [] {
        Kernel* kernel = Kernel::GetInstance();
        kernel->GetSNDDevice()->Init();
        // Frames up to 512 a side keep each run small; larger ones must fail the open.
        MOVMovie::SetMaxFrameSize(512);
        return kernel->GetGFXDevice()->Init(0, 0, 320, 480, 0, 1, 0, false, nullptr, 0);
    }();
    (void)gl;
    (void)started;
    if (!EngineInput::Serve(data, size))
        return 0;
    Kernel* kernel = Kernel::GetInstance();
    auto* movie = static_cast<MOVMovie*>(
        kernel->GetResourceFactory()->GetResource(ResourceType::Movie, String("Fuzz"), String(), true));
    if (movie == nullptr)
        return 0;
    // Paused, the player thread leaves the movie alone: every step runs here.
    movie->Pause();
    if (movie->TryLockDecode()) {
        for (int step = 0; step < 200; ++step) {
            movie->AdvanceClock(0.05f);
            movie->DecodeVideo();
            movie->DecodeAudio();
            movie->ConvertFrame();
            movie->LockAudio();
            movie->ClearAudio();
            movie->UnlockAudio();
        }
        movie->UnlockDecode();
    }
    movie->GetPlaybackProgress();
    movie->GetBufferingProgress();
    movie->GetPlaybackCursor();
    movie->GetTexture();
    movie->Release();
    return 0;
}
