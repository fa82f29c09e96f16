#pragma once

#include "EngineCore/LowLevel/Core/Array.h"
#include "EngineCore/LowLevel/Core/String.h"

namespace Corvane::EngineCore {

// The services whose subsystems are not built yet stand in with small classes that do
// nothing; while recording is on, they note each call here, so that tests can follow the
// order in which the kernel creates, drives and destroys them. Main thread only.
class ServiceTrace {
public:
    static void SetRecording(bool on);
    static bool IsRecording();
    static void Record(const char* call);
    static void RecordF(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static const Array<String>& GetCalls();
    static void Clear();
};

} // namespace Corvane::EngineCore
