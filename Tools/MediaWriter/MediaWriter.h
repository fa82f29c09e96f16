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

    static bool WriteFile(const std::string& path, const std::string& bytes);
};

} // namespace Corvane::Tools
