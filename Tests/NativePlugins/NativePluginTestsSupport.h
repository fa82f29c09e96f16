#pragma once

// A running kernel with a scratch data folder, the log lines of the test, certificates made
// for the run under a test root that the trust-root setting names, and plug-in folders made
// either as a game's pack carries them (signed, then extracted by opening the pack) or laid
// straight into a folder.
#include "GameWriter.h"
#include "PackWriter.h"

#include <K7ZX/K7ZX.h>

#include "EngineCore/HighLevel/Game/Game.h"
#include "EngineCore/HighLevel/Game/GameFactory.h"
#include "EngineCore/HighLevel/Game/StaticNativePluginTable.h"
#include "EngineCore/K7ZX/PluginSignature.h"
#include "EngineCore/Kernel/Kernel.h"
#include "EngineCore/Kernel/KernelSettings.h"
#include "EngineCore/Kernel/NativePluginExtractor.h"
#include "EngineCore/Kernel/PakFile.h"
#include "EngineCore/LowLevel/Core/Crc32.h"
#include "EngineCore/LowLevel/Core/Log.h"
#include "EngineCore/LowLevel/Core/SHA1.h"
#include "PluginTestCertificates.h"
#include "../SceneSupport/CollectedLog.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace NativePluginTestsSupport {

namespace EC = Corvane::EngineCore;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Corvane::Tools::GameWriter;
using Corvane::Tools::PackWriter;

using namespace PluginTestCertificates;

inline Bytes ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const Bytes& bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
                                                                   static_cast<std::streamsize>(bytes.size()));
}

