#include "ClientCore/Network/HTTP/VerifiedTLS.h"

#include <openssl/x509v3.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <mutex>
#include <string>

namespace Corvane::ClientCore::VerifiedTLS {

SSL_CTX* CreateContext(const char* caFile)
{
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr)
        return nullptr;
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // TLS 1.2 suites without finite-field DHE, and for TLS 1.3 (whose suites name no key
    // exchange) the elliptic-curve groups only.
    if (SSL_CTX_set_cipher_list(context, "DEFAULT:!kDHE:!kDHEPSK") != 1 ||
        SSL_CTX_set1_groups_list(context, "X25519:P-256:X448:P-384:P-521") != 1) {
        SSL_CTX_free(context);
        return nullptr;
    }
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(context);
    if (caFile != nullptr && *caFile != '\0')
        SSL_CTX_load_verify_locations(context, caFile, nullptr);
    return context;
}

SSL_CTX* SharedContext(const char* caFile)
{
    static std::mutex lock;
    static SSL_CTX* shared = nullptr;
    static std::string sharedFile;
    const std::string file = caFile != nullptr ? caFile : "";
    std::lock_guard<std::mutex> hold(lock);
    if (shared == nullptr || file != sharedFile) {
        SSL_CTX* made = CreateContext(file.c_str());
        if (made == nullptr)
            return nullptr;
        // Connections still using the previous one hold their own references.
        if (shared != nullptr)
            SSL_CTX_free(shared);
        shared = made;
        sharedFile = file;
    }
    SSL_CTX_up_ref(shared);
    return shared;
}

void ExpectHost(SSL* ssl, const char* host)
{
    SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    SSL_set1_host(ssl, host);
    // An address literal is checked against the certificate but is never a server name.
    in6_addr literal;
    if (inet_pton(AF_INET, host, &literal) != 1 && inet_pton(AF_INET6, host, &literal) != 1)
        SSL_set_tlsext_host_name(ssl, host);
}

bool IsVerified(SSL* ssl, int connectResult)
{
    return connectResult == 1 && SSL_get_verify_result(ssl) == X509_V_OK;
}

} // namespace Corvane::ClientCore::VerifiedTLS
