#include "MediaWriter.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace Corvane::Tools {

namespace {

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

void PutU32BigEndian(std::string& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
}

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
    PutU32(out, 36 + dataSize);
    out += "WAVEfmt ";
    PutU32(out, 16);
    PutU16(out, 1);
    PutU16(out, channels);
    PutU32(out, rate);
    PutU32(out, rate * channels * 2);
    PutU16(out, channels * 2);
    PutU16(out, 16);
    out += "data";
    PutU32(out, dataSize);
    for (std::int16_t sample : samples)
        PutU16(out, static_cast<std::uint16_t>(sample));
    return out;
}

std::string MediaWriter::Vag(const std::vector<VAGBlock>& blocks, std::uint32_t rate)
{
    std::string out = "VAGp";
    PutU32BigEndian(out, 0x20);
    PutU32BigEndian(out, 0);
    PutU32BigEndian(out, static_cast<std::uint32_t>((blocks.size() + 1) * 16));
    PutU32BigEndian(out, rate);
    out.resize(48, '\0');
    out.append(16, '\0');
    for (const VAGBlock& block : blocks)
        out.append(reinterpret_cast<const char*>(block.data()), block.size());
    return out;
}

std::vector<MediaWriter::VAGBlock> MediaWriter::EncodeVag(const Samples& samples)
{
    std::vector<VAGBlock> blocks;
    for (size_t start = 0; start < samples.size(); start += 28) {
        int peak = 0;
        for (size_t i = start; i < start + 28 && i < samples.size(); ++i)
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
        int shift = 12;
        while (shift > 0 && (7 << (12 - shift)) < peak)
            --shift;
        VAGBlock block{};
        block[0] = static_cast<std::uint8_t>(shift);
        for (size_t i = 0; i < 28; ++i) {
            const int value = start + i < samples.size() ? samples[start + i] : 0;
            int nibble = static_cast<int>(std::lround(static_cast<double>(value) / (1 << (12 - shift))));
            nibble = std::clamp(nibble, -8, 7) & 0x0F;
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
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(out, page);

    const size_t frames = samples.size() / channels;
    const size_t chunk = 1024;
    for (size_t done = 0;; done += chunk) {
        const size_t count = done < frames ? std::min(chunk, frames - done) : 0;
        if (count == 0) {
            vorbis_analysis_wrote(&dsp, 0);
        } else {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            for (size_t i = 0; i < count; ++i)
                for (std::uint32_t c = 0; c < channels; ++c)
                    buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0)
                    AppendPage(out, page);
            }
        }
        if (count == 0)
            break;
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        AppendPage(out, page);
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
        std::error_code ignored;
        std::filesystem::create_directories(target.parent_path(), ignored);
    }
    std::ofstream file(path, std::ios::binary);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file.flush());
}

} // namespace Corvane::Tools
