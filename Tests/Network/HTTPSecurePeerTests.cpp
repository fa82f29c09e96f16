/*
 * Sends requests through the network manager to a TLS peer on loopback and through a SOCKS proxy
 * peer, then checks what the data callback received. The HTTPSecurePeer tests share one set of
 * certificates, made by the openssl command before the first of them runs; each test starts its
 * own peer with a certificate and key from that set. A transfer that must fail still has to end:
 * Get returns true and the last recorded length is -2. The proxy test stands outside the fixture,
 * so it sets up a manager for each case and runs its frames by hand.
 */
#include "NetworkTestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

using Corvane::EngineCore::Origin;
using Corvane::EngineCore::String;

namespace {

// A test certificate authority, a server certificate it signed for 127.0.0.1 only, and a
// self-signed certificate for the same address.
class Certificates {
public:
    Certificates() : folder(ScratchFolder("tls"))
    {
        std::string f = folder.string();
        std::string ext = f + "/ext.cnf";
        // The steps are joined by &&, so made is true only if each of them succeeded. Their order
        // matters: signing server.csr reads ext.cnf, ca.pem and ca.key from the steps before it.
        // The authority signs the address in ext.cnf as the only alternative name, which is why
        // the same certificate fails for localhost.
        made = RunCommand("cd '" + f + "' && printf 'subjectAltName=IP:127.0.0.1\\n' > ext.cnf && "
                          "openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 "
                          "-subj /CN=TestCA 2>/dev/null && "
                          "openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr "
                          "-subj /CN=127.0.0.1 2>/dev/null && "
                          "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
                          "-out server.pem -days 2 -extfile ext.cnf 2>/dev/null && "
                          "openssl req -x509 -newkey rsa:2048 -nodes -keyout self.key -out self.pem -days 2 "
                          "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null && "
                          "openssl genpkey -genparam -algorithm DH -pkeyopt group:ffdhe2048 -out dh.pem 2>/dev/null");
    }
    ~Certificates() { std::filesystem::remove_all(folder); }
    std::string Path(const char* name) const { return (folder / name).string(); }
    bool made = false;

private:
    std::filesystem::path folder;
};

class HTTPSecurePeer : public NetworkFixture {
protected:
    // Made once for the suite, so the RSA keys are not generated again for each test.
    static void SetUpTestSuite() { certificates = new Certificates(); }
    static void TearDownTestSuite()
    {
        delete certificates;
        certificates = nullptr;
    }
    void SetUp() override
    {
        NetworkFixture::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with
        // missing certificate files. The base SetUp comes first because it initialises the manager
        // that takes the CA file.
        ASSERT_TRUE(certificates->made);
        manager.SetCAFile(certificates->Path("ca.pem").c_str());
    }
    static Certificates* certificates;
};

Certificates* HTTPSecurePeer::certificates = nullptr;

} // namespace

TEST_F(HTTPSecurePeer, VerifiedServerTransfers)
{
    PeerProcess peer({"https", certificates->Path("server.pem"), certificates->Path("server.key")});
    Delivery split;
    ASSERT_TRUE(Get(peer.URL("/split", "https"), split));
    EXPECT_EQ(split.bytes, "abcdefghij");
    Delivery ended;
    ASSERT_TRUE(Get(peer.URL("/nolength", "https"), ended));
    EXPECT_EQ(ended.bytes, "until the end");
}

TEST_F(HTTPSecurePeer, UnverifiedServersFail)
{
    // Each row departs from the working setup of VerifiedServerTransfers in one respect, so a
    // failure points at that respect. The self-signed row keeps the test authority trusted, but
    // that authority did not sign self.pem.
    struct Case {
        const char* name;
        const char* certificate;
        const char* key;
        const char* host;
        bool trustTestCA;
        bool onlyFiniteFieldDHE;
    } cases[] = {
        {"wrong host", "server.pem", "server.key", "localhost", true, false},
        {"unknown authority", "server.pem", "server.key", "127.0.0.1", false, false},
        {"self-signed", "self.pem", "self.key", "127.0.0.1", true, false},
        // A verified server whose only key exchange is finite-field DHE: the group is the
        // server's to choose, and a huge one costs the client seconds per handshake.
        {"finite-field DHE only", "server.pem", "server.key", "127.0.0.1", true, true},
    };
    for (const Case& c : cases) {
        // All cases share the fixture's manager, so the trust setting is written anew in each
        // round; otherwise the second row would leave its setting to the third.
        manager.SetCAFile(c.trustTestCA ? certificates->Path("ca.pem").c_str() : "");
        std::vector<std::string> words = {"https", certificates->Path(c.certificate), certificates->Path(c.key)};
        if (c.onlyFiniteFieldDHE)
            words = {"https-dhe", words[1], words[2], certificates->Path("dh.pem")};
        PeerProcess peer(words);
        Delivery delivery;
        ASSERT_TRUE(Get(peer.URL("/split", "https", c.host), delivery)) << c.name;
        EXPECT_EQ(delivery.lengths.back(), -2) << c.name;
        // Searches for the body instead of expecting no bytes, because Collect may append its own
        // failure mark. No part of the reply may be delivered whole before verification fails.
        EXPECT_EQ(delivery.bytes.find("abcdefghij"), std::string::npos) << c.name;
    }
}

TEST_F(HTTPSecurePeer, RedirectToPlainHTTPIsRefused)
{
    // This certificate verifies, so the failure expected below comes from the redirect and not
    // from the handshake.
    PeerProcess peer({"https", certificates->Path("server.pem"), certificates->Path("server.key")});
    Delivery delivery;
    ASSERT_TRUE(Get(peer.URL("/tohttp", "https"), delivery));
    EXPECT_EQ(delivery.lengths.back(), -2);
}

TEST(SocksProxy, GrantedRefusedAndSilent)
{
    struct Case {
        const char* mode;
        bool granted;
    } cases[] = {{"grant", true}, {"refuse", false}, {"silent", false}};
    for (const Case& c : cases) {
        PeerProcess proxy({"socks", c.mode});
        // A new manager for each case keeps the proxy and its state from carrying over to the next
        // mode.
        Corvane::ClientCore::NetworkManager manager;
        manager.Init(nullptr, nullptr);
        // One second keeps the silent case short, since that proxy is expected to give no answer.
        manager.SetSocketTimeout(1);
        manager.SetSocksProxy("127.0.0.1", proxy.Port());
        Delivery delivery;
        // Port 1 refuses the direct connection, so the request goes through the proxy.
        String address("http://127.0.0.1:1/x");
        ASSERT_TRUE(manager.GetHTTPConnectionManager()->CreateGetRequest(Origin::Player, address, String(),
                                                                         &Delivery::Collect,
                                                                        nullptr, &delivery));
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(300);
        while (!delivery.done && std::chrono::steady_clock::now() < end) {
            manager.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(delivery.done) << c.mode;
        if (c.granted)
            EXPECT_EQ(delivery.bytes, "04010001" "7f000001" "00") << c.mode;
        else
            EXPECT_EQ(delivery.lengths.back(), -2) << c.mode;
        manager.Update();
    }
}
