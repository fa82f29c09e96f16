// k7zmedia wav|vag|ogg|theora OUT [--seconds S] [--frequency HZ] [--rate HZ] [--channels N]
//          [--size WxH] [--fps N] [--color Y,CB,CR] [--silent] [--chroma 420|422|444]
// Writes a sine tone as a WAV, VAG (mono) or Ogg Vorbis file, or an Ogg Theora test pattern
// (flat colour frames) with that tone as its Vorbis track unless --silent: media fixtures.

#include "MediaWriter.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Help prints this to stdout and Wrong to stderr, so one text serves both.
constexpr const char* kUsage =
    "usage: k7zmedia wav|vag|ogg|theora OUT [--seconds S] [--frequency HZ] [--rate HZ] [--channels N]\n"
    "       [--size WxH] [--fps N] [--color Y,CB,CR] [--silent] [--chroma 420|422|444]\n";

// The defaults and ranges quoted here are repeated as plain numbers in main and in the Movie
// defaults; a change to one side must be made on the other.
constexpr const char* kHelp =
    "Writes a sine tone to OUT, or a movie of flat colour frames with that tone as its sound.\n"
    "Missing folders of OUT are created.\n"
    "\n"
    "kinds:\n"
    "  wav     a WAV sound\n"
    "  vag     a VAG sound (mono)\n"
    "  ogg     an Ogg Vorbis sound or music (e.g. Resources/Musics/NAME.mus)\n"
    "  theora  an Ogg Theora movie\n"
    "\n"
    "options:\n"
    "  --seconds S        length, above 0 and up to 3600 (default 1)\n"
    "  --frequency HZ     the tone's pitch, 0 or more (default 440)\n"
    "  --rate HZ          samples a second, 1 to 192000 (default 44100)\n"
    "  --channels N       1 or 2 (default 1)\n"
    "  --size WxH         theora: picture size, each 1 to 4096 (default 64x48)\n"
    "  --fps N            theora: frames a second, 1 to 1000 (default 25)\n"
    "  --color Y,CB,CR    theora: the frames' colour, each 0 to 255 (default 128,128,128)\n"
    "  --chroma C         theora: 420 (default), 422 or 444\n"
    "  --silent           theora: no sound track\n"
    "  -h, --help         show this help\n";

int Help()
{
    std::fputs(kUsage, stdout);
    std::fputs(kHelp, stdout);
    return 0;
}

// A wrong command line: what is wrong, then the usage.
int Wrong(const std::string& what)
{
    std::fprintf(stderr, "k7zmedia: %s\n", what.c_str());
    std::fputs(kUsage, stderr);
    std::fputs("Try 'k7zmedia --help' for more information.\n", stderr);
    return 2;
}

// The whole text must be a number: strtod stops at the first character it can't use, so "1.5s"
// leaves end at 's' and fails. The empty text needs its own test because end would then point at
// the terminator, as after a good read. errno catches values out of range, and isfinite rejects
// the "inf" and "nan" that strtod accepts. value is written even when the result is false.
bool ReadNumber(const char* text, double& value)
{
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text, &end);
    return *text != '\0' && *end == '\0' && errno == 0 && std::isfinite(value);
}

bool ReadWhole(const char* text, unsigned long low, unsigned long high, unsigned long& value)
{
    char* end = nullptr;
    errno = 0;
    // strtoul skips leading spaces and accepts a sign, turning "-1" into a huge positive value, so
    // the first character must be a digit. This also rejects the empty text.
    if (*text < '0' || *text > '9')
        return false;
    value = std::strtoul(text, &end, 10);
    return *end == '\0' && errno == 0 && value >= low && value <= high;
}

} // namespace

