#include "Shell/ShellSettings.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>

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

// A whole number from 0 to `most`.
bool ParseCount(const std::string& text, unsigned long long most, unsigned long long& value)
{
    if (text.empty() || text[0] < '0' || text[0] > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || parsed > most)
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
    if (key == "Paced") {
        if (value != "yes" && value != "no")
            return false;
        paced = value == "yes";
        return true;
    }
    if (key == "PluginFolder") {
        if (value.empty())
            return false;
        pluginFolder = value.back() == '/' ? value : value + "/";
        return true;
    }
    if (key == "PluginTrustRoots") {
        std::ifstream file(value, std::ios::binary);
        std::string pem((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (!file || pem.find("-----BEGIN CERTIFICATE-----") == std::string::npos)
            return false;
        pluginTrustRoots = pem;
        return true;
    }
    if (key == "UnsignedPlugins") {
        if (value != "yes" && value != "no")
            return false;
        unsignedPlugins = value == "yes";
        return true;
    }
    if (key == "NullMovieSeconds") {
        double seconds = 0.0;
        if (!ParseNumber(value, seconds) || seconds < 0.0)
            return false;
        nullMovieSeconds = seconds;
        return true;
    }
    if (key == "AllowLocalURLs") {
        if (value != "yes" && value != "no")
            return false;
        allowLocalURLs = value == "yes";
        return true;
    }
    if (key == "DownloadMemoryLimit" || key == "DownloadTimeLimit" || key == "DiskReserve" ||
        key == "PixelMapBudget" || key == "HUDComponentLimit") {
        const bool wide = key == "DiskReserve" || key == "PixelMapBudget";
        unsigned long long count = 0;
        if (!ParseCount(value, wide ? 0xFFFFFFFFFFFFull : 0xFFFFFFFFull, count))
            return false;
        if (key == "DownloadMemoryLimit")
            downloadMemoryLimit = count;
        else if (key == "DownloadTimeLimit")
            downloadTimeLimit = count;
        else if (key == "DiskReserve")
            diskReserve = count;
        else if (key == "PixelMapBudget")
            pixelMapBudget = count;
        else
            hudComponentLimit = count;
        return true;
    }
    return false;
}
