#include "Shell/ShellSettings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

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

bool ParseFloat(const std::string& text, float& value)
{
    double parsed = 0.0;
    if (!ParseNumber(text, parsed))
        return false;
    value = static_cast<float>(parsed);
    return true;
}

} // namespace

bool ShellSettings::Set(const std::string& key, const std::string& value)
{
    if (key == "WakeUpHost") {
        wakeUpHost = value;
        return true;
    }
    if (key == "LaunchWait") {
        double seconds = 0.0;
        if (!ParseNumber(value, seconds) || seconds < 0.0 || seconds > 60.0)
            return false;
        launchWait = seconds;
        return true;
    }
    if (key == "AttributionToken") {
        attributionToken = value;
        return true;
    }
    if (key == "Location") {
        if (value != "none" && value != "fixed")
            return false;
        location = value;
        return true;
    }
    if (key == "LocationLatitude")
        return ParseFloat(value, latitude);
    if (key == "LocationLongitude")
        return ParseFloat(value, longitude);
    if (key == "LocationAltitude")
        return ParseFloat(value, altitude);
    if (key == "LocationMagneticHeading")
        return ParseFloat(value, magneticHeading);
    if (key == "LocationTrueHeading")
        return ParseFloat(value, trueHeading);
    if (key == "Movies") {
        if (value != "mpv" && value != "null")
            return false;
        movies = value;
        return true;
    }
    if (key == "AllowLocalURLs") {
        if (value != "yes" && value != "no")
            return false;
        allowLocalURLs = value == "yes";
        return true;
    }
    if (key == "Paced") {
        if (value != "yes" && value != "no")
            return false;
        paced = value == "yes";
        return true;
    }
    if (key == "NullMovieSeconds") {
        double seconds = 0.0;
        if (!ParseNumber(value, seconds) || seconds < 0.0)
            return false;
        nullMovieSeconds = seconds;
        return true;
    }
    return false;
}
