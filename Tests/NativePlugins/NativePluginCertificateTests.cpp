/*
 * Checks how plug-in certificates are judged against a set of trusted roots, and what happens when
 * the AI runtime has no memory to take a plug-in. The certificate tests turn generated credentials
 * into PEM text and pass it to ValidatePluginCertificate or VerifyPluginSignature, which answer
 * from the roots last given to SetTrustedCertificates. A root that cannot be read shows up only as
 * a warning in the log, so those tests read the captured lines as well as the results. The last
 * test makes allocations fail while a plug-in is being registered.
 */
#include "NativePluginTestsSupport.h"

#include "TestPlugin/TestPlugin.h"

#include "EngineCore/HighLevel/AI/AIRuntime.h"
#include "EngineCore/LowLevel/Core/Buffer.h"
#include "EngineCore/LowLevel/Core/Memory.h"
#include "Lua50/lua50.h"

using namespace NativePluginTestsSupport;

namespace {

using NativePluginCertificateTest = NativePluginFixture;

TEST_F(NativePluginCertificateTest, BuiltInRootsAllParseAndTrustNoTestPublisher)
{
    // Replaces the trusted set with the built-in roots alone, so the test publisher has no issuer
    // in it and the validation below has to fail.
    EC::PluginSignature::SetTrustedCertificates(EC::KernelSettings::kBuiltInPluginTrustRoots);
    const std::string roots = EC::KernelSettings::kBuiltInPluginTrustRoots;
    size_t count = 0;
    // Each search resumes one character past the last match, so a BEGIN line is counted once.
    for (size_t at = roots.find("-----BEGIN CERTIFICATE-----"); at != std::string::npos;
         at = roots.find("-----BEGIN CERTIFICATE-----", at + 1))
        ++count;
    EXPECT_EQ(count, 24u);
    EXPECT_FALSE(EC::ValidatePluginCertificate(ToPEM(TestCredentials().valid.certificate).c_str(), true, false));
    // Read after the validation, because the warning comes from creating the store; a built-in
    // root that did not parse would be named here.
    for (const std::string& line : Lines())
        EXPECT_EQ(line.find("Ignored invalid certificate"), std::string::npos) << line;
}

TEST_F(NativePluginCertificateTest, BodyOnOneLineIsRewrapped)
{
    // The line breaks are taken out of the body while the BEGIN and END lines stay on lines of
    // their own, so only the body's wrapping differs from ordinary PEM.
    std::string body = PEMBody(TestCredentials().valid.certificate);
    std::string oneLine;
    for (char c : body)
        if (c != '\n')
            oneLine += c;
    const std::string pem = "-----BEGIN CERTIFICATE-----\n" + oneLine + "\n-----END CERTIFICATE-----";
    EXPECT_TRUE(EC::ValidatePluginCertificate(pem.c_str(), false, false));
    EXPECT_FALSE(EC::ValidatePluginCertificate(oneLine.c_str(), true, true)) << "no PEM lines: refused unparsed";
}

// A publisher certified by an intermediate authority carries that authority after its own
// certificate in the one certificate field; the signer's key is still the first certificate's.
TEST_F(NativePluginCertificateTest, IntermediateCertificatesAfterTheSignersLinkItToTheRoot)
{
    Credentials& c = TestCredentials();
    EXPECT_TRUE(EC::ValidatePluginCertificate(ChainPEM({c.chained.certificate, c.intermediate.certificate}).c_str(),
                                              false, false));
    // Without the intermediate, nothing joins the signer to the root, so the same certificate
    // fails.
    EXPECT_FALSE(EC::ValidatePluginCertificate(ChainPEM({c.chained.certificate}).c_str(), false, false));
    EXPECT_FALSE(EC::ValidatePluginCertificate(ChainPEM({c.foreign.certificate, c.intermediate.certificate}).c_str(),
                                               false, false))
        << "an intermediate that did not issue the signer links nothing";

    // Signed with the chained publisher's key, so verification succeeds only if the key is taken
    // from the first certificate of the chain and not from the intermediate.
    const std::string data = "signed digests";
    Bytes signature = Sign(c.chained.key, data);
    EC::Buffer signatureBuffer;
    signatureBuffer.AddData(static_cast<EC::u32>(signature.size()), signature.data());
    EC::Buffer dataBuffer;
    dataBuffer.AddData(static_cast<EC::u32>(data.size()), data.data());
    EXPECT_TRUE(EC::VerifyPluginSignature(ChainPEM({c.chained.certificate, c.intermediate.certificate}).c_str(),
                                          signatureBuffer, dataBuffer));
}

TEST_F(NativePluginCertificateTest, UnreadableTrustedCertificateIsSkippedByIndex)
{
    const std::string root = ToPEM(TestCredentials().root.certificate);
    // The unreadable entry comes first, so it has index 0 and the good root index 1; the root must
    // still be loaded after the failure.
    const std::string broken = "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n";
    EC::PluginSignature::SetTrustedCertificates((broken + root).c_str());
    EXPECT_TRUE(EC::ValidatePluginCertificate(ToPEM(TestCredentials().valid.certificate).c_str(), false, false));
    EXPECT_TRUE(Logged("W Ignored invalid certificate (0) while creating store"));
    EXPECT_FALSE(Logged("W Ignored invalid certificate (1) while creating store"));
}

// A runtime whose plug-in list cannot grow refuses the plug-in instead of reporting it added.
TEST_F(NativePluginCertificateTest, PluginListThatCannotGrowRefusesThePlugin)
{
    EC::Game* game = MakeGame("Main");
    ASSERT_TRUE(game->Start());
    EC::StaticNativePluginTable::Add("TestPlugin", AsEnginePlugin(&TestPlugin::Instance()));
    // Set only after Start, so that starting the game can allocate normally, and removed before
    // the checks; in between, allocations tagged AI fail.
    EC::Memory::SetFailureInjector([](EC::u32, EC::MemoryTag tag) { return tag == EC::MemoryCategory::AI; });
    const bool registered = game->RegisterStaticNativePlugin(0);
    EC::Memory::SetFailureInjector(nullptr);
    EXPECT_FALSE(registered);
    EXPECT_TRUE(Logged("W Could not register statically linked native plugin 0 (TestPlugin)"));
    // Both lists must stay empty: an entry in the game's list without one in the runtime's would
    // report a plug-in that scripts cannot use.
    EXPECT_EQ(game->GetNativePlugins().GetCount(), 0u);
    EXPECT_EQ(game->GetAIRuntime()->GetPluginCount(), 0u);
    game->Stop();
}

} // namespace
