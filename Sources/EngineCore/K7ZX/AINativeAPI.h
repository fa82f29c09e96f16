#pragma once

namespace Corvane::EngineCore {

// The dispatch table of the native plug-in API. It holds no function until the native API
// lands.
class AINativeAPI {
public:
    AINativeAPI();
    virtual ~AINativeAPI();
    AINativeAPI(const AINativeAPI&) = delete;
    AINativeAPI& operator=(const AINativeAPI&) = delete;

};

} // namespace Corvane::EngineCore
