/*
 * Replaces OpenSSL's verdict on the chain with that of the caller's judge on the leaf
 * certificate's SHA-256. setUp stores the Pin in the SSL_CTX and registers verifyPeer, which
 * during the handshake finds its way back from the store context to the SSL, its SSL_CTX and the
 * Pin.
 */
#include "transfer/tlspin.h"

#include "transfer/tlslibs.h"

namespace tlspin {
namespace {
int verifyPeer(int, X509_STORE_CTX *store)
{
    // A chain above the leaf means nothing here; the leaf is always reached.
    const tlslibs::Crypto &c = tlslibs::cryptoApi();
    const tlslibs::Ssl &s = tlslibs::sslApi();
    if (c.X509_STORE_CTX_get_error_depth(store) != 0)
        return 1;
    auto *ssl = static_cast<SSL *>(
        c.X509_STORE_CTX_get_ex_data(store, s.SSL_get_ex_data_X509_STORE_CTX_idx()));
    const auto *pin =
        ssl ? static_cast<const Pin *>(s.SSL_CTX_get_ex_data(s.SSL_get_SSL_CTX(ssl), 0)) : nullptr;
    X509 *certificate = c.X509_STORE_CTX_get_current_cert(store);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // With no pin, judge, certificate or digest there is nothing to compare, so the handshake
    // fails.
    if (!pin || !pin->judge || !certificate ||
        !c.X509_digest(certificate, c.EVP_sha256(), digest, &length))
        return 0;
    const bool ok = pin->judge(
        pin->owner, QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
    // A self-signed leaf arrives with an error recorded; once accepted, it must not linger as the
    // verify result.
    if (ok)
        c.X509_STORE_CTX_set_error(store, X509_V_OK);
    return ok ? 1 : 0;
}
} // namespace

CURLcode setUp(CURL *, void *sslContext, void *pin)
{
    const tlslibs::Ssl &s = tlslibs::sslApi();
    auto *context = static_cast<SSL_CTX *>(sslContext);
    // Slot 0 must match the index that verifyPeer reads.
    s.SSL_CTX_set_ex_data(context, 0, pin);
    s.SSL_CTX_ctrl(context, SSL_CTRL_SET_MIN_PROTO_VERSION, TLS1_2_VERSION, nullptr);
    if (static_cast<const Pin *>(pin)->forwardSecrecyOnly)
        s.SSL_CTX_set_cipher_list(context, "ECDHE:DHE:!aNULL:!eNULL:!RC4:!3DES:!MD5");
    s.SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &verifyPeer);
    return CURLE_OK;
}
} // namespace tlspin
