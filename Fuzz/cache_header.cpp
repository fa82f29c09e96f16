// Reads arbitrary bytes as a file in the cache folder (its "KWC2" or "SEC2" header and content),
// then compares the same bytes, taken as a response header, with what the header held.
#include "ClientCore/Cache/CacheEntry.h"
#include "EngineCore/LowLevel/Core/Log.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace Corvane::ClientCore;
using namespace Corvane::EngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = "/tmp/fuzz_cache_header_" + std::to_string(getpid());
    static bool quiet = [] {
        Log::Enable(0);
        return true;
    }();
    (void)quiet;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    CacheEntry entry;
    entry.path = path.c_str();
    entry.key = "http://host/pack.zpq";
    if (!entry.ReadHeader())
        entry.IsWrittenFile();
    String header;
    header.AppendBytes(static_cast<u32>(size), reinterpret_cast<const char*>(data));
    entry.CheckCacheHeader(header);
    Buffer rebuilt;
    entry.BuildHeader(7, rebuilt);
    if (rebuilt.GetLength() > CacheEntry::kMaxHeaderLength)
        __builtin_trap();
    return 0;
}
