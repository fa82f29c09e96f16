// The rest of the twins, in a game whose client installed no cache, pack or network callbacks:
// each answers its empty result, as script and as native, with the kernel's own lines.
#include "SystemAPITestsSupport.h"

#include "EngineCore/LowLevel/Graphics/GFXDevice.h"
#include "EngineCore/LowLevel/System/System.h"

using namespace SystemAPITestsSupport;

namespace {

// Check runs each row twice, as a script call and then through native.call, and clears the
// recorded warnings before each run. A row without a fourth field therefore also asserts silence:
// cache.addStreamFile must log nothing, while cache.getFileStatus must log its one line on both
// sides.
TEST_F(SystemAPITest, TwinsWithoutAClient)
{
    // Check compares the whole list of warnings for equality, so these texts must match the logged
    // lines exactly, and a second line in the same call would fail the row.
    const std::string cache = "Cache system not available...";
    const std::string pack = "Pack install system not available...";
    const std::string network = "Networking system not available...";
    String pictures;
    System::GetPicturesDirectory(pictures);
    u32 free = 0;
    // Free space and the call's success are read ahead of the table, because the expected text
    // depends on both: the number when the query works, nil when it fails.
    const bool hasFree = System::GetDirectoryFreeSpace(String(folder.c_str()), free);
    GFXDevice* device = Kernel::GetInstance()->GetGFXDevice();
    char ratio[32];
    // %g drops trailing zeros, so a ratio of 1.0 is expected as 1, where std::to_string would give
    // 1.000000.
    std::snprintf(ratio, sizeof(ratio), "%g", static_cast<double>(device->GetInternals().fPixelAspectRatio));
    // The two xml.getReceiveStatus rows differ only in their handle: both answer -1, but a
    // document logs the cache line and nil logs nothing.
    const Case cases[] = {
        {"cache.addStreamFile", "'song.ogg', 'http://127.0.0.1:1/song.ogg'", ""},
        {"cache.getFileStatus", "'song.ogg'", "-1", {cache}},
        {"cache.pauseFileReceiving", "'song.ogg'", "", {cache}},
        {"cache.resumeFileReceiving", "'song.ogg'", "", {cache}},
        {"cache.sendFile", "'song.ogg', 'http://127.0.0.1:1/'", "false"},
        {"cache.getFileSendStatus", "'song.ogg'", "-1", {cache}},
        {"cache.removeFile", "'song.ogg'", ""},
        {"cache.empty", "", ""},
        {"system.install", "'http://127.0.0.1:1/pack.zpq'", "", {pack}},
        {"system.isInstalled", "'http://127.0.0.1:1/pack.zpq'", "false", {pack}},
        {"system.getInstallationStatus", "'http://127.0.0.1:1/pack.zpq'", "0", {pack}},
        {"system.launch", "'http://127.0.0.1:1/pack.zpq', ''", "false", {pack}},
        {"system.getPicturesDirectory", "", "'" + std::string(pictures.GetBuffer() != nullptr ? pictures.GetBuffer() : "") + "'"},
        {"system.getDirectoryFreeSpace", "'" + folder + "'", hasFree ? std::to_string(free) : "nil"},
        {"system.setWakeLock", "true", ""},
        {"system.getGPUDriverDescription", "", "''"},
        {"system.getCurrentScreenPixelAspectRatio", "", ratio},
        {"system.getCurrentScreenPixelDensity", "", std::to_string(device->GetInternals().iPixelDensity)},
        {"system.getCurrentScreenResolution", "", "1280,720"},
        {"system.areHeadingUpdatesEnabled", "", "false"},
        {"network.getStatus", "", "0"},
        {"network.disconnect", "", "", {network}},
        {"network.createServer", "5354.9", "", {network}},
        {"network.searchForServers", "5354", "", {network}},
        {"xml.getElementAttributeCount", "xml.getRootElement(xml.newInstance())", "0"},
        {"xml.send", "xml.newInstance(), 'http://127.0.0.1:1/'", "false"},
        {"xml.receive", "xml.newInstance(), 'http://127.0.0.1:1/'", "false"},
        {"xml.getReceiveStatus", "xml.newInstance()", "-1", {cache}},
        {"xml.getReceiveStatus", "nil", "-1"},
        {"xml.empty", "nil", ""},
        {"xml.newInstance", "", "h12:?"},
    };
    for (const Case& c : cases)
        Check(c);
    // The lock is still held from the system.setWakeLock row above, so the state outlives the
    // script call that set it.
    EXPECT_TRUE(System::GetWakeLock());
    Check({"system.setWakeLock", "false", ""});
    EXPECT_FALSE(System::GetWakeLock());
    // The network server status is reset even without a client.
    Kernel::GetInstance()->GetServerTable()->serverStatus = 2;
    Check({"network.createServer", "1", "", {network}});
    // The status was set to 2 beforehand, so a 0 here can only come from the calls, even though
    // they logged that networking is unavailable.
    EXPECT_EQ(Kernel::GetInstance()->GetServerTable()->serverStatus, 0u);
    EXPECT_EQ(NativeAPITable::Find("cache", "getFileHTTPHeader"), nullptr);
}

// The setup runs afresh for each side, so every read sees a new document. A change made through
// native.call is thus read back by both the script function and its twin.
TEST_F(SystemAPITest, RenamingNodes)
{
    const std::string setup = "local x = xml.newInstance() local r = xml.getRootElement(x) local a = xml.appendElementAttribute(r, 'k', 'v') ";
    Check({"xml.getElementName", "r", "'renamed'"}, setup + "xml.setElementName(r, 'renamed') ");
    Check({"xml.getElementName", "r", "'renamed'"}, setup + "native.call('xml.setElementName', r, 'renamed') ");
    // A nil name is stored as an empty name; the root does not keep its initial name xml.
    Check({"xml.getElementName", "r", "''"}, setup + "native.call('xml.setElementName', r, nil) ");
    Check({"xml.getAttributeName", "a", "'n'"}, setup + "native.call('xml.setAttributeName', a, 'n') ");
    Check({"xml.getAttributeValue", "a", "'w'"}, setup + "native.call('xml.setAttributeValue', a, 'w') ");
    // Both edits show in one text: the element is renamed and v becomes w, while the attribute
    // keeps its name k.
    Check({"xml.toString", "r", "'<renamed k=\"w\" />'"}, setup + "xml.setElementName(r, 'renamed') xml.setAttributeValue(a, 'w') ");
}

} // namespace
