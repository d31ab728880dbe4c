#pragma once

// The HTTPS stack (libcurl, libmicrohttpd, GnuTLS, OpenSSL) is opened by soname at its first
// use, not at start: a copy that never sends or receives a file never maps it. Each library
// is a table of the functions we call, typed by the library's own declarations.

#include <QString>

#include <curl/curl.h>
#include <gnutls/crypto.h>
#include <gnutls/gnutls.h>
#include <microhttpd.h>
#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

namespace tlslibs {

#define ZOVI_CURL_FUNCTIONS(X)                                                                     \
    X(curl_global_init) X(curl_easy_init) X(curl_easy_cleanup) X(curl_easy_setopt)                 \
    X(curl_easy_getinfo) X(curl_easy_perform) X(curl_easy_strerror) X(curl_slist_append)           \
    X(curl_slist_free_all) X(curl_multi_init) X(curl_multi_cleanup) X(curl_multi_add_handle)       \
    X(curl_multi_remove_handle) X(curl_multi_perform) X(curl_multi_poll) X(curl_multi_info_read)   \
    X(curl_multi_wakeup)

#define ZOVI_MHD_FUNCTIONS(X)                                                                      \
    X(MHD_add_response_header) X(MHD_create_response_from_buffer) X(MHD_destroy_response)          \
    X(MHD_get_connection_info) X(MHD_get_connection_values) X(MHD_get_daemon_info)                 \
    X(MHD_lookup_connection_value) X(MHD_queue_response) X(MHD_resume_connection)                  \
    X(MHD_start_daemon) X(MHD_stop_daemon) X(MHD_suspend_connection)

#define ZOVI_GNUTLS_FUNCTIONS(X)                                                                   \
    X(gnutls_certificate_get_peers) X(gnutls_hash_init) X(gnutls_hash) X(gnutls_hash_deinit)

#define ZOVI_SSL_FUNCTIONS(X)                                                                      \
    X(SSL_CTX_set_ex_data) X(SSL_CTX_get_ex_data) X(SSL_CTX_set_cipher_list) X(SSL_CTX_ctrl)       \
    X(SSL_CTX_set_verify) X(SSL_get_SSL_CTX) X(SSL_get_ex_data_X509_STORE_CTX_idx)

#define ZOVI_CRYPTO_FUNCTIONS(X)                                                                   \
    X(X509_STORE_CTX_get_current_cert) X(X509_STORE_CTX_get_error_depth)                          \
    X(X509_STORE_CTX_get_ex_data) X(X509_STORE_CTX_set_error) X(X509_digest) X(EVP_sha256)         \
    X(BIO_free) X(BIO_ctrl) X(BIO_new) X(BIO_new_mem_buf) X(BIO_s_mem) X(BN_free) X(BN_new)        \
    X(BN_rand) X(BN_to_ASN1_INTEGER) X(EVP_PKEY_Q_keygen) X(EVP_PKEY_free) X(CRYPTO_free)          \
    X(OPENSSL_cleanse) X(PEM_read_bio_PrivateKey) X(PEM_read_bio_X509)                             \
    X(PEM_write_bio_PrivateKey) X(PEM_write_bio_X509) X(X509_NAME_add_entry_by_txt)                \
    X(X509_check_private_key) X(X509_free) X(X509_get_serialNumber) X(X509_get_subject_name)       \
    X(X509_getm_notAfter) X(X509_getm_notBefore) X(X509_gmtime_adj) X(X509_new)                    \
    X(X509_set_issuer_name) X(X509_set_pubkey) X(X509_set_version) X(X509_sign)                    \
    X(X509_time_adj_ex) X(d2i_X509_bio) X(i2d_X509)

#define ZOVI_MEMBER(f) decltype(&::f) f = nullptr;
struct Curl { ZOVI_CURL_FUNCTIONS(ZOVI_MEMBER) };
struct Mhd { ZOVI_MHD_FUNCTIONS(ZOVI_MEMBER) };
struct Gnutls { ZOVI_GNUTLS_FUNCTIONS(ZOVI_MEMBER) };
struct Ssl { ZOVI_SSL_FUNCTIONS(ZOVI_MEMBER) };
struct Crypto { ZOVI_CRYPTO_FUNCTIONS(ZOVI_MEMBER) };
#undef ZOVI_MEMBER

// Each opens its library on the first call (thread-safe) and returns the same table after;
// nullptr when it cannot be opened or lacks a function, with *error saying which. The first
// failure is also written to the log (stderr) once.
const Curl *curl(QString *error = nullptr);      // with OpenSSL, whose context it hands us
const Mhd *mhd(QString *error = nullptr);        // with GnuTLS, which it serves over
const Gnutls *gnutls(QString *error = nullptr);
const Ssl *ssl(QString *error = nullptr);
const Crypto *crypto(QString *error = nullptr);

// For a call site already behind a successful check above.
inline const Curl &curlApi() { return *curl(); }
inline const Mhd &mhdApi() { return *mhd(); }
inline const Gnutls &gnutlsApi() { return *gnutls(); }
inline const Ssl &sslApi() { return *ssl(); }
inline const Crypto &cryptoApi() { return *crypto(); }

} // namespace tlslibs
