/*
 * Turns display option text into typed fields and derives the view's scale and sample count from
 * them. LoadFile cuts a bounded file into KEY=VALUE lines and hands each pair to the
 * three-argument Set, which picks the parser for the key. A refused value leaves its field as it
 * was, but lines accepted before a bad one stay applied. A key given twice keeps its last accepted
 * value.
 */
#include "Shell/PlayerDisplayOptions.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <algorithm>

namespace {

// Matches exact spellings only, so "True" or "yes" is refused and value is left untouched.
bool ParseBoolean(const std::string& text, bool& value)
{
    if (text == "1" || text == "true" || text == "YES") {
        value = true;
        return true;
    }
    if (text == "0" || text == "false" || text == "NO") {
        value = false;
        return true;
    }
    return false;
}

bool ParseInteger(const std::string& text, int& value)
{
    // strtol would take empty text as 0 with no error, so it is refused first.
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it; a stale value would refuse a good number.
    errno = 0;
    const long parsed = std::strtol(text.c_str(), &end, 10);
    // The whole text must be used up: "4x" stops at the x and fails. The int bounds matter where
    // long is wider: 3000000000 fits a 64-bit long but not an int.
    if (errno != 0 || *end != '\0' || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

bool ParsePositiveFloat(const std::string& text, float& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const float parsed = std::strtof(text.c_str(), &end);
    // strtof reads "inf" and "nan" without an error, hence the finite test.
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed) || !(parsed > 0.0f))
        return false;
    value = parsed;
    return true;
}

const char* const kBooleanWords = "1, true, YES, 0, false or NO";
const char* const kKnownKeys = "K7ZOptionForceGLES1, K7ZOptionMoviePlayerOrientations, K7ZOptionContentScaleFactor, "
                               "K7ZOptionMSAASamples, K7ZOptionRetainedBacking, K7ZOptionNativeOrientations";

} // namespace

bool PlayerDisplayOptions::Set(const std::string& key, const std::string& value)
{
    std::string ignored;
    return Set(key, value, ignored);
}

// The reason is written only on refusal; on success why keeps what the caller put there.
bool PlayerDisplayOptions::Set(const std::string& key, const std::string& value, std::string& why)
{
    const char* takes = nullptr;
    bool accepted = false;
    if (key == "K7ZOptionForceGLES1") {
        accepted = ParseBoolean(value, forceGLES1);
        takes = kBooleanWords;
    } else if (key == "K7ZOptionMoviePlayerOrientations") {
        accepted = ParseInteger(value, moviePlayerOrientations);
        takes = "a whole number";
    } else if (key == "K7ZOptionContentScaleFactor") {
        accepted = ParsePositiveFloat(value, contentScaleFactor);
        takes = "a number above 0";
    } else if (key == "K7ZOptionMSAASamples") {
        accepted = ParseInteger(value, msaaSamples);
        takes = "a whole number of samples";
    } else if (key == "K7ZOptionRetainedBacking") {
        accepted = ParseBoolean(value, retainedBacking);
        takes = kBooleanWords;
    } else if (key == "K7ZOptionNativeOrientations") {
        accepted = ParseInteger(value, nativeOrientations);
        takes = "a whole number";
    } else {
        why = "unknown display option " + key + "; the options are " + kKnownKeys;
        return false;
    }
    if (!accepted)
        why = key + " takes " + takes + ", not \"" + value + "\"";
    return accepted;
}

bool PlayerDisplayOptions::LoadFile(const std::string& path, std::string& error)
{
    // A bundle's options are a few short lines, and the bundle may come from anywhere: its file
    // is read whole up to a bound, never line by line without one (a 2 GiB comment line held the
    // start for 30 s and 2 GB), and only from a regular file (a pipe would never end).
    std::error_code code;
    const std::filesystem::file_status status = std::filesystem::status(path, code);
    // A path whose status cannot be read counts as missing too.
    if (code || !std::filesystem::exists(status))
        return true;
    if (!std::filesystem::is_regular_file(status)) {
        error = path + ": not a regular file";
        return false;
    }
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return true;
    // The extra byte tells a full file from a longer one: 65536 bytes pass, while a 65537th read
    // means too long.
    std::string text(kMaxFileBytes + 1, '\0');
    file.read(text.data(), std::streamsize(text.size()));
    // A short file ends the read early; gcount gives the bytes that arrived, and the zero padding
    // is cut off.
    text.resize(std::size_t(file.gcount()));
    if (text.size() > kMaxFileBytes) {
        error = path + ": longer than " + std::to_string(kMaxFileBytes) + " bytes";
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    // Skipped lines are counted too, so the number in an error matches the file.
    for (int number = 1; std::getline(lines, line); ++number) {
        // The file is opened as binary, so CRLF endings leave a carriage return that would spoil
        // the value.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        // Splits at the first equals sign, so a value may hold more of them. Spaces are not
        // trimmed: "KEY =1" looks up "KEY " and fails.
        const std::size_t equals = line.find('=');
        // Stands when the line has no usable key; Set replaces it when it refuses the pair.
        std::string why = "a line is KEY=VALUE";
        if (equals == std::string::npos || equals == 0 || !Set(line.substr(0, equals), line.substr(equals + 1), why)) {
            error = path + ":" + std::to_string(number) + ": " + why + " (\"" + line + "\")";
            return false;
        }
    }
    return true;
}

float PlayerDisplayOptions::EffectiveContentScale(float screenScale) const
{
    // With a screen scale of 2, an option of 3 gives 2 and 0.5 stays 0.5.
    return contentScaleFactor > 0.0f ? std::min(contentScaleFactor, screenScale) : 1.0f;
}

int PlayerDisplayOptions::EffectiveSamples(int maxSamples) const
{
    // With a maximum of 8, an option of 16 gives 8 and 4 stays 4; a negative maximum gives 0.
    return msaaSamples >= 2 ? std::max(0, std::min(msaaSamples, maxSamples)) : 0;
}
