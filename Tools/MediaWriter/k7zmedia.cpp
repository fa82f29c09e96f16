// k7zmedia wav|vag|ogg|theora OUT [--seconds S] [--frequency HZ] [--rate HZ] [--channels N]
//          [--size WxH] [--fps N] [--color Y,CB,CR] [--silent] [--chroma 420|422|444]
// Writes a sine tone as a WAV, VAG (mono) or Ogg Vorbis file, or an Ogg Theora test pattern
// (flat colour frames) with that tone as its Vorbis track unless --silent: media fixtures.

#include "MediaWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: k7zmedia wav|vag|ogg|theora OUT [--seconds S] [--frequency HZ] [--rate HZ] [--channels N]\n"
                 "       [--size WxH] [--fps N] [--color Y,CB,CR] [--silent] [--chroma 420|422|444]\n");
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
    MediaWriter::Movie movie;
    unsigned color[3] = {128, 128, 128};
    bool silent = false;
    for (int i = 3; i < argc; i += 2) {
        if (std::strcmp(argv[i], "--silent") == 0) {
            silent = true;
            --i;
            continue;
        }
        if (i + 1 >= argc)
            return Usage();
        if (std::strcmp(argv[i], "--size") == 0) {
            if (std::sscanf(argv[i + 1], "%ux%u", &movie.width, &movie.height) != 2)
                return Usage();
        } else if (std::strcmp(argv[i], "--fps") == 0)
            movie.fpsNumerator = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
        else if (std::strcmp(argv[i], "--chroma") == 0)
            movie.chroma = static_cast<int>(std::strtol(argv[i + 1], nullptr, 10));
        else if (std::strcmp(argv[i], "--color") == 0) {
            if (std::sscanf(argv[i + 1], "%u,%u,%u", &color[0], &color[1], &color[2]) != 3 || color[0] > 255 ||
                color[1] > 255 || color[2] > 255)
                return Usage();
        } else if (std::strcmp(argv[i], "--seconds") == 0)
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
    } else if (kind == "theora") {
        if (movie.width == 0 || movie.height == 0 || movie.width > 4096 || movie.height > 4096 ||
            movie.fpsNumerator == 0 || (movie.chroma != 420 && movie.chroma != 422 && movie.chroma != 444))
            return Usage();
        MediaWriter::Picture picture;
        for (int c = 0; c < 3; ++c)
            picture.top[c] = picture.bottom[c] = static_cast<std::uint8_t>(color[c]);
        movie.pictures.assign(static_cast<size_t>(seconds * movie.fpsNumerator + 0.5), picture);
        if (!silent) {
            movie.audio = MediaWriter::Tone(frequency, frames, channels, rate);
            movie.channels = static_cast<std::uint32_t>(channels);
            movie.rate = static_cast<std::uint32_t>(rate);
        }
        bytes = MediaWriter::Theora(movie);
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
