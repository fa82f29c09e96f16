#pragma once

#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Graphics/GFXDevice.h"

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace GLES2TestSupport {

using namespace Corvane::EngineCore;

// A device as the OpenGL ES 2.0 start-up leaves it for the program writers: both program
// capabilities, eight texture units, 128 vertex uniform vectors.
inline std::unique_ptr<GFXDevice> MakeProgramDevice(u32 units = 8, u32 vertexUniforms = 128)
{
    auto device = std::make_unique<GFXDevice>();
    device->caps.bVertexProgramSupport = 1;
    device->caps.bFragmentProgramSupport = 1;
    device->caps.iMaxTextureUnits = units;
    device->iMaxVertexUniformVectors = vertexUniforms;
    return device;
}

inline std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline bool HasLine(const std::string& text, const std::string& line)
{
    for (const std::string& l : Lines(text))
        if (l == line)
            return true;
    return false;
}

inline std::string KeyText(u64 key)
{
    char text[24];
    std::snprintf(text, sizeof(text), "0x%08x%08x", static_cast<u32>(key >> 32), static_cast<u32>(key));
    return text;
}

// Collects warnings while it lives.
class WarningLog {
public:
    WarningLog()
    {
        Lines().clear();
        Log::SetWarningCallback(&Warning);
    }
    ~WarningLog() { Log::SetWarningCallback(nullptr); }
    WarningLog(const WarningLog&) = delete;
    WarningLog& operator=(const WarningLog&) = delete;
    const std::vector<std::string>& Get() const { return Lines(); }

private:
    static std::vector<std::string>& Lines()
    {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Warning(u32, const char* text) { Lines().push_back(text); }
};

} // namespace GLES2TestSupport
