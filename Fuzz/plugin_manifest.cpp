// Opens a pack whose plug-in manifest is the input (after one byte of settings), so that the
// manifest's end marker, certificate and signature records are read from arbitrary bytes.
// The plug-in files are only expected, never written.
#include "EngineCore/Kernel/NativePluginExtractor.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/String.h"
#include "PackWriter.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;
using Corvane::Tools::PackWriter;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    Log::Enable(0);
    NativePluginExtractor::SetAllowUnsignedPlugins(data[0] & 1);
    PakFile::SetExternalPlugins(true);

    PackWriter writer{PackWriter::Options()};
    writer.AddFile("Plugins/Foo/Manifest.xml", std::vector<uint8_t>(data + 1, data + size), (data[0] & 2) != 0);
    writer.AddFile("Plugins/Foo/Contents/Linux/libfoo.so", std::vector<uint8_t>(64, 0x5A));
    writer.AddFile("Plugins/Foo/../escape.so", std::vector<uint8_t>(8, 1));
    static const std::string path = "/tmp/fuzz_plugin_manifest_" + std::to_string(getpid()) + ".zpq";
    if (!writer.Write(path))
        return 0;
    PakFile pack;
    String gameName("Games/");
    String pluginFolder("/tmp/fuzz_plugin_manifest_out/");
    pack.Open(path.c_str(), 0, &gameName, "gam", &pluginFolder);
    return 0;
}
