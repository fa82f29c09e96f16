/*
 * Checks and stores the player's settings, driven by one table of rows. Set finds the row for a
 * key, tests the value by the row's kind, then calls the row's store function, which writes the
 * field and may still refuse. Error messages and the help text are worded from the same rows by
 * Takes and KnownKeys, so they follow the table when it changes.
 */
#include "Shell/ShellSettings.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

// Works as an ordinary bound, since every finite number lies within it; Takes looks for it to
// leave that bound out of the wording.
constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// The kind decides the check made in Set. Text gets none there, so a text row that needs one does
// it in its store function.
enum class Kind { Text, Number, Count, Choice };

// A key, what it takes, and where its value goes. A number is checked against [low, high] (a
// count must also be whole); a choice against `choices` ("a|b"); a text row may say in
// `choices` what it names. `store` gets a value that passed those checks and may still refuse
// it (a file that cannot be read).
struct Row {
    const char* key;
    Kind kind;
    const char* choices;
    // Both bounds are inclusive, and are read only for Number and Count rows.
    double low;
    double high;
    // A plain function pointer, so the lambdas in the table cannot capture anything. `number` is 0
    // for Text and Choice rows, which use `text` instead.
    bool (*store)(ShellSettings& settings, const std::string& text, double number);
};

// Whole numbers a setting may hold: counts of bytes, seconds or components.
constexpr double kMostBytes = 281474976710655.0; // 2^48 - 1
// 2^32 - 1. Both limits are below 2^53, up to which a double holds every whole number exactly, so
// a count survives the trip through `number` unchanged.
constexpr double kMost32 = 4294967295.0;

