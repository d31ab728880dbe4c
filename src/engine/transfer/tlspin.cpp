#include "transfer/tlspin.h"

#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace tlspin {
namespace {
int verifyPeer(int, X509_STORE_CTX *store)
{
    // A chain above the leaf means nothing here; the leaf is always reached.
    if (X509_STORE_CTX_get_error_depth(store) != 0)
        return 1;
    auto *ssl = static_cast<SSL *>(
        X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    const auto *pin =
        ssl ? static_cast<const Pin *>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl))) : nullptr;
    X509 *certificate = X509_STORE_CTX_get_current_cert(store);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!pin || !pin->judge || !certificate ||
        !X509_digest(certificate, EVP_sha256(), digest, &length))
        return 0;
    const bool ok = pin->judge(
        pin->owner, QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex());
    if (ok)
        X509_STORE_CTX_set_error(store, X509_V_OK);
    return ok ? 1 : 0;
}
} // namespace

CURLcode setUp(CURL *, void *sslContext, void *pin)
{
    auto *context = static_cast<SSL_CTX *>(sslContext);
    SSL_CTX_set_app_data(context, pin);
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    if (static_cast<const Pin *>(pin)->forwardSecrecyOnly)
        SSL_CTX_set_cipher_list(context, "ECDHE:DHE:!aNULL:!eNULL:!RC4:!3DES:!MD5");
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &verifyPeer);
    return CURLE_OK;
}
} // namespace tlspin
