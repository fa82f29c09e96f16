/*
 * Builds packs that hold a plug-in folder with a signed manifest, opens them through PakFile, and
 * checks which files reach the disk, which entries leave the pack and which lines are logged.
 * PluginLayout says how a manifest departs from a good one, MakeManifest turns that into bytes,
 * and the fixture's OpenPack writes the pack to a temporary folder and opens it. The trust roots,
 * the plug-in settings and the embedded client are process-wide, so TearDown puts them back. A
 * test that opens several packs runs TearDown and SetUp and closes the pack between opens, then
 * sets again what it needs.
 */
#include "KernelTestLog.h"

#include "EngineCore/K7ZX/PluginSignature.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelSettings.h"
#include "EngineCore/Kernel/NativePluginExtractor.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/ResourceLimits.h"
#include "EngineCore/LowLevel/Core/SHA1.h"
#include "PackWriter.h"
#include "../NativePlugins/PluginTestCertificates.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace Corvane::EngineCore;
using Corvane::Tools::PackWriter;

namespace {

using Bytes = std::vector<u8>;
namespace fs = std::filesystem;
using namespace PluginTestCertificates;

// Appends the value lowest byte first, whatever the byte order of the machine: 0xBEEF is written
// as EF BE 00 00.
void PutU32(Bytes& out, u32 value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<u8>(value >> (8 * i)));
}

// The digest is passed on as text, and the signed data and the signature mask are both computed
// over that text. The returned string copies it before the temporary result goes away.
std::string Sha1Text(const Bytes& bytes) { return SHA1::Compute(static_cast<u32>(bytes.size()), bytes.data()).GetBuffer(); }

// The CRC-32 of the exact name, started at 0. Manifest records list files by this key and
// FindEntry looks entries up by it, so both sides must compute it alike.
u32 KeyOf(const std::string& name) { return Crc32::ComputeString(name.c_str(), 0); }

// One plug-in folder "Plugins/Foo" with its files, and how its manifest is to be made.
struct PluginLayout {
    // The signer's key makes the signature, while the certified publisher's certificate goes into
    // the manifest. They differ only when a test wants a good certificate over a signature made
    // with someone else's key.
    Publisher* signer = &TestCredentials().valid;
    Publisher* certified = &TestCredentials().valid;
    // Adds an attribute to the certificate tag and, with it, a length in front of the signature
    // bytes.
    bool attributeForm = false;
    // The manifest ends with its XML text: no record count and nothing after it.
    bool unsigned_ = false;
    // The manifest has a record count of 0 followed by a single zero byte.
    bool noRecords = false;
    bool signatureAtEnd = false;      // the record's keys end the file: no signature bytes
    // The written length is one more than the signature bytes that follow, so it reaches past the
    // end of the file. It has an effect only together with attributeForm.
    bool attributeLengthTooLong = false;
    std::vector<std::string> unlistedFiles;     // in the folder, listed by no signature
    std::vector<std::string> missingSignedFiles; // listed, not in the pack
    bool tamper = false;                        // a signed file changes after signing
    // With 7 the signature is found. A manifest whose only record has type 3 counts as holding no
    // signature.
    u32 recordType = 7;
    // Files in the folder of this declared size, each listed this many times by the signature.
    // Past a file's kind limit each read of such a file is refused with a line, unread.
    std::vector<std::string> largeFiles;
    // The size the pack's table declares. The stored stream really inflates to 100 bytes, so packs
    // with huge declared sizes stay small on disk.
    u32 largeSize = 0;
    u32 largeListings = 1;
};

// The order matters: MakeManifest lists keys and joins digests in it, and OpenPack's tampering
// changes the first file. That first file is also the only one a Linux build is expected to
// extract.
const std::vector<std::pair<std::string, Bytes>> kPluginFiles = {
    {"Plugins/Foo/Contents/Linux/libfoo.so", Bytes(3000, 0x11)},
    {"Plugins/Foo/Contents/Android/libfoo.so", Bytes(2000, 0x22)},
    {"Plugins/Foo/Contents/Linux/foo.a", Bytes(100, 0x33)},
    {"Plugins/Foo/Contents/iOS/libfoo.jar", Bytes(100, 0x44)},
    {"Plugins/Foo/Contents/iOS/libfoo.dylib", Bytes(200, 0x66)},
};

