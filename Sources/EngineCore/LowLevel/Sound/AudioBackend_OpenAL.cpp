/*
 * Plays samples and streams through OpenAL. Init opens a device and context and creates the
 * sources; a channel number is an index into that source table. SampleLoad turns raw PCM, VAG, WAV
 * or AU data into an AL buffer whose name is the sample handle, and PlaySound picks a channel and
 * attaches that buffer to it. Update moves the listener and tops up the streams. Source and stream
 * point at each other while a stream plays, and StopSource is where that link is cut. Shutdown
 * undoes all this in reverse, sources before context before device.
 */
#include "EngineCore/LowLevel/Sound/AudioBackend_OpenAL.h"
#include "EngineCore/LowLevel/Sound/SNDCapture.h"

#include "EngineCore/HighLevel/AI/ScriptInterrupt.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/LogCategory.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "EngineCore/LowLevel/Sound/SNDAudioSession.h"
#include "EngineCore/LowLevel/Sound/SNDMusic.h"
#include "EngineCore/LowLevel/Sound/SNDPCMStream.h"
#include "EngineCore/LowLevel/Sound/SNDSound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alut.h>

#include <cstring>
#include <new>
#include <vector>
#include <unistd.h>

namespace Corvane::EngineCore {

namespace {

constexpr const char* kSeparator = "--------------------------------------------";
constexpr u32 kSessionActivationTries = 100;

AudioBackend_OpenAL* instance = nullptr;
// Raw storage, aligned for the class, in which GetInstance builds the object on first use. It
// needs no heap, and no destructor runs for it at program exit.
alignas(AudioBackend_OpenAL) unsigned char instanceStorage[sizeof(AudioBackend_OpenAL)];

ALCdevice* Device(void* device)
{
    return static_cast<ALCdevice*>(device);
}

ALCcontext* Context(void* context)
{
    return static_cast<ALCcontext*>(context);
}

// An empty answer says as little as none.
const char* OrUnknown(const char* text)
{
    return text != nullptr && *text != '\0' ? text : "Unknown";
}

const char* YesNo(u8 flag)
{
    return flag != 0 ? "Yes" : "No";
}

// OpenContext passes its own device and context failures as ALUT codes too, so both kinds end in
// the same message. A code not listed is reported as UNKNOWN.
void LogInitFailure(ALenum code)
{
    const char* reason = "UNKNOWN";
    switch (code) {
    case ALUT_ERROR_INVALID_VALUE: reason = "ERROR_INVALID_VALUE"; break;
    case ALUT_ERROR_INVALID_OPERATION: reason = "ERROR_INVALID_OPERATION"; break;
    case ALUT_ERROR_OPEN_DEVICE: reason = "ERROR_OPEN_DEVICE"; break;
    case ALUT_ERROR_CREATE_CONTEXT: reason = "ERROR_CREATE_CONTEXT"; break;
    case ALUT_ERROR_MAKE_CONTEXT_CURRENT: reason = "ERROR_MAKE_CONTEXT_CURRENT"; break;
    default: break;
    }
    Log::WarningF(LogCategory::Sound, "OpenAL could not be initialized (%s)", reason);
}

void LogOutputDevices()
{
    const ALCchar* list = nullptr;
    // The first extension lists every output device, the second may list fewer, so it is asked
    // only when the first is absent. With neither, nothing is logged.
    if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT"))
        list = alcGetString(nullptr, ALC_ALL_DEVICES_SPECIFIER);
    else if (alcIsExtensionPresent(nullptr, "ALC_ENUMERATION_EXT"))
        list = alcGetString(nullptr, ALC_DEVICE_SPECIFIER);
    if (list == nullptr)
        return;
    // The names lie back to back, each ended by a zero byte, and an empty name ends the list.
    // "A\0BC\0\0" logs A as 0 and BC as 1, then stops.
    for (int index = 0; *list != '\0'; ++index) {
        Log::MessageF(LogCategory::None, "Detected audio output device %d: %s", index, list);
        list += std::strlen(list) + 1;
    }
}

// The client data is the owner that Init hands to the audio session. The start of an interruption
// suspends the device, its end resumes it.
void InterruptionListener(void* clientData, bool beginning)
{
    if (auto* device = static_cast<SNDDevice*>(clientData); device != nullptr)
        device->Suspend(beginning);
}

// Takes ALUT and AL codes alike, as their values do not overlap. An unknown code gives null, and
// the caller then has to print the number itself.
const char* SampleErrorText(ALenum code)
{
    switch (code) {
    case ALUT_ERROR_OUT_OF_MEMORY: return "SND Driver Error : ALUT ran out of memory.";
    case ALUT_ERROR_INVALID_OPERATION: return "SND Driver Error : ALUT has not been initialised.";
    case ALUT_ERROR_NO_CURRENT_CONTEXT: return "SND Driver Error : There is no current AL context.";
    case ALUT_ERROR_AL_ERROR_ON_ENTRY:
        return "SND Driver Error : There was already an AL error on entry to alutCreateBufferFromFileImage.";
    case ALUT_ERROR_ALC_ERROR_ON_ENTRY:
        return "SND Driver Error : There was already an ALC error on entry to alutCreateBufferFromFileImage.";
    case ALUT_ERROR_GEN_BUFFERS: return "SND Driver Error : There was an error generating an AL buffer.";
    case ALUT_ERROR_BUFFER_DATA: return "SND Driver Error : There was an error passing buffer data to AL.";
    case ALUT_ERROR_UNSUPPORTED_FILE_TYPE: return "SND Driver Error : Unsupported file type.";
    case ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE:
        return "SND Driver Error : Unsupported mode within an otherwise usable file type.";
    case ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA: return "SND Driver Error : The sound data was corrupt or truncated.";
    case AL_INVALID_NAME: return "SND Driver Error : AL_INVALID_NAME";
    case AL_INVALID_ENUM: return "SND Driver Error : AL_INVALID_ENUM";
    case AL_INVALID_VALUE: return "SND Driver Error : AL_INVALID_VALUE";
    case AL_INVALID_OPERATION: return "SND Driver Error : AL_INVALID_OPERATION";
    case AL_OUT_OF_MEMORY: return "SND Driver Error : AL_OUT_OF_MEMORY";
    default: return nullptr;
    }
}

// Any count other than 1 is taken as stereo; the samples are 16-bit in both cases.
ALenum FormatOf(u32 channelCount)
{
    return channelCount == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
}

// Where the Part's checks of names would abort a debug build, a bad name is refused and logged.
bool CheckBuffer(ALuint buffer, const char* what)
{
    // Name 0 is OpenAL's null buffer, which holds no samples, so it is refused before the library
    // is asked.
    if (buffer != 0 && alIsBuffer(buffer))
        return true;
    Log::WarningF(LogCategory::Sound, "Sound check failed: %s", what);
    return false;
}

// The standard PlayStation ADPCM filter table.
constexpr double kVAGFilters[5][2] = {
    {0.0, 0.0}, {0.9375, 0.0}, {1.796875, -0.8125}, {1.53125, -0.859375}, {1.90625, -0.9375}};
constexpr u32 kVAGHeaderSize = SNDDevice::kVAGHeaderSize;
constexpr u32 kVAGBlockSize = SNDDevice::kVAGBlockSize;
// Blocks decoded between two asks whether a quit is due (about 3.5 MiB of samples).
constexpr u32 kVAGBlocksBetweenQuitChecks = 1u << 16;
// Used when the rate in a VAG header is zero or above the maximum below.
constexpr u32 kVAGDefaultRate = 44100;
constexpr u32 kVAGMaximumRate = 384000;

// Each byte is widened first: shifted as a plain int, a top byte of 0x80 or more would run into
// the sign bit. The bytes 00 00 AC 44 give 44100.
u32 ReadBigEndian32(const u8* bytes)
{
    return (u32(bytes[0]) << 24) | (u32(bytes[1]) << 16) | (u32(bytes[2]) << 8) | u32(bytes[3]);
}

u32 ReadLittleEndian32(const u8* bytes)
{
    return u32(bytes[0]) | (u32(bytes[1]) << 8) | (u32(bytes[2]) << 16) | (u32(bytes[3]) << 24);
}

// PCM WAV images are read here, every chunk checked against the image: the file library reads
// past images whose chunks lie. Anything else with a RIFF header is a mode we do not play.
struct WAVData {
    // Points into the caller's image and owns nothing, so it is valid only as long as that image.
    const u8* samples = nullptr;
    u32 size = 0;
    ALenum format = 0;
    u32 rate = 0;
};

// Walks the chunks that follow the 12-byte RIFF header, which the caller has already checked. It
// makes no AL call; it only fills in wav and returns an ALUT code, and wav is to be used only when
// that code is ALUT_ERROR_NO_ERROR.
ALenum ReadWAV(const u8* image, u32 size, WAVData& wav)
{
    const u8* format = nullptr;
    u32 formatSize = 0;
    // The position is 64 bits wide, so adding a chunk length close to 4 GiB cannot wrap around and
    // pass the size check.
    for (u64 at = 12; at + 8 <= size;) {
        const u64 length = ReadLittleEndian32(image + at + 4);
        if (at + 8 + length > size)
            return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
        // With repeated chunks the last "fmt " counts, but the first "data" is kept.
        if (std::memcmp(image + at, "fmt ", 4) == 0) {
            format = image + at + 8;
            formatSize = static_cast<u32>(length);
        } else if (std::memcmp(image + at, "data", 4) == 0 && wav.samples == nullptr) {
            wav.samples = image + at + 8;
            wav.size = static_cast<u32>(length);
        }
        // Chunks are padded to an even length, and the padding is not part of the stored length. A
        // chunk of 5 bytes moves on by 8 + 5 + 1 = 14.
        at += 8 + length + (length & 1);
    }
    // The fields read below reach up to byte 15 of the format chunk, so 16 bytes are the least it
    // may have.
    if (format == nullptr || formatSize < 16 || wav.samples == nullptr)
        return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    const u32 tag = format[0] | (format[1] << 8);
    const u32 channels = format[2] | (format[3] << 8);
    const u32 bits = format[14] | (format[15] << 8);
    wav.rate = ReadLittleEndian32(format + 4);
    // Only linear PCM in mono or stereo passes. The rate is bounded because OpenAL takes it as a
    // signed 32-bit number.
    if (tag != 1 || channels < 1 || channels > 2 || (bits != 8 && bits != 16) || wav.rate == 0 ||
        wav.rate > 0x7FFFFFFF)
        return ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE;
    const u32 frame = channels * bits / 8;
    // OpenAL wants whole frames, so a partial one at the end is dropped. With 16-bit stereo a
    // frame is 4 bytes, and 1003 bytes become 1000. The checks above keep the frame size from
    // being zero.
    wav.size -= wav.size % frame;
    if (wav.size == 0)
        return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    // 8-bit samples need no conversion, as WAV and OpenAL both store them unsigned.
    wav.format = bits == 8 ? (channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8)
                           : (channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
    return ALUT_ERROR_NO_ERROR;
}

// AU images with 8- or 16-bit linear samples, turned into 16-bit little-endian ones.
ALenum ReadAU(const u8* image, u32 size, std::vector<std::int16_t>& samples, ALenum& format, u32& rate)
{
    // The header is six big-endian words of 4 bytes, all of which are read below.
    if (size < 24)
        return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    const u64 offset = ReadBigEndian32(image + 4);
    u64 length = ReadBigEndian32(image + 8);
    const u32 encoding = ReadBigEndian32(image + 12);
    rate = ReadBigEndian32(image + 16);
    const u32 channels = ReadBigEndian32(image + 20);
    if (offset < 24 || offset > size)
        return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    // All ones means that the length was not known when the header was written; the samples then
    // run to the end of the image.
    if (length == 0xFFFFFFFFu)
        length = size - offset;
    if (offset + length > size)
        return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    if ((encoding != 2 && encoding != 3) || channels < 1 || channels > 2 || rate == 0 || rate > 0x7FFFFFFF)
        return ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE;
    const u8* data = image + offset;
    // Encoding 2 has one byte a sample and encoding 3 has two. An odd last byte is lost in the
    // division.
    const u64 count = encoding == 2 ? length : length / 2;
    // Keeps whole frames only: 7 bytes of 16-bit stereo make 3 samples, of which 2 are kept.
    samples.resize(count - count % channels);
    // AU stores 8-bit samples signed, so they are scaled up to 16 bits: 0x80 is -128 and becomes
    // -32768. For 16-bit ones the high byte comes first, so 0x12 0x34 becomes 0x1234.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = encoding == 2 ? static_cast<std::int16_t>(static_cast<i8>(data[i]) * 256)
                                   : static_cast<std::int16_t>((data[2 * i] << 8) | data[2 * i + 1]);
    if (samples.empty())
        return ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
    format = channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16;
    return ALUT_ERROR_NO_ERROR;
}

// Returns the new buffer's name, or 0 with nothing left allocated. The AL error flag must be clear
// on entry, or an older error would be taken for a failure here; SampleLoad clears it. OpenAL
// copies the data, so the caller may free it afterwards.
ALuint MakeBuffer(ALenum format, const void* data, u32 size, u32 rate)
{
    ALuint buffer = 0;
    alGenBuffers(1, &buffer);
    if (buffer == 0 || !alIsBuffer(buffer))
        return 0;
    alBufferData(buffer, format, data, static_cast<ALsizei>(size), static_cast<ALsizei>(rate));
    if (alGetError() == AL_NO_ERROR)
        return buffer;
    alDeleteBuffers(1, &buffer);
    return 0;
}

} // namespace

AudioBackend_OpenAL* AudioBackend_OpenAL::GetInstance()
{
    if (instance == nullptr)
        instance = new (instanceStorage) AudioBackend_OpenAL();
    return instance;
}

// Only notes the choice; OpenContext reads it, so this has to be called before Init. The attribute
// list is kept by pointer and must still exist by then.
void AudioBackend_OpenAL::SetOutputDevice(void* outputDevice, const i32* contextAttributes)
{
    requestedDevice = outputDevice;
    requestedAttributes = contextAttributes;
}

// Start-up and shutdown -------------------------------------------------------------------

bool AudioBackend_OpenAL::OpenContext()
{
    // ALUT is started without a context because the device and context are made below, on a device
    // that the caller may have supplied. From here on each failing path has to call alutExit
    // again.
    if (!alutInitWithoutContext(nullptr, nullptr)) {
        LogInitFailure(alutGetError());
        return false;
    }
    ALCdevice* output = requestedDevice != nullptr ? Device(requestedDevice) : alcOpenDevice(nullptr);
    if (output == nullptr) {
        LogInitFailure(ALUT_ERROR_OPEN_DEVICE);
        alutExit();
        return false;
    }
    ALCcontext* created = alcCreateContext(output, reinterpret_cast<const ALCint*>(requestedAttributes));
    if (created == nullptr || !alcMakeContextCurrent(created)) {
        LogInitFailure(created == nullptr ? ALUT_ERROR_CREATE_CONTEXT : ALUT_ERROR_MAKE_CONTEXT_CURRENT);
        if (created != nullptr)
            alcDestroyContext(created);
        // A device supplied by the caller is borrowed: only one opened here is closed here.
        // Shutdown follows the same rule.
        if (requestedDevice == nullptr)
            alcCloseDevice(output);
        alutExit();
        return false;
    }
    // The members are set only once everything has succeeded, so a failed attempt leaves no
    // dangling handles in them.
    device = output;
    context = created;
    return true;
}

// The order matters: the audio session is made active before the device is opened, and the sources
// come last because they need a current context. On failure the capabilities are left untouched.
bool AudioBackend_OpenAL::Init(SNDDevice::Capabilities& capabilities)
{
    Log::Message(LogCategory::Sound, kSeparator);
    SNDAudioSession::Initialize(&InterruptionListener, owner);
    SNDAudioSession::SetAmbientCategory();
    SNDAudioSession::SetActive(true);
    LogOutputDevices();
    if (!OpenContext())
        return false;
    // Drops an old error, so that it is not blamed on a later call.
    alGetError();
    const char* vendor = alGetString(AL_VENDOR);
    const char* renderer = alGetString(AL_RENDERER);
    const char* version = alGetString(AL_VERSION);
    const char* specifier = alcGetString(Device(device), ALC_DEVICE_SPECIFIER);

    // Starts from the defaults, and the fields that are not set below keep them.
    capabilities = SNDDevice::Capabilities();
    capabilities.musicChannelCount = 2;
    capabilities.suspendSupported = 1;
    capabilities.streamsFromMemory = 1;
    capabilities.captureAvailable = alcIsExtensionPresent(Device(device), "ALC_EXT_CAPTURE") ? 1 : 0;
    const char* eaxNames[4] = {"EAX2.0", "EAX3.0", "EAX4.0", "EAX5.0"};
    for (u32 i = 0; i < 4; ++i)
        capabilities.eaxSupport[i] = alIsExtensionPresent(eaxNames[i]) ? 1 : 0;
    // Kept because CaptureEnable refuses to start without it.
    captureAvailable = capabilities.captureAvailable;

    Log::Message(LogCategory::Sound, kSeparator);
    Log::MessageF(LogCategory::Sound, "SND Driver Vendor : %s", OrUnknown(vendor));
    Log::MessageF(LogCategory::Sound, "SND Driver : %s", OrUnknown(renderer));
    Log::MessageF(LogCategory::Sound, "SND Driver Version : %s", OrUnknown(version));
    Log::MessageF(LogCategory::Sound, "SND Output default specifier : %s", OrUnknown(specifier));
    // A phone always has a microphone; here capture is what the device says, and the line names
    // the real default capture device.
    Log::MessageF(LogCategory::Sound, "SND Capture default specifier : %s",
                  OrUnknown(alcGetString(nullptr, ALC_CAPTURE_DEFAULT_DEVICE_SPECIFIER)));
    Log::Message(LogCategory::Sound, kSeparator);
    Log::MessageF(LogCategory::Sound, "SND ASA Support : %s", YesNo(capabilities.asaSupport));
    Log::MessageF(LogCategory::Sound, "SND EFX Support : %s", YesNo(capabilities.efxSupport));
    // Index 0 is EAX 2.0 and index 3 is EAX 5.0, in the order of the names above.
    for (u32 i = 0; i < 4; ++i)
        Log::MessageF(LogCategory::Sound, "SND EAX %u.0 Support : %s", i + 2, YesNo(capabilities.eaxSupport[i]));
    CreateSources();
    return true;
}

// Asks for sources one by one until OpenAL refuses or the table is full. The created ones
// therefore fill the table from 0 without gaps, and sourceCount is the end of the usable channels.
void AudioBackend_OpenAL::CreateSources()
{
    sourceCount = 0;
    sampleCursor = kFirstSampleChannel;
    // The slots are only cleared here, not closed; Shutdown closes open streams before it gets rid
    // of the sources.
    for (Stream*& stream : streams)
        stream = nullptr;
    for (Source& source : sources)
        source = Source();
    // An old error would end the loop on its first pass and leave no sources at all.
    alGetError();
    for (u32 i = 0; i < kMaxSources; ++i) {
        ALuint name = 0;
        alGenSources(1, &name);
        if (alGetError() != AL_NO_ERROR)
            break;
        sources[i].source = name;
        sources[i].created = true;
        ++sourceCount;
    }
}

// Sources are stopped and streams closed first, while the context is still current and AL calls
// still work. Returns true even if ALUT reports a failure, which is only logged.
bool AudioBackend_OpenAL::Shutdown()
{
    ChannelStopAll();
    // Stream handles count from 1, so slot 0 is closed as stream 1.
    for (u32 i = 0; i < kStreamCount; ++i)
        if (streams[i] != nullptr)
            StreamClose(i + 1);
    for (Source& source : sources) {
        if (source.created) {
            ALuint name = source.source;
            alDeleteSources(1, &name);
        }
        source = Source();
    }
    sourceCount = 0;
    alGetError();
    // A context must not be current when it is destroyed.
    alcMakeContextCurrent(nullptr);
    if (context != nullptr)
        alcDestroyContext(Context(context));
    // A device handed in through SetOutputDevice stays open for its owner.
    if (device != nullptr && device != requestedDevice)
        alcCloseDevice(Device(device));
    context = nullptr;
    device = nullptr;
    if (alutExit())
        Log::Message(LogCategory::Sound, "OpenAL did successfully shut down.");
    else
        Log::Warning(LogCategory::Sound, "OpenAL failed to shut down properly.");
    return true;
}

// Suspending gives up the audio session and detaches the context; resuming takes the steps back
// the other way round, session first. The context itself survives, and with it the sources and
// buffers.
void AudioBackend_OpenAL::Suspend(bool suspend)
{
    if (suspend) {
        SNDAudioSession::SetActive(false);
        alGetError();
        alcMakeContextCurrent(nullptr);
        if (context != nullptr)
            alcSuspendContext(Context(context));
        return;
    }
    SNDAudioSession::SetAmbientCategory();
    // The session may not be granted at once. Each failed try sleeps for 500 microseconds, so 100
    // of them wait about 50 ms in all, and then the context is resumed regardless.
    for (u32 i = 0; i < kSessionActivationTries && !SNDAudioSession::SetActive(true); ++i)
        usleep(500);
    alGetError();
    if (context != nullptr) {
        alcMakeContextCurrent(Context(context));
        alcProcessContext(Context(context));
    }
}

void AudioBackend_OpenAL::Update(const Vector3& position, const Vector3& forward, const Vector3& up)
{
    alListener3f(AL_POSITION, position.x, position.y, position.z);
    // OpenAL takes the orientation as one array of six numbers, the forward vector followed by the
    // up vector.
    const ALfloat orientation[6] = {forward.x, forward.y, forward.z, up.x, up.y, up.z};
    alListenerfv(AL_ORIENTATION, orientation);
    // Streams get their new data on this call, so it has to come often enough that their queues do
    // not run dry.
    RefillStreams();
}

bool AudioBackend_OpenAL::CaptureGetData(u32& size, const void*& data)
{
    return SNDCapture::GetData(size, data);
}

void AudioBackend_OpenAL::CaptureClearData()
{
    SNDCapture::ClearData();
}

bool AudioBackend_OpenAL::CaptureEnable(bool on, u32* captureRate)
{
    if (captureAvailable == 0)
        return false;
    // Without a rate from the caller, capture runs at 11025 Hz.
    return SNDCapture::Enable(on, captureRate != nullptr ? *captureRate : 11025);
}

// Sample channels -------------------------------------------------------------------------

i32 AudioBackend_OpenAL::FindSampleChannel(f32 priority)
{
    // Looks for a free channel first and keeps the best one to take over in mind meanwhile. A
    // channel is taken from a playing sound only when both ranges hold no free one.
    i32 victim = -1;
    // The search starts behind the channel handed out last and wraps around, so each sample
    // channel is looked at once. Channels below kFirstSampleChannel are not considered.
    const u32 order[2][2] = {{sampleCursor, sourceCount}, {kFirstSampleChannel, sampleCursor}};
    for (const auto& range : order) {
        for (u32 i = range[0]; i < range[1]; ++i) {
            const Source& source = sources[i];
            if (!source.created)
                continue;
            ALint looping = 0;
            ALint state = 0;
            alGetSourcei(source.source, AL_LOOPING, &looping);
            // A looping source is neither free nor taken over, whatever its state or priority.
            if (looping == 1)
                continue;
            alGetSourcei(source.source, AL_SOURCE_STATE, &state);
            // A source that was never started or has run out can be used at once.
            if (state == AL_INITIAL || state == AL_STOPPED) {
                sampleCursor = i + 1 >= sourceCount ? kFirstSampleChannel : i + 1;
                return static_cast<i32>(i);
            }
            // A sound may push out only one of equal or lower priority.
            if (source.priority > priority)
                continue;
            // To replace the current choice, a source must have no higher priority and must have
            // been started earlier. Of two with priority 0.5 and serials 10 and 7, the one with 7
            // gives way.
            if (victim < 0 ||
                (source.priority <= sources[victim].priority && source.serial < sources[victim].serial))
                victim = static_cast<i32>(i);
        }
    }
    if (victim < 0)
        return -1;
    StopSource(victim);
    // The cursor wraps behind the last source: with 32 sources, taking channel 31 sets it back to
    // kFirstSampleChannel.
    sampleCursor = static_cast<u32>(victim) + 1 >= sourceCount ? kFirstSampleChannel : static_cast<u32>(victim) + 1;
    return victim;
}

// Returns the channel, or -1 if there is no sound or no channel to be had. Every source parameter
// used here is set again, because the channel still carries those of its last sound or, after
// StopSource, OpenAL's defaults. The unnamed argument is ignored.
i32 AudioBackend_OpenAL::PlaySound(SNDSound* sound, bool loop, u32, const Vector3* position,
                                   const Vector3* velocity, f32 gain, f32 priority, f32 startProgress,
                                   f32 rolloffFactor, f32 referenceDistance)
{
    // With no more sources than the ones set aside below kFirstSampleChannel, there is no channel
    // for samples.
    if (sound == nullptr || sourceCount <= kFirstSampleChannel)
        return -1;
    const i32 channel = FindSampleChannel(priority);
    if (channel < 0)
        return -1;
    Source& source = sources[channel];
    // Rises with each start, which is how FindSampleChannel tells older sounds from newer ones.
    source.serial = playSerial++;
    source.priority = priority;
    source.stream = nullptr;
    // Read only after the channel was found, since StopSource may have given the channel a new
    // source name.
    const ALuint name = source.source;
    const Vector3 zero;
    const Vector3& at = position != nullptr ? *position : zero;
    const Vector3& speed = velocity != nullptr ? *velocity : zero;
    alSource3f(name, AL_POSITION, at.x, at.y, at.z);
    alSource3f(name, AL_VELOCITY, speed.x, speed.y, speed.z);
    // With practically no rolloff the position is taken relative to the listener, so a sound at
    // the origin stays with the listener as it moves.
    alSourcei(name, AL_SOURCE_RELATIVE, rolloffFactor <= 0.000001f ? AL_TRUE : AL_FALSE);
    alSourcef(name, AL_ROLLOFF_FACTOR, rolloffFactor);
    alSourcef(name, AL_REFERENCE_DISTANCE, referenceDistance);
    alSourcei(name, AL_BUFFER, static_cast<ALint>(sound->GetSample()));
    alSourcei(name, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    alSourcef(name, AL_GAIN, gain);
    alSourcef(name, AL_PITCH, 1.0f);
    // The buffer must be attached before this, as the offset refers to it. A sound of 4 seconds
    // started at 0.25 begins at 1 second.
    alSourcef(name, AL_SEC_OFFSET, sound->GetLength() * startProgress);
    alSourcePlay(name);
    return channel;
}

// Stops a channel and makes it free for reuse. The AL source may be replaced on the way, so a
// source name read before this call must not be used after it.
void AudioBackend_OpenAL::StopSource(u32 channel)
{
    // Callers such as ChannelStop pass their number on unchecked, so the range is tested here.
    if (channel >= kMaxSources || !sources[channel].created)
        return;
    Source& source = sources[channel];
    // FindSampleChannel passes over looping sources, so a channel left looping would never be
    // handed out again.
    alSourcei(source.source, AL_LOOPING, AL_FALSE);
    alSourceStop(source.source);
    alSourceRewind(source.source);
    ALint queued = 0;
    alGetSourcei(source.source, AL_BUFFERS_QUEUED, &queued);
    // Deleting the source lets go of everything still queued on it in one step. The new one starts
    // with default gain, pitch and position.
    if (queued >= 1) {
        ALuint name = source.source;
        alDeleteSources(1, &name);
        ALuint fresh = 0;
        alGenSources(1, &fresh);
        source.source = fresh;
    }
    // Both ends of the link are cut, and the stream goes back to its beginning with an empty
    // queue. It stays open, so it can be started again on another channel.
    if (Stream* stream = source.stream; stream != nullptr) {
        stream->channel = -1;
        stream->nextBuffer = 0;
        stream->playingBuffer = 0;
        stream->queued = 0;
        stream->reader.Rewind();
        source.stream = nullptr;
    }
}

// Channel parameters -----------------------------------------------------------------------

void AudioBackend_OpenAL::ChannelSetPosition(u32 channel, const Vector3& position)
{
    if (IsValidChannel(channel))
        alSource3f(sources[channel].source, AL_POSITION, position.x, position.y, position.z);
}

void AudioBackend_OpenAL::ChannelSetVelocity(u32 channel, const Vector3& velocity)
{
    if (IsValidChannel(channel))
        alSource3f(sources[channel].source, AL_VELOCITY, velocity.x, velocity.y, velocity.z);
}

void AudioBackend_OpenAL::ChannelSetRolloffFactor(u32 channel, f32 factor)
{
    if (!IsValidChannel(channel))
        return;
    alSourcef(sources[channel].source, AL_ROLLOFF_FACTOR, factor);
    // Keeps the relative flag in step with the rolloff, by the same threshold as PlaySound.
    alSourcei(sources[channel].source, AL_SOURCE_RELATIVE, factor <= 0.000001f ? AL_TRUE : AL_FALSE);
}

void AudioBackend_OpenAL::ChannelSetReferenceDistance(u32 channel, f32 distance)
{
    if (IsValidChannel(channel))
        alSourcef(sources[channel].source, AL_REFERENCE_DISTANCE, distance);
}

bool AudioBackend_OpenAL::ChannelIsPlaying(u32 channel)
{
    if (!IsValidChannel(channel))
        return false;
    ALint looping = 0;
    alGetSourcei(sources[channel].source, AL_LOOPING, &looping);
    // A looping source counts as playing whatever its state. Further down, a paused one does too,
    // so a paused channel still has progress to read and set.
    if (looping == 1)
        return true;
    ALint state = 0;
    alGetSourcei(sources[channel].source, AL_SOURCE_STATE, &state);
    return state == AL_PLAYING || state == AL_PAUSED;
}

bool AudioBackend_OpenAL::ChannelIsPaused(u32 channel)
{
    if (!IsValidChannel(channel))
        return false;
    ALint state = 0;
    alGetSourcei(sources[channel].source, AL_SOURCE_STATE, &state);
    return state == AL_PAUSED;
}

// Returns a share from 0 to 1 for a plain sample, and 0 for a channel that is not playing. Streams
// with neither a movie nor a PCM stream are measured against their whole length instead of the
// current buffer.
f32 AudioBackend_OpenAL::ChannelGetPlaybackProgress(u32 channel)
{
    if (!ChannelIsPlaying(channel))
        return 0.0f;
    const ALuint name = sources[channel].source;
    ALint offset = 0;
    ALint buffer = 0;
    ALint size = 0;
    alGetSourcei(name, AL_BYTE_OFFSET, &offset);
    alGetSourcei(name, AL_BUFFER, &buffer);
    // Without a valid buffer the size stays 0, and so does the progress of a sample.
    if (buffer != 0 && alIsBuffer(static_cast<ALuint>(buffer)))
        alGetBufferi(static_cast<ALuint>(buffer), AL_SIZE, &size);
    const Stream* stream = sources[channel].stream;
    if (stream != nullptr && stream->movie == nullptr && stream->pcmStream == nullptr) {
        if (stream->totalBytes == 0)
            return 0.0f;
        // Counts up to the end of the buffer now playing, so the value moves in steps of a buffer.
        // A buffer of 32768 bytes starting at 65536 in a stream of 393216 gives 98304 / 393216 =
        // 0.25.
        return static_cast<f32>(stream->bufferStart[stream->playingBuffer] + static_cast<u32>(size)) /
               static_cast<f32>(stream->totalBytes);
    }
    if (size <= 0)
        return 0.0f;
    const f32 progress = static_cast<f32>(offset) / static_cast<f32>(size);
    return progress < 0.0f ? 0.0f : (progress > 1.0f ? 1.0f : progress);
}

// Works on the buffer attached to the channel, and only while the channel plays or is paused.
void AudioBackend_OpenAL::ChannelSetPlaybackProgress(u32 channel, f32 progress)
{
    if (!ChannelIsPlaying(channel))
        return;
    const ALuint name = sources[channel].source;
    ALint buffer = 0;
    ALint size = 0;
    alGetSourcei(name, AL_BUFFER, &buffer);
    if (buffer != 0 && alIsBuffer(static_cast<ALuint>(buffer)))
        alGetBufferi(static_cast<ALuint>(buffer), AL_SIZE, &size);
    const f32 wanted = static_cast<f32>(size) * progress;
    // Held between 0 and the size: for 88200 bytes, 0.5 gives 44100 and -1 gives 0. A NaN fails
    // both comparisons and ends as 0.
    const i32 offset = wanted >= static_cast<f32>(size) ? size : (wanted > 0.0f ? static_cast<i32>(wanted) : 0);
    alSourcei(name, AL_BYTE_OFFSET, offset);
}

bool AudioBackend_OpenAL::ChannelPauseAll(bool pause)
{
    for (u32 i = 0; i < sourceCount; ++i)
        if (sources[i].created)
            pause ? alSourcePause(sources[i].source) : alSourcePlay(sources[i].source);
    return true;
}

bool AudioBackend_OpenAL::ChannelPause(u32 channel, bool pause)
{
    if (IsValidChannel(channel))
        pause ? alSourcePause(sources[channel].source) : alSourcePlay(sources[channel].source);
    // A channel that is not valid is left alone, and the answer is still true.
    return true;
}

bool AudioBackend_OpenAL::ChannelStopAll()
{
    // Goes through StopSource, so streams are rewound and cut loose as well.
    for (u32 i = 0; i < sourceCount; ++i)
        StopSource(i);
    return true;
}

bool AudioBackend_OpenAL::ChannelStop(u32 channel)
{
    StopSource(channel);
    return true;
}

void AudioBackend_OpenAL::SetMasterVolume(f32 volume)
{
    // The listener's gain scales whatever is heard and leaves the gain of each source as it is.
    alListenerf(AL_GAIN, volume);
}

void AudioBackend_OpenAL::ChannelSetVolumeAll(f32 volume)
{
    // Overwrites the gain of each channel, so the volumes set one by one before are lost.
    for (u32 i = 0; i < sourceCount; ++i)
        if (sources[i].created)
            alSourcef(sources[i].source, AL_GAIN, volume);
}

// The last argument is ignored.
void AudioBackend_OpenAL::ChannelSetVolume(u32 channel, f32 gain, f32)
{
    if (IsValidChannel(channel))
        alSourcef(sources[channel].source, AL_GAIN, gain);
}

void AudioBackend_OpenAL::ChannelSetPitch(u32 channel, f32 pitch)
{
    // OpenAL accepts only a pitch above zero. Zero, negative and NaN values all end at the floor
    // of 1/32.
    if (IsValidChannel(channel))
        alSourcef(sources[channel].source, AL_PITCH, pitch > 0.03125f ? pitch : 0.03125f);
}

void AudioBackend_OpenAL::ChannelSetLooping(u32 channel, bool loop)
{
    // Looping also keeps the channel from being reused by FindSampleChannel and makes
    // ChannelIsPlaying answer true.
    if (IsValidChannel(channel))
        alSourcei(sources[channel].source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

// Samples ----------------------------------------------------------------------------------

bool AudioBackend_OpenAL::DecodeVAG(const u8* image, u32 size, u8* output, u32 capacity, u32& written,
                                    u32& sampleRate)
{
    // Set first, so that the early exits report no output and a usable rate.
    written = 0;
    sampleRate = kVAGDefaultRate;
    if (size < kVAGHeaderSize + kVAGBlockSize || std::memcmp(image, "VAGp", 4) != 0)
        return false;
    // A rate outside 1 to kVAGMaximumRate is ignored, and the default stays.
    const u32 storedRate = ReadBigEndian32(image + 16);
    if (storedRate > 0 && storedRate <= kVAGMaximumRate)
        sampleRate = storedRate;
    // The last two decoded samples. They carry over from block to block, so blocks can only be
    // decoded in order from the start.
    double s1 = 0.0;
    double s2 = 0.0;
    u32 blocks = 0;
    // The first block behind the header is skipped. Decoding ends at the last whole block or when
    // the output is full.
    for (u32 at = kVAGHeaderSize + kVAGBlockSize; at + kVAGBlockSize <= size && written < capacity;
         at += kVAGBlockSize) {
        // A long decode gives way to a due quit: nobody will play what it makes.
        if (++blocks % kVAGBlocksBetweenQuitChecks == 0 && ScriptInterrupt::WorkDue())
            return false;
        const u8* block = image + at;
        // This flag marks the end, and the block carrying it is not decoded.
        if (block[1] == 7)
            break;
        // The filter table has five rows: a larger predictor uses the last.
        const u32 predictor = (block[0] >> 4) > 4 ? 4 : (block[0] >> 4);
        const u32 shift = block[0] & 0x0F;
        for (u32 i = 0; i < 28 && written + 2 <= capacity; ++i) {
            // Two samples share a byte, the low half first: samples 0 and 1 come from byte 2,
            // samples 26 and 27 from byte 15.
            const u32 nibble = (block[2 + i / 2] >> ((i & 1) * 4)) & 0x0F;
            // Moving the 4 bits to the top of a 16-bit number gives them their sign, and the shift
            // then scales them down. 0xF with shift 4 is -4096 >> 4 = -256; 0x7 with shift 12 is
            // 28672 >> 12 = 7.
            const i32 value = static_cast<i16>(static_cast<u16>(nibble << 12)) >> shift;
            // Adds the prediction made from the two samples before. With predictor 1, a value of
            // 100 after a sample of 1000 gives 100 + 937.5 = 1037.5.
            const double s = value + s1 * kVAGFilters[predictor][0] + s2 * kVAGFilters[predictor][1];
            s2 = s1;
            s1 = s;
            double rounded = s + 0.5;
            // Only the output is rounded and clamped; s1 and s2 keep the exact value, as the next
            // prediction builds on it.
            rounded = rounded > 32767.0 ? 32767.0 : (rounded < -32768.0 ? -32768.0 : rounded);
            const u16 sample = static_cast<u16>(static_cast<i16>(static_cast<i32>(rounded)));
            output[written++] = static_cast<u8>(sample & 0xFF);
            output[written++] = static_cast<u8>(sample >> 8);
        }
    }
    // An image whose first decoded block is already the end gives no samples and counts as a
    // failure.
    return written > 0;
}

bool AudioBackend_OpenAL::SampleLoad(u64& sample, const void* data, u32 size, bool rawPCM, u32 channelCount,
                                     u32 sampleRate)
{
    // 0 stands for no sample, since OpenAL never gives that name to a buffer, and it is what the
    // caller finds after any failure.
    sample = 0;
    if (data == nullptr || size == 0)
        return false;
    const auto* bytes = static_cast<const u8*>(data);
    // Clears older errors, so that the checks below see only those of this load.
    alGetError();
    if (rawPCM) {
        ALuint buffer = 0;
        alGenBuffers(1, &buffer);
        if (buffer != 0 && alIsBuffer(buffer)) {
            alBufferData(buffer, FormatOf(channelCount), data, static_cast<ALsizei>(size),
                         static_cast<ALsizei>(sampleRate));
            if (alGetError() == AL_NO_ERROR)
                sample = buffer;
            else
                alDeleteBuffers(1, &buffer);
        }
    } else if (size >= 4 && std::memcmp(bytes, "VAGp", 4) == 0) {
        // Exactly what the blocks decode to: 28 samples of 2 bytes each.
        const u64 capacity = SNDDevice::GetDecodedSampleBytes(bytes, size);
        // A size of zero or beyond 32 bits is not allocated. The null pointer then skips the
        // decoding, and the load ends in the error log.
        auto* decoded = capacity != 0 && capacity <= 0xFFFFFFFFu
                            ? static_cast<u8*>(CORVANE_ALLOC(static_cast<u32>(capacity), MemoryCategory::Sounds))
                            : nullptr;
        u32 written = 0;
        u32 rate = kVAGDefaultRate;
        if (decoded != nullptr && DecodeVAG(bytes, size, decoded, static_cast<u32>(capacity), written, rate)) {
            ALuint buffer = 0;
            alGenBuffers(1, &buffer);
            if (buffer != 0 && alIsBuffer(buffer)) {
                alBufferData(buffer, AL_FORMAT_MONO16, decoded, static_cast<ALsizei>(written),
                             static_cast<ALsizei>(rate));
                sample = buffer;
            }
        }
        // OpenAL has its own copy by now. This also runs when decoding failed, and it needs the
        // same size as the allocation.
        if (decoded != nullptr)
            Memory::Free(decoded, static_cast<u32>(capacity));
    } else {
        // Returned directly because that path writes its own log lines.
        return LoadFileImage(sample, bytes, size);
    }
    if (sample != 0)
        return true;
    LogSampleError(bytes);
    return false;
}

// WAV and AU images are read here, every length checked against the image: the file library's
// own reader reads past images whose headers lie. Other kinds are not played.
bool AudioBackend_OpenAL::LoadFileImage(u64& sample, const u8* bytes, u32 size)
{
    // Stands if the image matches neither of the headers below.
    ALenum failure = ALUT_ERROR_UNSUPPORTED_FILE_TYPE;
    // The 12 bytes are also what ReadWAV relies on, as it starts reading behind them.
    if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WAVE", 4) == 0) {
        WAVData wav;
        failure = ReadWAV(bytes, size, wav);
        if (failure == ALUT_ERROR_NO_ERROR)
            sample = MakeBuffer(wav.format, wav.samples, wav.size, wav.rate);
    } else if (size >= 4 && std::memcmp(bytes, ".snd", 4) == 0) {
        std::vector<std::int16_t> samples;
        ALenum format = 0;
        u32 rate = 0;
        failure = ReadAU(bytes, size, samples, format, rate);
        // The buffer size is in bytes, and the converted samples have two each.
        if (failure == ALUT_ERROR_NO_ERROR)
            sample = MakeBuffer(format, samples.data(), static_cast<u32>(samples.size() * 2), rate);
    }
    if (sample != 0)
        return true;
    // The image was read without fault but OpenAL made no buffer, so the reason is asked of the
    // libraries instead.
    if (failure == ALUT_ERROR_NO_ERROR) {
        LogSampleError(bytes);
        return false;
    }
    // An image starting with 0xFF is taken for an MP3, and the general line below follows as well.
    // SampleLoad has refused empty images, so the first byte exists.
    if (bytes[0] == 0xFF)
        Log::Warning(LogCategory::Sound, "MP3 files not supported anymore. Use OGG Vorbis instead.");
    // The text is never null here, as the codes that can arrive all have one in SampleErrorText.
    Log::Warning(LogCategory::Debug, SampleErrorText(failure));
    return false;
}

void AudioBackend_OpenAL::LogSampleError(const u8* data)
{
    if (data[0] == 0xFF)
        Log::Warning(LogCategory::Sound, "MP3 files not supported anymore. Use OGG Vorbis instead.");
    // ALUT's error comes first, and AL's is asked for only when ALUT has none. Reading either one
    // also clears it.
    ALenum code = alutGetError();
    if (code == ALUT_ERROR_NO_ERROR)
        code = alGetError();
    if (const char* text = SampleErrorText(code); text != nullptr)
        Log::Warning(LogCategory::Debug, text);
    else
        Log::WarningF(LogCategory::Debug, "SND Driver Error : %d", code);
}

// A buffer still attached to a source cannot be deleted, so every source holding it lets go,
// playing or not.
void AudioBackend_OpenAL::SampleFree(u64 sample)
{
    const auto buffer = static_cast<ALuint>(sample);
    // A wider handle is refused because the cast above would cut it down to some other buffer's
    // name: 0x100000005 would become 5.
    if (sample > 0xFFFFFFFFu || !CheckBuffer(buffer, "alIsBuffer ( _iSample )"))
        return;
    for (u32 i = 0; i < sourceCount; ++i) {
        // A channel playing a stream holds the stream's buffers, not a sample, and is left to play
        // on.
        if (!sources[i].created || sources[i].stream != nullptr)
            continue;
        ALint attached = 0;
        alGetSourcei(sources[i].source, AL_BUFFER, &attached);
        if (static_cast<ALuint>(attached) != buffer)
            continue;
        // Has to come first, as OpenAL does not let the buffer of a playing source be changed.
        alSourceStop(sources[i].source);
        alSourcei(sources[i].source, AL_BUFFER, 0);
    }
    alDeleteBuffers(1, &buffer);
}

f32 AudioBackend_OpenAL::SampleGetLength(u64 sample)
{
    const auto buffer = static_cast<ALuint>(sample);
    if (sample > 0xFFFFFFFFu || !CheckBuffer(buffer, "alIsBuffer ( _iSample )"))
        return 0.0f;
    ALint frequency = 0;
    ALint size = 0;
    ALint bits = 0;
    ALint channels = 0;
    alGetBufferi(buffer, AL_FREQUENCY, &frequency);
    alGetBufferi(buffer, AL_SIZE, &size);
    alGetBufferi(buffer, AL_BITS, &bits);
    alGetBufferi(buffer, AL_CHANNELS, &channels);
    // Any of these at zero would make the division below meaningless or divide by zero; fewer than
    // 8 bits would give zero bytes a sample.
    if (frequency <= 0 || size <= 0 || bits <= 0 || channels <= 0 || bits / 8 == 0)
        return 0.0f;
    // Bytes divided by bytes per second: 352800 bytes of 16-bit stereo at 44100 Hz are 352800 /
    // 176400 = 2 seconds.
    return static_cast<f32>(size) / static_cast<f32>(frequency * channels * (bits / 8));
}

bool AudioBackend_OpenAL::SetReverbPreset(u32)
{
    // No preset is applied by this backend, and the caller is told so.
    return false;
}

void AudioBackend_OpenAL::SetReverbLevel(f32 level)
{
    const f32 difference = level - reverbLevel;
    // A change of less than 0.000001 either way is treated as none, and the old level stays.
    if (difference >= 0.000001f || difference <= -0.000001f)
        reverbLevel = level;
}

} // namespace Corvane::EngineCore
