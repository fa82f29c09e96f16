/*
 * Streams long sounds through OpenAL's buffer queues: music decoded from an Ogg image, movie sound
 * tracks and PCM from a producer. Opening a stream takes a free slot and sixteen buffers; music
 * then waits for PlayMusic, while movie and PCM streams hold their source from the start. From
 * there RefillStream drives all three: it takes finished buffers off the source, has
 * UpdateStreamBuffer fill one from the stream's own supply, queues it and restarts a source that
 * ran dry. Buffers must be filled and queued in ring order, since only the stream's indices tell
 * which one is free.
 */
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Movie/MOVMovie.h"
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDPCMStream.h"

#include <AL/al.h>

#include <cstring>

namespace Corvane::EngineCore {

namespace {

void LogFailedCheck(const char* what)
{
    Log::WarningF(LogCategory::Sound, "Sound check failed: %s", what);
}

} // namespace

// Only finds a slot and allocates: the caller must store the stream in streams[place] or free it,
// and until it is stored the slot still counts as free. With all slots taken, place ends at 16 and
// the result is null.
AudioBackend_OpenAL::Stream* AudioBackend_OpenAL::MakeStream(u32& place)
{
    place = 0;
    while (place < kStreamCount && streams[place] != nullptr)
        ++place;
    if (place == kStreamCount)
        return nullptr;
    return CORVANE_NEW(Stream, MemoryCategory::Sounds);
}

// Handle 3 is streams[2]. A handle outside 1 to 16 is logged, while an empty slot gives null
// without a log, so callers have to test for null either way.
AudioBackend_OpenAL::Stream* AudioBackend_OpenAL::StreamOf(u64 handle, const char* check)
{
    if (handle == 0 || handle > kStreamCount) {
        LogFailedCheck(check);
        return nullptr;
    }
    return streams[handle - 1];
}

bool AudioBackend_OpenAL::StreamOpen(u64& handle, const void* data, u32 size)
{
    handle = 0;
    // The size is tested first so that memcmp has its four bytes to read.
    if (data == nullptr || size <= 3 || std::memcmp(data, "OggS", 4) != 0)
        return false;
    u32 place = 0;
    Stream* stream = MakeStream(place);
    if (stream == nullptr)
        return false;
    if (!stream->reader.Open(static_cast<const u8*>(data), size)) {
        Memory::Free(stream, true);
        return false;
    }
    // Generated only once the reader has opened, so the failure path above has no buffers to
    // delete.
    alGenBuffers(kStreamBufferCount, stream->buffers);
    // A length the reader cannot give comes back as -1 and is kept as 0; PlayMusic then aims its
    // seek at byte 0 whatever progress it is given.
    const i32 total = stream->reader.GetPCMByteLength();
    stream->totalBytes = total > 0 ? static_cast<u32>(total) : 0;
    stream->channel = -1;
    streams[place] = stream;
    handle = place + 1;
    return true;
}

void AudioBackend_OpenAL::StreamClose(u64 handle)
{
    Stream* stream = StreamOf(handle, "_iHandle > 0");
    if (stream == nullptr)
        return;
    // OpenAL refuses to delete a buffer that is still queued on a source, and to detach the queue
    // of a playing source, so the order is stop, detach, delete.
    if (stream->channel >= 0) {
        const u32 channel = static_cast<u32>(stream->channel);
        StopSource(channel);
        // A movie or PCM stream is not attached to its source; its queue still has to go.
        if (channel < kMaxSources && sources[channel].created)
            alSourcei(sources[channel].source, AL_BUFFER, 0);
        if (channel < kMaxSources && sources[channel].stream == stream)
            sources[channel].stream = nullptr;
    }
    alDeleteBuffers(kStreamBufferCount, stream->buffers);
    if (stream->movie == nullptr)
        stream->reader.Close();
    streams[handle - 1] = nullptr;
    Memory::Free(stream, true);
}

f32 AudioBackend_OpenAL::StreamGetLength(u64 handle)
{
    const Stream* stream = StreamOf(handle, "_iHandle > 0");
    return stream != nullptr ? stream->reader.GetDuration() : 0.0f;
}

f32 AudioBackend_OpenAL::StreamGetCursor(u64 handle)
{
    // This is the decoder's position, which runs ahead of what is heard by the buffers still
    // queued.
    const Stream* stream = StreamOf(handle, "_iHandle > 0");
    return stream != nullptr ? stream->reader.GetTime() : 0.0f;
}

// Returns the channel, always handle - 1, or -1 when there is no music, stream or usable source.
// The unnamed arguments have no effect: music loops regardless, because FillMusicBuffer rewinds at
// the end.
i32 AudioBackend_OpenAL::PlayMusic(SNDMusic* music, bool, f32 gain, f32, f32 startProgress, f32)
{
    if (music == nullptr)
        return -1;
    const u64 handle = music->GetDeviceObject();
    Stream* stream = StreamOf(handle, "_iHandle > 0");
    if (stream == nullptr)
        return -1;
    const u32 channel = static_cast<u32>(handle - 1);
    if (!IsValidChannel(channel))
        return -1;
    if (stream->channel >= 0)
        StopSource(static_cast<u32>(stream->channel));
    stream->channel = static_cast<i32>(channel);
    sources[channel].stream = stream;
    // One minute of 44100 Hz stereo is 10584000 bytes, so a progress of 0.5 asks for byte 5292000,
    // which the reader turns into sample 1323000, 30 seconds in. At zero progress no seek is made
    // here and decoding goes on from where the reader stands.
    if (startProgress > 0.000001f)
        stream->reader.SeekPCMBytes(static_cast<u32>(static_cast<f32>(stream->totalBytes) * startProgress));
    stream->nextBuffer = 0;
    stream->playingBuffer = 0;
    stream->queued = 0;
    // nextBuffer may advance only after the fill, because FillMusicBuffer files the buffer's start
    // and size under it. A full ring leaves it at 16, which is wrapped to 0 below.
    for (u32 i = 0; i < kStreamBufferCount; ++i) {
        if (!UpdateStreamBuffer(stream, stream->buffers[i]))
            break;
        ++stream->nextBuffer;
        ++stream->queued;
    }
    if (stream->nextBuffer == kStreamBufferCount)
        stream->nextBuffer = 0;
    const ALuint name = sources[channel].source;
    alSourcei(name, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(name, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(name, AL_BUFFER, 0);
    // A looping source never reports its queued buffers as processed, so RefillStream could not
    // take any back.
    alSourcei(name, AL_LOOPING, AL_FALSE);
    if (stream->queued > 0)
        alSourceQueueBuffers(name, static_cast<ALsizei>(stream->queued), stream->buffers);
    alSourcef(name, AL_GAIN, gain);
    alSourcef(name, AL_PITCH, 1.0f);
    alSourcePlay(name);
    return static_cast<i32>(channel);
}

// A movie's sound track: the samples its player thread decodes, queued as they come.
bool AudioBackend_OpenAL::MovieStreamOpen(MOVMovie* movie)
{
    if (movie == nullptr || !movie->HasAudioTrack())
        return false;
    return OpenProducerStream(movie, nullptr);
}

void AudioBackend_OpenAL::MovieStreamClose(MOVMovie* movie)
{
    if (movie == nullptr)
        return;
    for (u32 i = 0; i < kStreamCount; ++i)
        if (streams[i] != nullptr && streams[i]->movie == movie) {
            StreamClose(i + 1);
            return;
        }
}

f32 AudioBackend_OpenAL::MovieStreamGetQueuedTime(MOVMovie* movie)
{
    if (movie == nullptr)
        return 0.0f;
    for (Stream* stream : streams)
        if (stream != nullptr && stream->movie == movie) {
            // Bytes per second of 16-bit sound. Each queued buffer counts as 16384 bytes: 4 of
            // them in 48000 Hz stereo give 65536 / 192000, about 0.34 s.
            const f32 perSecond = static_cast<f32>(movie->GetAudioChannelCount() * movie->GetAudioSampleRate() * 2);
            return perSecond > 0.0f ? static_cast<f32>(stream->queued) * 16384.0f / perSecond : 0.0f;
        }
    return 0.0f;
}

// Callers pass exactly one of the two pointers. The source is bound here and not at a later play
// call, so the next RefillStreams already serves the stream.
bool AudioBackend_OpenAL::OpenProducerStream(MOVMovie* movie, SNDPCMStream* producer)
{
    u32 place = 0;
    Stream* stream = MakeStream(place);
    if (stream == nullptr)
        return false;
    // The slot is also the channel, so a slot without a created source is of no use here; nothing
    // has been stored or generated yet, and freeing the stream is enough.
    if (!IsValidChannel(place)) {
        Memory::Free(stream, true);
        return false;
    }
    stream->movie = movie;
    stream->pcmStream = producer;
    alGenBuffers(kStreamBufferCount, stream->buffers);
    stream->channel = static_cast<i32>(place);
    streams[place] = stream;
    const ALuint name = sources[place].source;
    alSourcei(name, AL_SOURCE_RELATIVE, AL_TRUE);
    alSourcef(name, AL_ROLLOFF_FACTOR, 0.0f);
    alSourcei(name, AL_BUFFER, 0);
    alSourcei(name, AL_LOOPING, AL_FALSE);
    alSourcef(name, AL_GAIN, 1.0f);
    alSourcef(name, AL_PITCH, 1.0f);
    // Nothing is queued yet, so nothing sounds; RefillStream starts the source once it has queued
    // a first buffer.
    alSourcePlay(name);
    alSourcePause(name);
    return true;
}

// Mono and stereo only: a stream of other channels would never be refilled, so never drained.
bool AudioBackend_OpenAL::PCMStreamOpen(SNDPCMStream* producer)
{
    if (producer == nullptr || producer->channelCount == 0 || producer->channelCount > 2)
        return false;
    return OpenProducerStream(nullptr, producer);
}

void AudioBackend_OpenAL::PCMStreamClose(SNDPCMStream* producer)
{
    if (producer == nullptr)
        return;
    for (u32 i = 0; i < kStreamCount; ++i)
        if (streams[i] != nullptr && streams[i]->pcmStream == producer) {
            StreamClose(i + 1);
            return;
        }
}

// Refill -----------------------------------------------------------------------------------

bool AudioBackend_OpenAL::UpdateStreamBuffer(Stream* stream, u32 buffer)
{
    if (stream == nullptr) {
        LogFailedCheck("_pStream");
        return false;
    }
    if (!alIsBuffer(buffer)) {
        LogFailedCheck("alIsBuffer ( _iALBuffer )");
        return false;
    }
    // All pending bytes go into this one buffer, whatever their number. The lock covers both the
    // upload and the emptying, so nothing the producer adds in between can be thrown away unheard;
    // OpenAL has its own copy once alBufferData returns.
    if (SNDPCMStream* producer = stream->pcmStream; producer != nullptr) {
        producer->mutex.Lock();
        const u32 bytes = producer->samples.GetLength();
        const bool usable = bytes > 0 && producer->channelCount <= 2;
        if (usable) {
            // An odd last byte would be half a 16-bit sample: 4097 bytes are uploaded as 4096.
            alBufferData(buffer, producer->channelCount == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16,
                         producer->samples.GetData(), static_cast<ALsizei>(bytes & ~1u),
                         static_cast<ALsizei>(producer->sampleRate));
            producer->samples.SetDataSize(0);
        }
        producer->mutex.Unlock();
        return usable;
    }
    if (MOVMovie* movie = stream->movie; movie != nullptr)
        return FillMovieBuffer(*movie, buffer);
    return FillMusicBuffer(*stream, buffer);
}

bool AudioBackend_OpenAL::FillMovieBuffer(MOVMovie& movie, u32 buffer)
{
    if (!movie.IsAudioReady())
        return false;
    // Held from the count to ClearAudio, so that samples decoded meanwhile are not cleared before
    // they are uploaded. Every return below has to unlock first.
    movie.LockAudio();
    auto& samples = movie.GetAudioSamples();
    if (samples.GetCount() < 1) {
        movie.UnlockAudio();
        return false;
    }
    const u32 channels = movie.GetAudioChannelCount();
    if (channels > 2 || channels == 0) {
        Log::Warning(LogCategory::Sound, "Too many audio channels (1 or 2 supported)");
        movie.UnlockAudio();
        return false;
    }
    // The count is in 16-bit samples over all channels, and OpenAL wants bytes: 2048 samples are
    // 4096 bytes.
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, samples.GetItems(),
                 static_cast<ALsizei>(samples.GetCount() * 2), static_cast<ALsizei>(movie.GetAudioSampleRate()));
    movie.ClearAudio();
    movie.UnlockAudio();
    return true;
}

// A read that ends the stream rewinds it, a short one as well as one that finds nothing left
// (a stream whose length is a whole number of buffers), so every music loops.
bool AudioBackend_OpenAL::FillMusicBuffer(Stream& stream, u32 buffer)
{
    u8 pcm[kStreamBufferSize];
    // Taken before the read, which moves the position on.
    u32 start = stream.reader.GetPCMBytePosition();
    i32 got = stream.reader.Read(pcm, kStreamBufferSize);
    if (got == 0 && stream.reader.Rewind()) {
        start = stream.reader.GetPCMBytePosition();
        got = stream.reader.Read(pcm, kStreamBufferSize);
    }
    if (got <= 0)
        return false;
    const u32 channels = stream.reader.GetChannelCount();
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm, got,
                 static_cast<ALsizei>(stream.reader.GetSampleRate()));
    // The caller must have passed buffers[nextBuffer], or the start and size are filed under
    // another buffer.
    const u32 index = stream.nextBuffer % kStreamBufferCount;
    stream.bufferStart[index] = start;
    stream.bufferSize[index] = static_cast<u32>(got);
    // Read stops short only at the end of the stream. 40000 bytes of PCM come as 16384, 16384 and
    // 7232, and the rewind here makes the next fill start at byte 0; 32768 bytes come as two full
    // buffers, and the third fill finds 0 and rewinds above.
    if (static_cast<u32>(got) < kStreamBufferSize)
        stream.reader.Rewind();
    return true;
}

void AudioBackend_OpenAL::RefillStreams()
{
    for (Stream* stream : streams)
        if (stream != nullptr && stream->channel >= 0)
            RefillStream(*stream);
}

// One pass takes back all finished buffers but fills at most one. With 16 queued and 3 finished,
// 13 remain and one fill makes 14, so passes must on average come more often than buffers run out.
void AudioBackend_OpenAL::RefillStream(Stream& stream)
{
    const u32 channel = static_cast<u32>(stream.channel);
    if (!IsValidChannel(channel) || !alIsSource(sources[channel].source)) {
        LogFailedCheck("alIsSource ( iALStreamSource )");
        return;
    }
    const ALuint name = sources[channel].source;
    ALint processed = 0;
    alGetSourcei(name, AL_BUFFERS_PROCESSED, &processed);
    // Finished buffers leave the queue before any restart below, since playing a stopped source
    // begins at the head of its queue and would repeat them. The count is held to what done can
    // take.
    if (processed >= 1) {
        ALuint done[kStreamBufferCount];
        const ALsizei count = processed > ALint(kStreamBufferCount) ? ALsizei(kStreamBufferCount) : processed;
        alSourceUnqueueBuffers(name, count, done);
        stream.playingBuffer = (stream.playingBuffer + static_cast<u32>(count)) & 0x0F;
    }
    ALint queued = 0;
    alGetSourcei(name, AL_BUFFERS_QUEUED, &queued);
    // Buffers enter and leave in ring order, so with at most 15 queued the one at nextBuffer is
    // off the source and may be overwritten. When the fill yields nothing the index stays, and the
    // next pass tries the same buffer.
    if (queued <= 15 && UpdateStreamBuffer(&stream, stream.buffers[stream.nextBuffer])) {
        alSourceQueueBuffers(name, 1, &stream.buffers[stream.nextBuffer]);
        stream.nextBuffer = (stream.nextBuffer + 1) & 0x0F;
    }
    // Asked again because the fill may have added a buffer.
    alGetSourcei(name, AL_BUFFERS_QUEUED, &queued);
    if (stream.movie != nullptr && stream.movie->HasFlag(MOVMovie::kPaused)) {
        alSourcePause(name);
    } else if (!ChannelIsPlaying(channel) && queued >= 1) {
        alSourcePlay(name);
    } else if (stream.movie != nullptr && queued >= 1) {
        ALint state = 0;
        alGetSourcei(name, AL_SOURCE_STATE, &state);
        if (state == AL_PAUSED)
            alSourcePlay(name);
    }
    stream.queued = static_cast<u32>(queued);
}

} // namespace Corvane::EngineCore