// Lays out XML text, record count, record type, number of listed files, one key per file, an
// optional signature length and the masked signature. Each early return leaves a manifest that
// simply ends at that point, which is how the unsigned, record-less and signature-less cases are
// made.
Bytes MakeManifest(const PluginLayout& layout, const std::vector<std::pair<std::string, Bytes>>& signedFiles)
{
    std::string tag = layout.attributeForm ? "<certificate format=\"pem\">" : "<certificate>";
    std::string text = "<manifest><name>Foo</name>" + tag + "\n" + PEMBody(layout.certified->certificate) +
                       "</certificate></manifest>\n";
    Bytes manifest(text.begin(), text.end());
    if (layout.unsigned_)
        return manifest;
    // Taken before anything is appended, so the digest covers the XML text alone. Moving it below
    // the first PutU32 would change the signed data.
    std::string digest = Sha1Text(manifest);
    PutU32(manifest, layout.noRecords ? 0 : 1);
    if (layout.noRecords) {
        manifest.push_back(0);
        return manifest;
    }
    std::vector<std::string> listed;
    // What gets signed is the digest text of the XML followed by the digest text of each signed
    // file, in the order in which their keys are listed.
    std::string signedData = digest;
    for (const auto& [name, contents] : signedFiles) {
        listed.push_back(name);
        signedData += Sha1Text(contents);
    }
    // Missing and large files are listed by key but add no digest to the signed data. They come
    // after the real files, so the keys before them still line up with the digests.
    for (const std::string& missing : layout.missingSignedFiles)
        listed.push_back(missing);
    // Each large file is listed largeListings times in a row: two files at 40 listings each make
    // 80 keys after the 5 real ones, 85 in all.
    for (const std::string& large : layout.largeFiles)
        listed.insert(listed.end(), layout.largeListings, large);
    PutU32(manifest, layout.recordType);
    PutU32(manifest, static_cast<u32>(listed.size()));
    for (const std::string& name : listed)
        PutU32(manifest, KeyOf(name));
    if (layout.signatureAtEnd)
        return manifest;
    Bytes signature = Sign(layout.signer->key, signedData);
    u32 mask = Crc32::ComputeString(digest.c_str(), 0) & KernelSettings::kPluginSignatureKeyMask;
    // The first five bytes stay as they are. From there the four mask bytes repeat, lowest first:
    // byte 5 takes bits 0 to 7, byte 8 takes bits 24 to 31, and byte 9 starts over with bits 0 to
    // 7.
    for (size_t i = 5; i < signature.size(); ++i)
        signature[i] ^= static_cast<u8>(mask >> (8 * ((i - 5) % 4)));
    // Only the attribute form states a length. In the plain form the signature is whatever remains
    // up to the end of the file.
    if (layout.attributeForm)
        PutU32(manifest, static_cast<u32>(signature.size()) + (layout.attributeLengthTooLong ? 1 : 0));
    manifest.insert(manifest.end(), signature.begin(), signature.end());
    return manifest;
}

class NativePluginTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/corvane-plugins-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // The test root takes the place of the built-in roots. Without it not even the valid
        // publisher's certificate would pass.
        PluginSignature::SetTrustedCertificates(ToPEM(TestCredentials().root.certificate).c_str());
    }
    void TearDown() override
    {
        PluginSignature::SetTrustedCertificates(KernelSettings::kBuiltInPluginTrustRoots);
        NativePluginExtractor::SetAllowUnsignedPlugins(false);
        PakFile::SetExternalPlugins(false);
        Kernel::GetInstance()->SetEmbeddedClient(0);
        fs::remove_all(folder);
    }

    // Writes the pack of the plug-in (and any extra entries) and opens it with the plug-in
    // folder `folder/`.
    void OpenPack(const PluginLayout& layout, const std::vector<std::pair<std::string, Bytes>>& extra = {})
    {
        // A copy, so that added files and the tampered byte don't reach the shared list from which
        // the manifest is made.
        std::vector<std::pair<std::string, Bytes>> files = kPluginFiles;
        for (const std::string& name : layout.unlistedFiles)
            files.push_back({name, Bytes(10, 0x55)});
        Bytes manifest = MakeManifest(layout, kPluginFiles);
        // Comes after the signing and before the packing: the first byte goes from 0x11 to 0x10
        // and the pack is built from the changed bytes, so only the signature disagrees.
        if (layout.tamper)
            files[0].second[0] ^= 1;
        PackWriter writer{PackWriter::Options()};
        // The manifest goes in first, ahead of the extra entries. The test of the manifest bound
        // relies on this plug-in being first in stored order.
        writer.AddFile("Plugins/Foo/Manifest.xml", manifest);
        for (const auto& [name, contents] : files)
            writer.AddFile(name, contents);
        for (const auto& [name, contents] : extra)
            writer.AddFile(name, contents);
        for (const std::string& name : layout.largeFiles)
            writer.AddCompressed(name, PackWriter::CompressZlib(Bytes(100, 'x'), 9), layout.largeSize);
        std::string path = folder + "/game.zpq";
        ASSERT_TRUE(writer.Write(path));
        // Both strings are input and output of Open: the game folder comes back as the game's
        // name, and the destination folder comes back as the folder of the plug-ins.
        gameName = "Games/";
        pluginFolder = (folder + "/").c_str();
        ASSERT_TRUE(pack.Open(path.c_str(), 0, &gameName, "gam", &pluginFolder));
    }

    bool Extracted(const std::string& name) const { return fs::exists(folder + "/" + name); }
    // Looks up by key because these tests never mount the pack, and reads by name need a mounted
    // one.
    bool InPack(const std::string& name) const { return pack.FindEntry(KeyOf(name)) != nullptr; }

    // A refusal has two sides, nothing written to disk and the entries still in the pack. Checking
    // both catches a plug-in that was handled halfway.
    void ExpectRefused(const char* label)
    {
        EXPECT_FALSE(Extracted("Plugins/Foo/Manifest.xml")) << label;
        EXPECT_FALSE(Extracted("Plugins/Foo/Contents/Linux/libfoo.so")) << label;
        EXPECT_TRUE(InPack("Plugins/Foo/Manifest.xml")) << label;
        EXPECT_TRUE(InPack("Plugins/Foo/Contents/Linux/libfoo.so")) << label;
    }

    std::string folder;
    String gameName;
    String pluginFolder;
    PakFile pack;
    KernelTestLog log;
};

TEST_F(NativePluginTest, SignedPluginIsExtractedForThisPlatformAndLeavesThePack)
{
    OpenPack(PluginLayout());
    EXPECT_STREQ(pluginFolder.GetBuffer(), (folder + "/Plugins/").c_str());
    EXPECT_TRUE(Extracted("Plugins/Foo/Manifest.xml"));
    EXPECT_TRUE(Extracted("Plugins/Foo/Contents/Linux/libfoo.so"));
    EXPECT_EQ(fs::file_size(folder + "/Plugins/Foo/Contents/Linux/libfoo.so"), 3000u);
    EXPECT_FALSE(Extracted("Plugins/Foo/Contents/Android/libfoo.so"));
    EXPECT_FALSE(Extracted("Plugins/Foo/Contents/Linux/foo.a"));
    EXPECT_FALSE(Extracted("Plugins/Foo/Contents/iOS/libfoo.jar"));
    // This build runs on Linux: the phone's folder is another platform's.
    EXPECT_FALSE(Extracted("Plugins/Foo/Contents/iOS/libfoo.dylib"));
    EXPECT_TRUE(log.Contains("Extracted native plug-in file: " + folder + "/Plugins/Foo/Contents/Linux/libfoo.so"));
    // The whole plug-in leaves the pack, including the files for other platforms that were not
    // written to disk.
    for (const auto& [name, contents] : kPluginFiles)
        EXPECT_FALSE(InPack(name)) << name;
    EXPECT_FALSE(InPack("Plugins/Foo/Manifest.xml"));
}

