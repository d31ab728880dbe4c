#pragma once

#include <QByteArray>

#include "transfer/tlslibs.h"

// Certificate pinning inside the handshake of a libcurl client (OpenSSL back end). The
// library's own check is off and this one stands in its place, so a certificate that is
// not the pinned one ends the connection before any byte of a request goes out.
namespace tlspin {
// Decides on the peer's certificate, given as the lowercase hex SHA-256 of its DER form.
using Judge = bool (*)(void *owner, const QByteArray &fingerprint);

struct Pin
{
    void *owner = nullptr;
    Judge judge = nullptr;
    // Below TLS 1.3 (whose suites all have it), only key exchanges with forward secrecy.
    bool forwardSecrecyOnly = false;
};

// For CURLOPT_SSL_CTX_FUNCTION, with a Pin (which must outlive the handle) as
// CURLOPT_SSL_CTX_DATA. TLS 1.2 at the least.
CURLcode setUp(CURL *curl, void *sslContext, void *pin);
} // namespace tlspin
