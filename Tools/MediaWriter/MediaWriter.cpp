/*
 * Makes small sound and movie files in memory and returns them as byte strings. Tone gives
 * interleaved 16-bit samples, which Wav and Ogg take directly, EncodeVag turns into blocks for Vag
 * to wrap, and Theora takes as a movie's sound. Both Ogg writers follow one course: set up the
 * encoder, flush the headers to pages of their own, feed the data, signal its end, flush what is
 * left and clear the encoder records. An encoder that refuses its settings gives an empty string.
 * WriteFile stores the result of any of them.
 */
#include "MediaWriter.h"

#include <theora/theora.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace Corvane::Tools {

namespace {

// Low byte first: 0x1234 becomes 34 12. Bits above the lowest 16 are dropped.
void PutU16(std::string& out, std::uint32_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void PutU32(std::string& out, std::uint32_t value)
{
    PutU16(out, value & 0xFFFF);
    PutU16(out, value >> 16);
}

// High byte first, as the fields of a VAG header need it, unlike the little-endian numbers of a
// WAV file: 0x20 becomes 00 00 00 20.
void PutU32BigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

// Copies the page at once, because libogg's page only points into the stream's own buffers, which
// the next call on that stream may change.
void AppendPage(std::string& out, const ogg_page& page)
{
    out.append(reinterpret_cast<const char*>(page.header), page.header_len);
    out.append(reinterpret_cast<const char*>(page.body), page.body_len);
}

} // namespace

MediaWriter::Samples MediaWriter::Tone(double frequency, std::uint32_t frames, std::uint32_t channels,
                                       std::uint32_t rate, double amplitude)
{
    Samples samples(static_cast<size_t>(frames) * channels);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // An amplitude of 1 reaches the full 16-bit range, so it should stay between -1 and 1. At
        // 441 Hz and a rate of 44100, frame 25 is a quarter period and gives the peak of 32767.
        // The product is a double from the start, so a large frame number cannot overflow it.
        const double value = std::sin(2.0 * M_PI * frequency * i / rate) * amplitude * 32767.0;
        for (std::uint32_t c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i) * channels + c] = static_cast<std::int16_t>(std::lround(value));
    }
    return samples;
}

std::string MediaWriter::Wav(const Samples& samples, std::uint32_t channels, std::uint32_t rate)
{
    const std::uint32_t dataSize = static_cast<std::uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
    // for the data chunk's head make 36, and the samples come on top.
    PutU32(out, 36 + dataSize);
    out += "WAVEfmt ";
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, channels);
    PutU32(out, rate);
    // Bytes per second, then bytes per frame: stereo at 44100 gives 176400 and 4.
    PutU32(out, rate * channels * 2);
    PutU16(out, channels * 2);
    PutU16(out, 16);
    out += "data";
    PutU32(out, dataSize);
    // The cast keeps the two's complement bits, so -2 is stored as FE FF.
    for (std::int16_t sample : samples)
        PutU16(out, static_cast<std::uint16_t>(sample));
    return out;
}

std::string MediaWriter::Vag(const std::vector<VAGBlock>& blocks, std::uint32_t rate)
{
    std::string out = "VAGp";
    PutU32BigEndian(out, 0x20);
    PutU32BigEndian(out, 0);
    // The size counts the zero block put before the sound. Two blocks give 48 here, and a file of
    // 48 + 48 = 96 bytes.
    PutU32BigEndian(out, static_cast<std::uint32_t>((blocks.size() + 1) * 16));
    PutU32BigEndian(out, rate);
    // Only 20 bytes are written so far; the rest of the 48-byte header, the name included, stays
    // zero.
    out.resize(48, '\0');
    out.append(16, '\0');
    for (const VAGBlock& block : blocks)
        out.append(reinterpret_cast<const char*>(block.data()), block.size());
    return out;
}