// The value is a path, but what is kept is the file's content: later changes to the file have no
// effect until the key is set again. The text is searched for a certificate header and not parsed
// further.
bool StoreTrustRoots(ShellSettings& s, const std::string& path, double)
{
    std::ifstream file(path, std::ios::binary);
    // The extra parentheses around the first argument keep this from being read as a function
    // declaration.
    std::string pem((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The iterators read the buffer directly and leave the stream's state alone, so `!file` here
    // means that the file did not open.
    if (!file || pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
        return false;
    s.pluginTrustRoots = pem;
    return true;
}

bool StorePluginFolder(ShellSettings& s, const std::string& folder, double)
{
    if (folder.empty())
        return false;
    // Gives the field its closing slash, so a file name can be appended directly: "plugins" and
    // "plugins/" are both stored as "plugins/".
    s.pluginFolder = folder.back() == '/' ? folder : folder + "/";
    return true;
}

// Declared ahead because StoreNameServer needs it before its definition below the table.
bool ParseNumber(const std::string& text, double& value);

// Splits at the last colon. The part before must be a dotted IPv4 address, as inet_pton takes no
// host names; the part after must be a whole number from 1 to 65535. The text is stored as given,
// so its reader has to split it again.
bool StoreNameServer(ShellSettings& s, const std::string& text, double)
{
    const std::size_t colon = text.rfind(':');
    in_addr address{};
    if (colon == std::string::npos || inet_pton(AF_INET, text.substr(0, colon).c_str(), &address) != 1)
        return false;
    double port = 0;
    if (!ParseNumber(text.substr(colon + 1), port) || port < 1 || port > 65535 || port != std::floor(port))
        return false;
    s.nameServer = text;
    return true;
}

// The order of the rows is the order of the keys in the help text and in the unknown-key message.
const Row kRows[] = {
    {"WakeUpHost", Kind::Text, "", 0, 0, [](ShellSettings& s, const std::string& t, double) { s.wakeUpHost = t; return true; }},
    {"LaunchWait", Kind::Number, "", 0, 60, [](ShellSettings& s, const std::string&, double n) { s.launchWait = n; return true; }},
    {"AttributionToken", Kind::Text, "", 0, 0,
     [](ShellSettings& s, const std::string& t, double) { s.attributionToken = t; return true; }},
    {"Location", Kind::Choice, "none|fixed", 0, 0, [](ShellSettings& s, const std::string& t, double) { s.location = t; return true; }},
    {"LocationLatitude", Kind::Number, "", -kNoLimit, kNoLimit,
     [](ShellSettings& s, const std::string&, double n) { s.latitude = static_cast<float>(n); return true; }},
    {"LocationLongitude", Kind::Number, "", -kNoLimit, kNoLimit,
     [](ShellSettings& s, const std::string&, double n) { s.longitude = static_cast<float>(n); return true; }},
    {"LocationAltitude", Kind::Number, "", -kNoLimit, kNoLimit,
     [](ShellSettings& s, const std::string&, double n) { s.altitude = static_cast<float>(n); return true; }},
    {"LocationMagneticHeading", Kind::Number, "", -kNoLimit, kNoLimit,
     [](ShellSettings& s, const std::string&, double n) { s.magneticHeading = static_cast<float>(n); return true; }},
    {"LocationTrueHeading", Kind::Number, "", -kNoLimit, kNoLimit,
     [](ShellSettings& s, const std::string&, double n) { s.trueHeading = static_cast<float>(n); return true; }},
    {"Movies", Kind::Choice, "mpv|null", 0, 0, [](ShellSettings& s, const std::string& t, double) { s.movies = t; return true; }},
    {"NullMovieSeconds", Kind::Number, "", 0, kNoLimit,
     [](ShellSettings& s, const std::string&, double n) { s.nullMovieSeconds = n; return true; }},
    {"Paced", Kind::Choice, "yes|no", 0, 0, [](ShellSettings& s, const std::string& t, double) { s.paced = t == "yes"; return true; }},
    {"PluginFolder", Kind::Text, "a folder", 0, 0, StorePluginFolder},
    {"PluginTrustRoots", Kind::Text, "a PEM file of root certificates", 0, 0, StoreTrustRoots},
    {"UnsignedPlugins", Kind::Choice, "no|yes", 0, 0,
     [](ShellSettings& s, const std::string& t, double) { s.unsignedPlugins = t == "yes"; return true; }},
    {"AllowLocalURLs", Kind::Choice, "no|yes|own", 0, 0,
     [](ShellSettings& s, const std::string& t, double) {
         // Both flags are written each time, so a later value fully replaces an earlier one: "yes"
         // gives true and false, "own" false and true, "no" false twice.
         s.allowLocalURLs = t == "yes";
         s.allowOwnAddresses = t == "own";
         return true;
     }},
    {"DownloadMemoryLimit", Kind::Count, "", 0, kMost32,
     [](ShellSettings& s, const std::string&, double n) { s.downloadMemoryLimit = static_cast<unsigned long long>(n); return true; }},
    {"DownloadTimeLimit", Kind::Count, "", 0, kMost32,
     [](ShellSettings& s, const std::string&, double n) { s.downloadTimeLimit = static_cast<unsigned long long>(n); return true; }},
    {"ConnectTimeLimit", Kind::Count, "", 0, kMost32,
     [](ShellSettings& s, const std::string&, double n) { s.connectTimeLimit = static_cast<unsigned long long>(n); return true; }},
    {"NameServer", Kind::Text, "an IPv4 address and port (tests)", 0, 0, StoreNameServer},
    {"DiskReserve", Kind::Count, "", 0, kMostBytes,
     [](ShellSettings& s, const std::string&, double n) { s.diskReserve = static_cast<unsigned long long>(n); return true; }},
    {"PixelMapBudget", Kind::Count, "", 0, kMostBytes,
     [](ShellSettings& s, const std::string&, double n) { s.pixelMapBudget = static_cast<unsigned long long>(n); return true; }},
    {"HUDComponentLimit", Kind::Count, "", 0, kMost32,
     [](ShellSettings& s, const std::string&, double n) { s.hudComponentLimit = static_cast<unsigned long long>(n); return true; }},
    {"ScriptMemoryLimit", Kind::Count, "", 0, kMostBytes,
     [](ShellSettings& s, const std::string&, double n) { s.scriptMemoryLimit = static_cast<unsigned long long>(n); return true; }},
    {"GameMemoryLimit", Kind::Count, "", 0, kMostBytes,
     [](ShellSettings& s, const std::string&, double n) { s.gameMemoryLimit = static_cast<unsigned long long>(n); return true; }},
};

// Accepts what strtod reads, as long as it uses up the whole text: "1e3" is 1000, while "60s"
// stops at the 's' and fails. `value` is left alone on failure.
bool ParseNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old error would
    // make a good number fail.
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    // "inf" and "nan" parse without an error, so they need the isfinite test.
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// "%g" without the locale's help; whole numbers print whole, however large.
std::string NumberText(double value)
{
    char text[32];
    // "%g" keeps six digits and would show 4294967295 as 4.29497e+09. The 1e15 bound lets the
    // largest limit in the table through and keeps the text well inside the buffer.
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Compares the value with each piece between bars, case included. For "none|fixed" the pieces are
// at 0 to 4 and 5 to 10; after the last one `start` is 11, past the length of 10, and the loop
// ends.
bool IsChoice(const Row& row, const std::string& value)
{
    const std::string choices = row.choices;
    for (std::size_t start = 0; start <= choices.size();) {
        std::size_t bar = choices.find('|', start);
        if (bar == std::string::npos)
            bar = choices.size();
        if (choices.compare(start, bar - start, value) == 0 && value.size() == bar - start)
            return true;
        start = bar + 1;
    }
    return false;
}

// What a row takes, in words: "a number from 0 to 60", "one of mpv, null", "any text".
std::string Takes(const Row& row)
{
    switch (row.kind) {
    case Kind::Text: return *row.choices ? row.choices : "any text";
    case Kind::Choice: {
        std::string choices = row.choices;
        // The replacement holds no bar, so searching from the beginning each time still comes to
        // an end.
        for (std::size_t bar; (bar = choices.find('|')) != std::string::npos;)
            choices.replace(bar, 1, ", ");
        return "one of " + choices;
    }
    case Kind::Count:
        return "a whole number from " + NumberText(row.low) + " to " + NumberText(row.high);
    case Kind::Number:
        // LocationLatitude has no bound on either side and reads "a number"; NullMovieSeconds has
        // only a lower one and reads "a number from 0 up".
        if (std::isinf(row.low) && std::isinf(row.high))
            return "a number";
        if (std::isinf(row.high))
            return "a number from " + NumberText(row.low) + " up";
        return "a number from " + NumberText(row.low) + " to " + NumberText(row.high);
    }
    return "";
}

std::string KnownKeys()
{
    std::string keys;
    for (const Row& row : kRows)
        keys += (keys.empty() ? "" : ", ") + std::string(row.key);
    return keys;
}

} // namespace

bool ShellSettings::Set(const std::string& key, const std::string& value)
{
    std::string ignored;
    return Set(key, value, ignored);
}

// Looks up, checks, then stores. On false no setting has changed, since the store functions refuse
// before they assign; on true `error` is left as it was.
bool ShellSettings::Set(const std::string& key, const std::string& value, std::string& error)
{
    const Row* row = nullptr;
    for (const Row& candidate : kRows)
        if (key == candidate.key)
            row = &candidate;
    if (row == nullptr) {
        error = "unknown setting " + key + "; the settings are " + KnownKeys();
        return false;
    }
    double number = 0.0;
    bool accepted = true;
    // Text rows match neither branch and stay accepted.
    if (row->kind == Kind::Choice)
        accepted = IsChoice(*row, value);
    else if (row->kind == Kind::Number || row->kind == Kind::Count)
        accepted = ParseNumber(value, number) && number >= row->low && number <= row->high &&
                   (row->kind == Kind::Number || number == std::floor(number));
    if (!accepted) {
        // Parses again to tell two mistakes apart. LaunchWait=90 is a number and is reported as
        // out of range; LaunchWait=soon is not, and DownloadTimeLimit=1.5 is in range but not
        // whole, so both are reported as "not" what the key takes.
        const bool outOfRange = (row->kind == Kind::Number || row->kind == Kind::Count) && ParseNumber(value, number) &&
                                (number < row->low || number > row->high);
        error = key + " takes " + Takes(*row) + (outOfRange ? "; " + value + " is out of range" : ", not \"" + value + "\"");
        return false;
    }
    // Reached with a value of the right kind that the row itself refuses, such as a certificate
    // file that cannot be opened.
    if (!row->store(*this, value, number)) {
        error = key + " takes " + Takes(*row) + ", not \"" + value + "\"";
        return false;
    }
    return true;
}

std::string ShellSettings::Describe()
{
    std::string text;
    for (const Row& row : kRows) {
        std::string line = std::string(22, ' ') + row.key;
        // Pads the key to column 48, where the descriptions line up. resize would also cut, so a
        // key may have at most 26 characters, and needs fewer to keep a space after it.
        line.resize(48, ' ');
        text += line + Takes(row) + "\n";
    }
    return text;
}