// A manifest is judged by its declared size before it is read: its stream, which a read would
// find broken, is never inflated.
TEST_F(NativePluginTest, AManifestPastItsSizeLimitIsRefusedUnread)
{
    PackWriter writer{PackWriter::Options()};
    writer.AddCompressed("Plugins/Big/Manifest.xml", PackWriter::CompressZlib(Bytes(100, 'x'), 9), (1u << 20) + 1);
    const std::string path = folder + "/game.zpq";
    ASSERT_TRUE(writer.Write(path));
    gameName = "Games/";
    pluginFolder = (folder + "/").c_str();
    ASSERT_TRUE(pack.Open(path.c_str(), 0, &gameName, "gam", &pluginFolder));
    EXPECT_TRUE(log.Contains("Native plug-in is invalid: Plugins/Big/Manifest.xml holds 1048577 bytes, more than the "
                             "1048576 a manifest may hold"));
    // The stream inflates to 100 bytes that form no manifest, so a read would have logged one of
    // these two.
    EXPECT_FALSE(log.Contains("end marker"));
    EXPECT_FALSE(log.Contains("decompression"));
}

// A pack's plug-in manifests are read up to a bound, in stored order, with one line for the
// rest: the signed plug-in named first is extracted, and of the broken ones after it only those
// within the bound are read (each says it has no end marker).
TEST_F(NativePluginTest, ManifestsPastTheBoundAreRefusedUnread)
{
    const u32 bound = NativePluginExtractor::kMaxManifests;
    std::vector<std::pair<std::string, Bytes>> junk;
    for (u32 i = 0; i < bound; ++i)
        junk.push_back({"Plugins/Junk" + std::to_string(i) + "/Manifest.xml", Bytes(16, 'x')});
    OpenPack(PluginLayout(), junk);
    EXPECT_TRUE(Extracted("Plugins/Foo/Contents/Linux/libfoo.so"));
    // The signed manifest takes one of the places. With a bound of 4, say, there are 5 manifests:
    // the signed one and 3 broken ones are read, and the last broken one is refused unread.
    EXPECT_EQ(log.Count("cannot find manifest end marker"), bound - 1);
    EXPECT_EQ(log.Count("names " + std::to_string(bound + 1) + " plug-in manifests: only the first " +
                        std::to_string(bound) + " are read, the other plug-ins are refused"),
              1u);
}

TEST_F(NativePluginTest, AttributeFormCertificateWithSignatureLength)
{
    PluginLayout layout;
    layout.attributeForm = true;
    OpenPack(layout);
    EXPECT_TRUE(Extracted("Plugins/Foo/Contents/Linux/libfoo.so"));
}

TEST_F(NativePluginTest, EachUntrustedPluginIsRefused)
{
    Credentials& c = TestCredentials();
    struct Case {
        const char* label;
        PluginLayout layout;
        const char* warning;
    };
    std::vector<Case> cases;
    // Each case starts from a layout that would be accepted and changes only what it names, so the
    // refusal can be put down to that change.
    auto add = [&](const char* label, const char* warning, auto change) {
        PluginLayout layout;
        change(layout);
        cases.push_back({label, layout, warning});
    };
    add("unsigned", "is not signed.", [](PluginLayout& s) { s.unsigned_ = true; });
    // Signer and certificate change together, so the signature matches its certificate and the
    // certificate itself is what fails.
    add("untrusted certificate", "cannot validate certificate.", [&](PluginLayout& s) {
        s.signer = s.certified = &c.foreign;
    });
    add("self-signed", "cannot validate certificate.", [&](PluginLayout& s) { s.signer = s.certified = &c.selfSigned; });
    add("expired", "cannot validate certificate.", [&](PluginLayout& s) { s.signer = s.certified = &c.expired; });
    add("no signature records", "holds no signature.", [](PluginLayout& s) { s.noRecords = true; });
    add("only records of other types", "holds no signature.", [](PluginLayout& s) { s.recordType = 3; });
    add("signature past the end", "holds no signature.", [](PluginLayout& s) { s.signatureAtEnd = true; });
    add("file listed by no signature", "Plugins/Foo/extra.dat is not signed.",
        [](PluginLayout& s) { s.unlistedFiles = {"Plugins/Foo/extra.dat"}; });
    // Only the signer changes: the certificate passes, and the check fails one step later, at the
    // signature.
    add("signed by another key", "cannot validate signature.", [&](PluginLayout& s) { s.signer = &c.foreign; });
    add("file changed after signing", "cannot validate signature.", [](PluginLayout& s) { s.tamper = true; });
    add("signed file missing", "Failed to open plugin : a signed file is missing",
        [](PluginLayout& s) { s.missingSignedFiles = {"Plugins/Foo/gone.so"}; });
    add("attribute length past the end", "truncated signature record", [](PluginLayout& s) {
        s.attributeForm = true;
        s.attributeLengthTooLong = true;
    });

    for (Case& test : cases) {
        SCOPED_TRACE(test.label);
        // The framework has already run SetUp once, so the cycle starts with TearDown, which also
        // removes the folder of the case before. The log is cleared so that an earlier case's
        // warning can't satisfy this one.
        TearDown();
        SetUp();
        pack.Close();
        log.Clear();
        OpenPack(test.layout);
        ExpectRefused(test.label);
        EXPECT_TRUE(log.Contains(test.warning)) << test.label;
        // The plug-in folder is set even when the plug-in in it is refused.
        EXPECT_STREQ(pluginFolder.GetBuffer(), (folder + "/Plugins/").c_str());
    }
}

