#pragma once

#include "EngineCore/HighLevel/Scripting/ScriptTablePackage.h"
#include "EngineCore/LowLevel/Core/Types.h"

namespace Corvane::EngineCore {

class ScriptFrame;

namespace K7ZX {
struct AIVariable;
}

// The cache package: downloads into the client's file cache, their statuses, uploads, and
// what a cached file holds. Every function forwards to the kernel's cache operations.
class AIScriptAPI_Cache final : public ScriptTablePackage {
public:
    AIScriptAPI_Cache();

    static AIScriptAPI_Cache& GetInstance();

    static int AddFile(ScriptFrame& frame);
    static int AddStreamFile(ScriptFrame& frame);
    static int GetFileStatus(ScriptFrame& frame);
    static int PauseFileReceiving(ScriptFrame& frame);
    static int ResumeFileReceiving(ScriptFrame& frame);
    static int CancelFileReceiving(ScriptFrame& frame);
    static int SendFile(ScriptFrame& frame);
    static int GetFileSendStatus(ScriptFrame& frame);
    static int RemoveFile(ScriptFrame& frame);
    static int Empty(ScriptFrame& frame);
    static int GetFileProperty(ScriptFrame& frame);
    static int GetFileContentAsString(ScriptFrame& frame);
    static int GetFileHTTPHeader(ScriptFrame& frame);

    // Native only: a file copied into plug-in memory, and plug-in memory written as a cache file.
    static u32 ReadFileContent(u32 count, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results);
    static u32 WriteFileContent(u32 count, const K7ZX::AIVariable* arguments, K7ZX::AIVariable* results);
};

} // namespace Corvane::EngineCore
