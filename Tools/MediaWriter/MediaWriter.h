#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace Corvane::Tools {

// Writes sound fixtures: 16-bit PCM as WAV, PlayStation ADPCM as VAG and Ogg Vorbis through
// the reference encoder. Samples are interleaved 16-bit values.
class MediaWriter {
public:
    using Samples = std::vector<std::int16_t>;
    using VAGBlock = std::array<std::uint8_t, 16>;

    // A sine tone of the given frequency in every channel.
    static Samples Tone(double frequency, std::uint32_t frames, std::uint32_t channels, std::uint32_t rate,
                        double amplitude = 0.5);

    static std::string Wav(const Samples& samples, std::uint32_t channels, std::uint32_t rate);
    // A VAG image: the 48-byte header with the rate, the skipped first block, then the blocks.
    static std::string Vag(const std::vector<VAGBlock>& blocks, std::uint32_t rate);
    // Mono samples encoded as VAG blocks with predictor 0 (28 samples a block, zero padded).
    static std::vector<VAGBlock> EncodeVag(const Samples& samples);
    // Ogg Vorbis at a quality from -0.1 to 1; empty when the encoder refuses.
    static std::string Ogg(const Samples& samples, std::uint32_t channels, std::uint32_t rate, float quality = 0.4f);

    // One picture of a Theora test pattern: a flat colour in the top half and one in the
    // bottom half (Y, Cb, Cr).
    struct Picture {
        std::array<std::uint8_t, 3> top{};
        std::array<std::uint8_t, 3> bottom{};
    };
    struct Movie {
        std::uint32_t width = 64;  // picture size; the encoded frame is rounded up to 16
        std::uint32_t height = 48;
        std::uint32_t fpsNumerator = 25;
        std::uint32_t fpsDenominator = 1;
        int chroma = 420;  // 420, 422 or 444
        std::vector<Picture> pictures;
        Samples audio;  // interleaved 16-bit samples; empty for a silent movie
        std::uint32_t channels = 1;
        std::uint32_t rate = 44100;
        bool video = true;  // false writes the Vorbis stream alone
    };
    // An Ogg file with a Theora stream (best quality, so flat pictures decode exactly) and,
    // when the movie has audio, a Vorbis stream; empty when an encoder refuses.
    static std::string Theora(const Movie& movie);

    static bool WriteFile(const std::string& path, const std::string& bytes);
};

} // namespace Corvane::Tools
