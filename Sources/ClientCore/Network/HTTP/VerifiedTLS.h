#pragma once

#include <openssl/ssl.h>

namespace Corvane::ClientCore::VerifiedTLS {

// A client context that verifies the peer's chain against the system's roots and, when it is
// neither null nor empty, the certificates of caFile; TLS 1.2 at least. Its key exchange is
// elliptic-curve only: a finite-field group is the server's to choose, and one of thousands of
// bits costs the client seconds of computation per handshake.
SSL_CTX* CreateContext(const char* caFile);

// The context of CreateContext for caFile, made once and shared: loading the system's roots for
// every connection costs more than the handshake. The caller owns one reference (SSL_CTX_free).
// Safe from any thread.
SSL_CTX* SharedContext(const char* caFile);

// Makes the handshake on this connection check that the certificate names the host (a name or
// an address literal); a name is sent as the server name as well.
void ExpectHost(SSL* ssl, const char* host);

// Whether SSL_connect's result on this connection is a completed, verified handshake.
bool IsVerified(SSL* ssl, int connectResult);

} // namespace Corvane::ClientCore::VerifiedTLS