int main(int argc, char** argv)
{
    using Corvane::Tools::MediaWriter;
    // Help is looked for before anything is checked, so it wins over every error elsewhere on the
    // line, even where -h stands in the place of an option's value.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Help();
    if (argc < 2)
        return Wrong("no kind: wav, vag, ogg or theora");
    const std::string kind = argv[1];
    if (kind != "wav" && kind != "vag" && kind != "ogg" && kind != "theora")
        return Wrong("unknown kind '" + kind + "': wav, vag, ogg or theora");
    // A leading dash is refused so that "wav --rate 8000" is reported as lacking its OUT instead
    // of writing to a file named --rate.
    if (argc < 3 || argv[2][0] == '-')
        return Wrong("no OUT file after the kind");
    double seconds = 1.0;
    double frequency = 440.0;
    unsigned long rate = 44100;
    unsigned long channels = 1;
    MediaWriter::Movie movie;
    unsigned long color[3] = {128, 128, 128};
    bool silent = false;
    // Options start after the kind and OUT. Each is checked whatever the kind, and a repeated
    // option overwrites the earlier value.
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--silent") {
            silent = true;
            continue;
        }
        // Names are checked before a value is fetched, so a misspelt last option is called unknown
        // rather than short of a value. The final else below takes whatever is listed here without
        // a branch of its own as --color, so a new option needs both an entry and a branch.
        const bool known = option == "--seconds" || option == "--frequency" || option == "--rate" ||
                           option == "--channels" || option == "--size" || option == "--fps" ||
                           option == "--color" || option == "--chroma";
        if (!known)
            return Wrong(option[0] == '-' ? "unknown option '" + option + "'"
                                          : "unexpected argument '" + option + "'");
        if (i + 1 >= argc)
            return Wrong(option + " needs a value");
        // Takes the value whatever it starts with, so "--frequency -5" reaches the range check and
        // gets its message.
        const char* value = argv[++i];
        const std::string quoted = std::string(", not '") + value + "'";
        if (option == "--seconds") {
            if (!ReadNumber(value, seconds) || seconds <= 0.0 || seconds > 3600.0)
                return Wrong("--seconds takes a number above 0 and up to 3600" + quoted);
        } else if (option == "--frequency") {
            if (!ReadNumber(value, frequency) || frequency < 0.0)
                return Wrong("--frequency takes a number of hertz, 0 or more" + quoted);
        } else if (option == "--rate") {
            if (!ReadWhole(value, 1, 192000, rate))
                return Wrong("--rate takes a whole number of hertz from 1 to 192000" + quoted);
        } else if (option == "--channels") {
            if (!ReadWhole(value, 1, 2, channels))
                return Wrong("--channels takes 1 or 2" + quoted);
        } else if (option == "--size") {
            unsigned width = 0;
            unsigned height = 0;
            char tail = '\0';
            // The trailing %c is there to catch leftovers: "64x48" converts two items and passes,
            // "64x48p" converts three and "64" one, and both fail.
            if (std::sscanf(value, "%ux%u%c", &width, &height, &tail) != 2 || width == 0 || height == 0 ||
                width > 4096 || height > 4096)
                return Wrong("--size takes WIDTHxHEIGHT, each 1 to 4096" + quoted);
            movie.width = width;
            movie.height = height;
        } else if (option == "--fps") {
            unsigned long fps = 0;
            // fpsDenominator stays 1, so the numerator alone is the frame rate.
            if (!ReadWhole(value, 1, 1000, fps))
                return Wrong("--fps takes a whole number from 1 to 1000" + quoted);
            movie.fpsNumerator = static_cast<std::uint32_t>(fps);
        } else if (option == "--chroma") {
            unsigned long chroma = 0;
            // The range lets 421 through, so the three accepted values are tested one by one as
            // well.
            if (!ReadWhole(value, 420, 444, chroma) || (chroma != 420 && chroma != 422 && chroma != 444))
                return Wrong("--chroma takes 420, 422 or 444" + quoted);
            movie.chroma = static_cast<int>(chroma);
        } else {
            const std::string text = value;
            std::size_t start = 0;
            bool ok = true;
            // Cuts the text at its commas. For "16,128,240" the pieces start at 0, 3 and 7 and end
            // at 2, 6 and 10. The last piece runs to the end of the text, so in "1,2,3,4" it is
            // "3,4", which ReadWhole rejects. With a comma missing, ok turns false and ends the
            // loop before start is used again.
            for (int c = 0; c < 3 && ok; ++c) {
                const std::size_t comma = c < 2 ? text.find(',', start) : text.size();
                ok = comma != std::string::npos &&
                     ReadWhole(text.substr(start, comma - start).c_str(), 0, 255, color[c]);
                start = comma + 1;
            }
            if (!ok)
                return Wrong("--color takes Y,CB,CR, each 0 to 255" + quoted);
        }
    }
    // The fraction of a frame is dropped. The largest accepted values give 3600 * 192000 =
    // 691,200,000 frames, which fits 32 bits.
    const auto frames = static_cast<std::uint32_t>(seconds * static_cast<double>(rate));
    std::string bytes;
    if (kind == "wav") {
        bytes = MediaWriter::Wav(MediaWriter::Tone(frequency, frames, channels, rate), channels, rate);
    } else if (kind == "vag") {
        // The tone is made with one channel whatever --channels says, because EncodeVag takes mono
        // samples.
        bytes = MediaWriter::Vag(MediaWriter::EncodeVag(MediaWriter::Tone(frequency, frames, 1, rate)), rate);
    } else if (kind == "theora") {
        MediaWriter::Picture picture;
        // Both halves get the same colour, which makes the two-part test picture flat.
        for (int c = 0; c < 3; ++c)
            picture.top[c] = picture.bottom[c] = static_cast<std::uint8_t>(color[c]);
        // Rounds to the nearest picture, unlike the sound length above: 1.5 seconds at 25 a second
        // is 37.5 and gives 38 pictures.
        movie.pictures.assign(static_cast<size_t>(seconds * movie.fpsNumerator + 0.5), picture);
        // Leaving audio empty is what makes the movie silent; channels and rate then keep their
        // defaults.
        if (!silent) {
            movie.audio = MediaWriter::Tone(frequency, frames, channels, rate);
            movie.channels = static_cast<std::uint32_t>(channels);
            movie.rate = static_cast<std::uint32_t>(rate);
        }
        bytes = MediaWriter::Theora(movie);
    } else {
        bytes = MediaWriter::Ogg(MediaWriter::Tone(frequency, frames, channels, rate), channels, rate);
    }
    // Empty bytes mean that an encoder refused. They are tested first, so WriteFile isn't called
    // and OUT is left alone in that case; the message is the same for both failures.
    if (bytes.empty() || !MediaWriter::WriteFile(argv[2], bytes)) {
        std::fprintf(stderr, "k7zmedia: could not write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