// Packs 28 samples into each 16-byte block without prediction: the filter number in the upper half
// of byte 0 and the flags in byte 1 stay zero, so each block decodes without its neighbours. The
// samples are taken as one channel.
std::vector<MediaWriter::VAGBlock> MediaWriter::EncodeVag(const Samples& samples)
{
    std::vector<VAGBlock> blocks;
    for (size_t start = 0; start < samples.size(); start += 28) {
        int peak = 0;
        // The samples are widened to int first, since the magnitude of -32768 does not fit in 16
        // bits.
        for (size_t i = start; i < start + 28 && i < samples.size(); ++i)
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        int shift = 12;
        // A decoder multiplies each 4-bit value by 1 << (12 - shift). This looks for the finest
        // step whose 7-fold still covers the peak: for a peak of 1000, shift 5 reaches only 896,
        // so shift 4 is taken, which reaches 1792 in steps of 256. At shift 0 the search ends even
        // if the peak is above 28672.
        while (shift > 0 && (7 << (12 - shift)) < peak)
            --shift;
        VAGBlock block{};
        block[0] = static_cast<std::uint8_t>(shift);
        for (size_t i = 0; i < 28; ++i) {
            // The last block is filled up with silence when fewer than 28 samples are left.
            const int value = start + i < samples.size() ? samples[start + i] : 0;
            int nibble = static_cast<int>(std::lround(static_cast<double>(value) / (1 << (12 - shift))));
            // With a step of 256, 1000 rounds to 4 and decodes as 1024. The clamp is needed at
            // shift 0, where 32767 / 4096 rounds to 8, one more than 4 signed bits hold. The mask
            // keeps the low half of a negative value: -3 becomes 0xD.
            nibble = std::clamp(nibble, -8, 7) & 0x0F;
            // Even samples take the lower half of a byte and odd ones the upper half, so the 28
            // values fill bytes 2 to 15.
            block[2 + i / 2] |= static_cast<std::uint8_t>(nibble << ((i & 1) * 4));
        }
        blocks.push_back(block);
    }
    return blocks;
}

std::string MediaWriter::Ogg(const Samples& samples, std::uint32_t channels, std::uint32_t rate, float quality)
{
    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, static_cast<long>(channels), static_cast<long>(rate), quality) != 0) {
        vorbis_info_clear(&info);
        return std::string();
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x4B375A);
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    std::string out;
    ogg_page page;
    // Flushing closes the page after the headers, because Vorbis sound has to begin on a fresh
    // page.
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(out, page);

    const size_t frames = samples.size() / channels;
    const size_t chunk = 1024;
    // The loop makes one extra round with a count of 0 to signal the end: 2500 frames go in as
    // 1024, 1024, 452 and 0. An empty input goes straight to that last round.
    for (size_t done = 0;; done += chunk) {
        const size_t count = done < frames ? std::min(chunk, frames - done) : 0;
        if (count == 0) {
            // Writing 0 frames is libvorbis's end mark; it lets the encoder release the samples it
            // still holds back and mark the last packet.
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            // The encoder wants one array per channel with values from -1 to 1, so the interleaved
            // samples are taken apart and scaled.
            for (size_t i = 0; i < count; ++i)
                for (std::uint32_t c = 0; c < channels; ++c)
                    buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        }
        // Blocks overlap and vary in size, so one chunk may yield none or several; all that are
        // ready must be taken before more samples go in.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                // pageout gives a page only when enough data has gathered; the flush after the
                // loop writes the remainder.
                while (ogg_stream_pageout(&stream, &page) != 0)
                    AppendPage(out, page);
            }
        }
        if (count == 0)
            break;
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(out, page);
    // The block and the encoder state refer to the info record, so that one is cleared last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

bool MediaWriter::WriteFile(const std::string& path, const std::string& bytes)
{
    const std::filesystem::path target(path);
    if (target.has_parent_path()) {
        // An error here needs no handling of its own: without the folder the file cannot be
        // opened, and the result is false.
        std::error_code ignored;
        std::filesystem::create_directories(target.parent_path(), ignored);
    }
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The explicit flush brings out errors of data still in the buffer, which would otherwise show
    // up only after the result is returned.
    return static_cast<bool>(file.flush());
}


namespace {

// The Vorbis half of a movie: encoder records and the packets of the samples given so far.
struct AudioTrack {
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    vorbis_block block;
    ogg_stream_state stream;
    // Frames given to the encoder so far, counted per channel; Feed goes on from here.
    std::uint32_t fed = 0;
    // Set once the end mark is given, so that later calls of Feed do not give it again.
    bool ended = false;

    // upTo is a position counted from the start of the sound, not an amount to add, and is cut to
    // the sound's length. With 1000 frames fed, an upTo of 3000 adds 1024 and then 976; one at or
    // below 1000 adds nothing. The encoder records must be set up before the first call.
    void Feed(const MediaWriter::Samples& samples, std::uint32_t channels, std::uint32_t upTo)
    {
        const std::uint32_t frames = static_cast<std::uint32_t>(samples.size() / channels);
        if (upTo > frames)
            upTo = frames;
        while (fed < upTo) {
            const std::uint32_t count = std::min<std::uint32_t>(1024, upTo - fed);
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (std::uint32_t i = 0; i < count; ++i)
                for (std::uint32_t c = 0; c < channels; ++c)
                    buffer[c][i] = static_cast<float>(samples[(fed + i) * channels + c]) / 32768.0f;
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            fed += count;
            Drain();
        }
        // Reaching the last frame ends the stream at once, whichever call gets there.
        if (fed == frames && !ended) {
            vorbis_analysis_wrote(&dsp, 0);
            ended = true;
            Drain();
        }
    }
    // Moves finished packets into the Ogg stream but takes no pages out, as Theora decides where
    // they go between the video pages.
    void Drain()
    {
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0)
                ogg_stream_packetin(&stream, &packet);
        }
    }
};

} // namespace

