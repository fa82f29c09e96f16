// k7zmedia wav|vag|ogg OUT [--seconds S] [--frequency HZ] [--rate HZ] [--channels N]
// Writes a sine tone as a WAV, VAG (mono) or Ogg Vorbis file: sound fixtures for the demo.

#include "MediaWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: k7zmedia wav|vag|ogg OUT [--seconds S] [--frequency HZ] [--rate HZ] [--channels N]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    using Corvane::Tools::MediaWriter;
    if (argc < 3)
        return Usage();
    const std::string kind = argv[1];
    double seconds = 1.0;
    double frequency = 440.0;
    unsigned long rate = 44100;
    unsigned long channels = 1;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--seconds") == 0)
            seconds = std::strtod(argv[i + 1], nullptr);
        else if (std::strcmp(argv[i], "--frequency") == 0)
            frequency = std::strtod(argv[i + 1], nullptr);
        else if (std::strcmp(argv[i], "--rate") == 0)
            rate = std::strtoul(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--channels") == 0)
            channels = std::strtoul(argv[i + 1], nullptr, 10);
        else
            return Usage();
    }
    if (seconds <= 0.0 || seconds > 3600.0 || rate == 0 || rate > 192000 || channels == 0 || channels > 2)
        return Usage();
    const auto frames = static_cast<std::uint32_t>(seconds * static_cast<double>(rate));
    std::string bytes;
    if (kind == "wav") {
        bytes = MediaWriter::Wav(MediaWriter::Tone(frequency, frames, channels, rate), channels, rate);
    } else if (kind == "vag") {
        bytes = MediaWriter::Vag(MediaWriter::EncodeVag(MediaWriter::Tone(frequency, frames, 1, rate)), rate);
    } else if (kind == "ogg") {
        bytes = MediaWriter::Ogg(MediaWriter::Tone(frequency, frames, channels, rate), channels, rate);
    } else {
        return Usage();
    }
    if (bytes.empty() || !MediaWriter::WriteFile(argv[2], bytes)) {
        std::fprintf(stderr, "k7zmedia: could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