inline void PutU32(Bytes& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline std::string Sha1Text(const Bytes& bytes)
{
    return EC::SHA1::Compute(static_cast<EC::u32>(bytes.size()), bytes.data()).GetBuffer();
}

// One plug-in folder and how its manifest is written.
struct PluginSetup {
    std::string id = "TestPlugin";
    std::string library = CORVANE_TEST_PLUGIN; // the library file put in the folder
    std::string libraryFile = "libtestplugin.so";
    // The inner text of <files>; empty: one Linux platform with an x86_64 arch naming libraryFile.
    std::string files;
    std::string pluginAttributes = "name=\"Test Plugin\"";
    // The manifest's certificate, or none.
    const Publisher* certified = &TestCredentials().valid;

    std::string ManifestText() const
    {
        std::string list = files.empty()
                               ? "<platform type=\"Linux\"><arch type=\"x86_64\">" + libraryFile + "</arch></platform>"
                               : files;
        std::string certificate =
            certified != nullptr ? "<certificate>" + PEMBody(certified->certificate) + "</certificate>" : "";
        return "<manifest><plugin " + pluginAttributes + "><files>" + list + "</files>" + certificate +
               "</plugin></manifest>\n";
    }
    std::string ManifestEntry() const { return "Plugins/" + id + "/Manifest.xml"; }
    std::string LibraryEntry() const { return "Plugins/" + id + "/Contents/Linux/" + libraryFile; }
};

// The manifest as a pack carries it: its text, then one signature record over the listed files.
inline Bytes SignedManifest(const PluginSetup& setup, const Publisher& signer,
                            const std::vector<std::pair<std::string, Bytes>>& signedFiles)
{
    std::string text = setup.ManifestText();
    Bytes manifest(text.begin(), text.end());
    std::string digest = Sha1Text(manifest);
    std::string signedData = digest;
    PutU32(manifest, 1);
    PutU32(manifest, 7);
    PutU32(manifest, static_cast<std::uint32_t>(signedFiles.size()));
    for (const auto& [name, contents] : signedFiles) {
        PutU32(manifest, EC::Crc32::ComputeString(name.c_str(), 0));
        signedData += Sha1Text(contents);
    }
    Bytes signature = Sign(signer.key, signedData);
    std::uint32_t mask = EC::Crc32::ComputeString(digest.c_str(), 0) & EC::KernelSettings::kPluginSignatureKeyMask;
    for (size_t i = 5; i < signature.size(); ++i)
        signature[i] ^= static_cast<std::uint8_t>(mask >> (8 * ((i - 5) % 4)));
    manifest.insert(manifest.end(), signature.begin(), signature.end());
    return manifest;
}

using CollectedLog::Lines;
using CollectedLog::Logged;
using CollectedLog::RecordMessage;
using CollectedLog::RecordWarning;

class NativePluginFixture : public ::testing::Test {
public:
    void SetUp() override
    {
        Lines().clear();
        EC::Log::SetMessageCallback(&RecordMessage);
        EC::Log::SetWarningCallback(&RecordWarning);
        folder = (fs::temp_directory_path() / ("corvane-nativeplugins-" + std::to_string(getpid()))).string() + "/";
        fs::remove_all(folder);
        fs::create_directories(folder);
        kernel->Init(1);
        kernel->SetDataFolder(folder.c_str());
        EC::PluginSignature::SetTrustedCertificates(ToPEM(TestCredentials().root.certificate).c_str());
    }
    void TearDown() override
    {
        for (EC::Game* game : held)
            game->Release();
        held.clear();
        kernel->Shutdown();
        kernel->SetDataFolder("");
        kernel->SetEmbeddedClient(0);
        while (EC::StaticNativePluginTable::GetCount() > 0)
            EC::StaticNativePluginTable::Remove(EC::StaticNativePluginTable::GetIdentifierAt(0));
        EC::GameFactory::SetPlayerPluginsFolder("");
        EC::NativePluginExtractor::SetAllowUnsignedPlugins(false);
        EC::PluginSignature::SetTrustedCertificates(EC::KernelSettings::kBuiltInPluginTrustRoots);
        EC::Log::SetMessageCallback(nullptr);
        EC::Log::SetWarningCallback(nullptr);
        fs::remove_all(folder);
    }

    EC::Game* MakeGame(const std::string& name, const GameWriter::Game& description = GameWriter::Game())
    {
        EXPECT_TRUE(GameWriter::WriteFile(description, folder + "Games/" + name + ".gam"));
        EC::Game* game = kernel->GetGameFactory()->GetGame(name.c_str());
        if (game != nullptr)
            held.push_back(game);
        return game;
    }

    // Writes a pack holding the plug-in, signed by `signer`, and opens it as the client opens
    // a game's pack: the accepted plug-in is written out under `packFolder`. Returns the
    // plug-ins folder the pack reports.
    std::string ExtractFromPack(const PluginSetup& setup, const Publisher& signer = TestCredentials().valid)
    {
        Bytes library = ReadBytes(setup.library);
        // Without a certificate the manifest is its text alone: an unsigned plug-in.
        const std::string text = setup.ManifestText();
        Bytes manifest = setup.certified != nullptr ? SignedManifest(setup, signer, {{setup.LibraryEntry(), library}})
                                                   : Bytes(text.begin(), text.end());
        PackWriter writer{PackWriter::Options()};
        writer.AddFile(setup.ManifestEntry(), manifest);
        writer.AddFile(setup.LibraryEntry(), library);
        const std::string packFolder = folder + "pack/";
        fs::create_directories(packFolder);
        EXPECT_TRUE(writer.Write(packFolder + "game.zpq"));
        EC::String gameName;
        EC::String pluginFolder = (packFolder + "out/").c_str();
        EC::PakFile pack;
        EXPECT_TRUE(pack.Open((packFolder + "game.zpq").c_str(), 0, &gameName, "gam", &pluginFolder));
        return pluginFolder.GetBuffer();
    }

    // Lays the plug-in folder straight under `pluginsFolder`, with its manifest text alone.
    void WriteFolder(const std::string& pluginsFolder, const PluginSetup& setup)
    {
        const std::string text = setup.ManifestText();
        WriteBytes(pluginsFolder + setup.id + "/Manifest.xml", Bytes(text.begin(), text.end()));
        if (!setup.library.empty())
            WriteBytes(pluginsFolder + setup.id + "/Contents/Linux/" + setup.libraryFile, ReadBytes(setup.library));
    }

    EC::Kernel* kernel = EC::Kernel::GetInstance();
    std::string folder;
    std::vector<EC::Game*> held;
};

// The statically linked copy of the test plug-in as the engine sees it.
inline EC::K7ZX::Plugin* AsEnginePlugin(::K7ZX::Plugin* plugin) { return reinterpret_cast<EC::K7ZX::Plugin*>(plugin); }

} // namespace NativePluginTestsSupport