// A record's files are read and digested only once its certificate validates, each file once
// however often it is listed, and no more bytes than a plug-in may hold in all. A file past its
// kind's limit is refused at each read with a line: the count of such lines is that of reads.
TEST_F(NativePluginTest, SignedFilesAreReadOnceEachAndOnlyUnderAValidCertificate)
{
    Credentials& c = TestCredentials();
    // One byte past the limit, so every attempt to read such a file logs a line that can be
    // counted.
    const u32 pastKind = ResourceLimits::kLargeEntry + 1;
    // In the last case two files of 200 MiB come to 419430400 bytes, past the 268435456 allowed
    // even when each is counted once.
    struct Case {
        const char* label;
        Publisher* publisher;
        std::vector<std::string> large;
        u32 size;
        const char* warning;
        size_t reads;
    } cases[] = {
        {"untrusted certificate", &c.foreign, {"Plugins/Foo/big.so"}, pastKind, "cannot validate certificate.", 0},
        // The unread file adds no digest: the signature, made without it, verifies.
        {"trusted, one file listed 40 times", &c.valid, {"Plugins/Foo/big.so"}, pastKind, nullptr, 1},
        {"past the bytes a plug-in may hold", &c.valid, {"Plugins/Foo/a.so", "Plugins/Foo/b.so"}, 200u << 20,
         "signs more than the 268435456 bytes a plug-in may hold", 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.label);
        TearDown();
        SetUp();
        pack.Close();
        log.Clear();
        PluginLayout layout;
        layout.signer = layout.certified = test.publisher;
        layout.largeFiles = test.large;
        layout.largeSize = test.size;
        layout.largeListings = 40;
        OpenPack(layout);
        const size_t reads = log.Count("a file of its kind may hold");
        if (test.warning != nullptr) {
            ExpectRefused(test.label);
            EXPECT_TRUE(log.Contains(test.warning));
            EXPECT_EQ(reads, test.reads);
        } else {
            // Verified, then read once more to be extracted.
            EXPECT_TRUE(Extracted("Plugins/Foo/Contents/Linux/libfoo.so"));
            // One read for the digest despite 40 listings, and one for the extraction, makes 2
            // lines.
            EXPECT_EQ(reads, test.reads + 1);
        }
    }
}

TEST_F(NativePluginTest, TraversalNamesRefuseThePlugin)
{
    for (const char* name : {"Plugins/Foo/../../escape.so", "Plugins/Foo/Contents/Linux/../../../../x.so"}) {
        SCOPED_TRACE(name);
        TearDown();
        SetUp();
        pack.Close();
        log.Clear();
        PluginLayout layout;
        layout.unlistedFiles = {name};
        // Unsigned plug-ins are admitted here, so the refusal must come from the file name and not
        // from a missing signature. It has to follow TearDown, which switches the setting off.
        NativePluginExtractor::SetAllowUnsignedPlugins(true);
        OpenPack(layout);
        ExpectRefused(name);
        EXPECT_TRUE(log.Contains(std::string("unsafe file name: ") + name));
        EXPECT_FALSE(fs::exists(fs::path(folder).parent_path() / "escape.so"));
    }
}