std::string MediaWriter::Theora(const Movie& movie)
{
    if (movie.width == 0 || movie.height == 0 || movie.fpsNumerator == 0 || movie.fpsDenominator == 0)
        return {};
    const bool withAudio = !movie.audio.empty() && movie.channels > 0;
    if (!movie.video && !withAudio)
        return {};
    std::string out;
    // Theora codes whole 16 by 16 blocks, so sizes are rounded up: 100 becomes 112, and 64 stays
    // 64. The true size goes into frame_width and frame_height.
    const std::uint32_t encodedWidth = (movie.width + 15) & ~15u;
    const std::uint32_t encodedHeight = (movie.height + 15) & ~15u;

    theora_info info;
    theora_state encoder;
    ogg_stream_state video;
    // True only once info, encoder and video are all set up; the later steps test it before
    // touching them.
    bool videoLive = false;
    if (movie.video) {
        theora_info_init(&info);
        info.width = encodedWidth;
        info.height = encodedHeight;
        info.frame_width = movie.width;
        info.frame_height = movie.height;
        info.offset_x = 0;
        info.offset_y = 0;
        info.fps_numerator = movie.fpsNumerator;
        info.fps_denominator = movie.fpsDenominator;
        info.aspect_numerator = 1;
        info.aspect_denominator = 1;
        info.colorspace = OC_CS_UNSPECIFIED;
        info.pixelformat = movie.chroma == 444 ? OC_PF_444 : movie.chroma == 422 ? OC_PF_422 : OC_PF_420;
        // With no target bitrate the encoder goes by quality, and 63 is the highest.
        info.target_bitrate = 0;
        info.quality = 63;
        info.dropframes_p = 0;
        info.quick_p = 1;
        info.keyframe_auto_p = 1;
        info.keyframe_frequency = 64;
        info.keyframe_frequency_force = 64;
        info.keyframe_data_target_bitrate = 0;
        info.keyframe_auto_threshold = 80;
        info.keyframe_mindistance = 8;
        info.noise_sensitivity = 1;
        info.sharpness = 0;
        if (theora_encode_init(&encoder, &info) != 0) {
            theora_info_clear(&info);
            return {};
        }
        // Streams in one Ogg file are told apart by serial number, so this one must differ from
        // the sound's.
        ogg_stream_init(&video, 0x7E0A);
        videoLive = true;
    }
    AudioTrack audio;
    if (withAudio) {
        vorbis_info_init(&audio.info);
        if (vorbis_encode_init_vbr(&audio.info, static_cast<long>(movie.channels), static_cast<long>(movie.rate),
                                   0.4f) != 0) {
            vorbis_info_clear(&audio.info);
            // The video side is already set up at this point and has to be released before giving
            // up.
            if (videoLive) {
                ogg_stream_clear(&video);
                theora_clear(&encoder);
                theora_info_clear(&info);
            }
            return {};
        }
        vorbis_comment_init(&audio.comment);
        vorbis_analysis_init(&audio.dsp, &audio.info);
        vorbis_block_init(&audio.dsp, &audio.block);
        ogg_stream_init(&audio.stream, 0x0A0D);
    }

    ogg_page page;
    ogg_packet packet;
    // Beginning-of-stream pages first, each alone on its page, then the other headers.
    if (videoLive) {
        theora_encode_header(&encoder, &packet);
        ogg_stream_packetin(&video, &packet);
        while (ogg_stream_flush(&video, &page) != 0)
            AppendPage(out, page);
    }
    // Declared outside the block because they are made together with the first sound header but
    // may be written only after the video's own first page.
    ogg_packet commentHeader;
    ogg_packet codeHeader;
    if (withAudio) {
        ogg_packet header;
        vorbis_analysis_headerout(&audio.dsp, &audio.comment, &header, &commentHeader, &codeHeader);
        ogg_stream_packetin(&audio.stream, &header);
        while (ogg_stream_flush(&audio.stream, &page) != 0)
            AppendPage(out, page);
    }
    if (videoLive) {
        theora_comment comment;
        theora_comment_init(&comment);
        theora_encode_comment(&comment, &packet);
        ogg_stream_packetin(&video, &packet);
        // theora_encode_comment allocates this packet for the caller to free; packetin has copied
        // it by now. The other packets belong to the encoder and must not be freed.
        std::free(packet.packet);
        theora_comment_clear(&comment);
        theora_encode_tables(&encoder, &packet);
        ogg_stream_packetin(&video, &packet);
        while (ogg_stream_flush(&video, &page) != 0)
            AppendPage(out, page);
    }
    if (withAudio) {
        ogg_stream_packetin(&audio.stream, &commentHeader);
        ogg_stream_packetin(&audio.stream, &codeHeader);
        while (ogg_stream_flush(&audio.stream, &page) != 0)
            AppendPage(out, page);
    }

    const std::uint32_t audioFrames = withAudio ? static_cast<std::uint32_t>(movie.audio.size() / movie.channels) : 0;
    const double frameSeconds = static_cast<double>(movie.fpsDenominator) / movie.fpsNumerator;
    const size_t pictureCount = videoLive ? movie.pictures.size() : 0;
    // Planes of the encoded frame; the picture region covers the top-left corner.
    const int chromaWidth = movie.chroma == 444 ? static_cast<int>(encodedWidth) : static_cast<int>(encodedWidth / 2);
    // Both chroma sides are halved for 420, only the width for 422, and neither for 444. Only
    // these three values give planes that match the pixel format chosen above.
    const int chromaHeight = movie.chroma == 420 ? static_cast<int>(encodedHeight / 2) : static_cast<int>(encodedHeight);
    std::vector<unsigned char> y(encodedWidth * encodedHeight);
    std::vector<unsigned char> cb(static_cast<size_t>(chromaWidth) * chromaHeight);
    std::vector<unsigned char> cr(cb.size());
    for (size_t f = 0; f < pictureCount; ++f) {
        const Picture& picture = movie.pictures[f];
        // The split is at half the encoded height, so a picture 100 rows high, encoded as 112,
        // changes colour at row 56. The chroma planes below split at their own half, which is the
        // same place in the picture.
        for (std::uint32_t row = 0; row < encodedHeight; ++row)
            std::memset(&y[row * encodedWidth], row < encodedHeight / 2 ? picture.top[0] : picture.bottom[0], encodedWidth);
        for (int row = 0; row < chromaHeight; ++row) {
            const bool top = row < chromaHeight / 2;
            std::memset(&cb[static_cast<size_t>(row) * chromaWidth], top ? picture.top[1] : picture.bottom[1],
                        static_cast<size_t>(chromaWidth));
            std::memset(&cr[static_cast<size_t>(row) * chromaWidth], top ? picture.top[2] : picture.bottom[2],
                        static_cast<size_t>(chromaWidth));
        }
        yuv_buffer buffer;
        buffer.y_width = static_cast<int>(encodedWidth);
        buffer.y_height = static_cast<int>(encodedHeight);
        buffer.y_stride = static_cast<int>(encodedWidth);
        buffer.uv_width = chromaWidth;
        buffer.uv_height = chromaHeight;
        buffer.uv_stride = chromaWidth;
        buffer.y = y.data();
        buffer.u = cb.data();
        buffer.v = cr.data();
        // A refused picture ends the video there; the sound is still written out in full below.
        if (theora_encode_YUVin(&encoder, &buffer) != 0)
            break;
        // The encoder has to be told of the last picture so that it can mark the end of the video
        // stream.
        const bool last = f + 1 == pictureCount;
        while (theora_encode_packetout(&encoder, last ? 1 : 0, &packet) > 0)
            ogg_stream_packetin(&video, &packet);
        // Gives the sound up to the end of this picture: at 8 pictures a second and a rate of
        // 8000, the first asks for 1000 frames and the second for 2000. Feed cuts the number when
        // the sound is shorter.
        if (withAudio)
            audio.Feed(movie.audio, movie.channels,
                       static_cast<std::uint32_t>((static_cast<double>(f) + 1.0) * frameSeconds * movie.rate));
        // Audio pages that end before this picture, then the picture's own page.
        if (withAudio)
            while (ogg_stream_pageout(&audio.stream, &page) != 0)
                AppendPage(out, page);
        while (ogg_stream_flush(&video, &page) != 0)
            AppendPage(out, page);
    }
    if (withAudio) {
        // Sound that outlasts the pictures, or all of it when there is no video. If the end was
        // already reached, this adds nothing.
        audio.Feed(movie.audio, movie.channels, audioFrames);
        while (ogg_stream_flush(&audio.stream, &page) != 0)
            AppendPage(out, page);
        ogg_stream_clear(&audio.stream);
        vorbis_block_clear(&audio.block);
        vorbis_dsp_clear(&audio.dsp);
        vorbis_comment_clear(&audio.comment);
        vorbis_info_clear(&audio.info);
    }
    if (videoLive) {
        while (ogg_stream_flush(&video, &page) != 0)
            AppendPage(out, page);
        ogg_stream_clear(&video);
        theora_clear(&encoder);
        theora_info_clear(&info);
    }
    return out;
}

} // namespace Corvane::Tools
