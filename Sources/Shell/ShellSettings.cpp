#include "Shell/ShellSettings.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

constexpr double kNoLimit = std::numeric_limits<double>::infinity();

enum class Kind { Text, Number, Choice };

// A key, what it takes, and where its value goes. A number is checked against [low, high];
// a choice against `choices` ("a|b"). `store` gets a value that passed those checks.
struct Row {
    const char* key;
    Kind kind;
    const char* choices;
    double low;
    double high;
    void (*store)(ShellSettings& settings, const std::string& text, double number);
};

const Row kRows[] = {
    {"WakeUpHost", Kind::Text, "", 0, 0, [](ShellSettings& s, const std::string& t, double) { s.wakeUpHost = t; }},
    {"LaunchWait", Kind::Number, "", 0, 60, [](ShellSettings& s, const std::string&, double n) { s.launchWait = n; }},
    {"AttributionToken", Kind::Text, "", 0, 0,
     [](ShellSettings& s, const std::string& t, double) { s.attributionToken = t; }},
    {"Location", Kind::Choice, "none|fixed", 0, 0, [](ShellSettings& s, const std::string& t, double) { s.location = t; }},
    {"LocationLatitude", Kind::Number, "", -kNoLimit, kNoLimit,
     [](ShellSettings& s, const std::string&, double n) { s.latitude = static_cast<float>(n); }},
    {"LocationLongitude", Kind::Number, "", -kNoLimit, kNoLimit,
     [](ShellSettings& s, const std::string&, double n) { s.longitude = static_cast<float>(n); }},
    {"LocationAltitude", Kind::Number, "", -kNoLimit, kNoLimit,
     [](ShellSettings& s, const std::string&, double n) { s.altitude = static_cast<float>(n); }},
    {"LocationMagneticHeading", Kind::Number, "", -kNoLimit, kNoLimit,
     [](ShellSettings& s, const std::string&, double n) { s.magneticHeading = static_cast<float>(n); }},
    {"LocationTrueHeading", Kind::Number, "", -kNoLimit, kNoLimit,
     [](ShellSettings& s, const std::string&, double n) { s.trueHeading = static_cast<float>(n); }},
    {"Movies", Kind::Choice, "mpv|null", 0, 0, [](ShellSettings& s, const std::string& t, double) { s.movies = t; }},
    {"NullMovieSeconds", Kind::Number, "", 0, kNoLimit,
     [](ShellSettings& s, const std::string&, double n) { s.nullMovieSeconds = n; }},
    {"Paced", Kind::Choice, "yes|no", 0, 0, [](ShellSettings& s, const std::string& t, double) { s.paced = t == "yes"; }},
};

bool ParseNumber(const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double parsed = std::strtod(text.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// "%g" without the locale's help: integers print as integers.
std::string NumberText(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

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
    case Kind::Text: return "any text";
    case Kind::Choice: {
        std::string choices = row.choices;
        for (std::size_t bar; (bar = choices.find('|')) != std::string::npos;)
            choices.replace(bar, 1, ", ");
        return "one of " + choices;
    }
    case Kind::Number:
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
    if (row->kind == Kind::Choice)
        accepted = IsChoice(*row, value);
    else if (row->kind == Kind::Number)
        accepted = ParseNumber(value, number) && number >= row->low && number <= row->high;
    if (!accepted) {
        const bool outOfRange = row->kind == Kind::Number && ParseNumber(value, number);
        error = key + " takes " + Takes(*row) + (outOfRange ? "; " + value + " is out of range" : ", not \"" + value + "\"");
        return false;
    }
    row->store(*this, value, number);
    return true;
}

std::string ShellSettings::Describe()
{
    std::string text;
    for (const Row& row : kRows) {
        std::string line = std::string(22, ' ') + row.key;
        line.resize(48, ' ');
        text += line + Takes(row) + "\n";
    }
    return text;
}