TEST_F(NativePluginTest, DevelopmentSettingAdmitsUnsignedPluginsExceptWhenEmbedded)
{
    PluginLayout layout;
    layout.unsigned_ = true;
    NativePluginExtractor::SetAllowUnsignedPlugins(true);
    OpenPack(layout);
    EXPECT_TRUE(Extracted("Plugins/Foo/Contents/Linux/libfoo.so"));

    TearDown();
    SetUp();
    pack.Close();
    // Set again because TearDown cleared it. With the setting on, the embedded client is the only
    // difference from the first half.
    NativePluginExtractor::SetAllowUnsignedPlugins(true);
    Kernel::GetInstance()->SetEmbeddedClient(1);
    OpenPack(layout);
    ExpectRefused("embedded");
}

TEST_F(NativePluginTest, ExternalPluginsAreExpectedNotWritten)
{
    // Must be set before the pack is opened, since plug-ins are handled during Open.
    PakFile::SetExternalPlugins(true);
    OpenPack(PluginLayout());
    EXPECT_TRUE(log.Contains("Expecting native plug-in file: " + folder + "/Plugins/Foo/Contents/Linux/libfoo.so"));
    // Not even the top folder is created, yet the entries leave the pack just as they do after an
    // extraction.
    EXPECT_FALSE(Extracted("Plugins"));
    EXPECT_FALSE(InPack("Plugins/Foo/Contents/Linux/libfoo.so"));
}

TEST_F(NativePluginTest, GameIdentifierGivesThePluginsAFolderOfTheirOwn)
{
    // From version 16 on a non-zero identifier adds a folder named in lower-case hex, so 0xBEEF
    // gives "beef". Version 15 ignores the identifier, and an identifier of 0 adds nothing even at
    // version 20.
    struct Case {
        u8 version;
        u32 identifier;
        const char* folder;
    } cases[] = {{16, 0xBEEF, "/beef/Plugins/"}, {15, 0xBEEF, "/Plugins/"}, {20, 0, "/Plugins/"}};
    for (const Case& c : cases) {
        TearDown();
        SetUp();
        pack.Close();
        // The version is the eighth byte and the identifier follows it directly, lowest byte
        // first.
        Bytes game = {3, 0, 0, 0, 'Q', 'v', 'X', c.version};
        PutU32(game, c.identifier);
        OpenPack(PluginLayout(), {{"Games/Demo.gam", game}});
        EXPECT_STREQ(pluginFolder.GetBuffer(), (folder + c.folder).c_str()) << int(c.version);
    }
}

TEST_F(NativePluginTest, CertificateChecksFollowTheirFlags)
{
    Credentials& c = TestCredentials();
    String valid = ToPEM(c.valid.certificate).c_str();
    String expired = ToPEM(c.expired.certificate).c_str();
    String selfSigned = ToPEM(c.selfSigned.certificate).c_str();
    // The second argument forgives expiry and the third self-signing. Each lifts only its own
    // check, and text that holds no certificate fails with both set.
    EXPECT_TRUE(ValidatePluginCertificate(valid, false, false));
    EXPECT_FALSE(ValidatePluginCertificate(expired, false, false));
    EXPECT_TRUE(ValidatePluginCertificate(expired, true, false));
    EXPECT_FALSE(ValidatePluginCertificate(selfSigned, false, false));
    EXPECT_TRUE(ValidatePluginCertificate(selfSigned, false, true));
    EXPECT_FALSE(ValidatePluginCertificate("x", true, true));
    EXPECT_FALSE(ValidatePluginCertificate("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----", true, true));

    // The same certificate passed a moment ago, so the roots in force at the time of the call
    // decide.
    PluginSignature::SetTrustedCertificates(KernelSettings::kBuiltInPluginTrustRoots);
    EXPECT_FALSE(ValidatePluginCertificate(valid, false, false)) << "the built-in roots do not know the test root";
}

} // namespace
