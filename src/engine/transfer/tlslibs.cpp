/*
 * Opens each shared library by soname on first use and fills a table of function pointers from it,
 * once per process. Every accessor keeps its own static Loaded and passes through load(), which
 * opens the library, looks up the symbols and then hands out the same table, or the same stored
 * error, to later callers. curl() first needs ssl() and crypto(), and mhd() needs gnutls(), so a
 * missing dependency is reported under its own name.
 */
#include "transfer/tlslibs.h"

#include <cstdio>
#include <dlfcn.h>
#include <mutex>

namespace tlslibs {
namespace {

// The outcome of one library's single load. The table may be partly filled when ok is false, so
// load() hands it out only when ok is true.
template <typename Table>
struct Loaded
{
    std::once_flag once;
    Table table;
    bool ok = false;
    QString error;
};

// Writes *why only on failure. RTLD_NOW binds the library's symbols here, so an unresolvable one
// fails the open and not some later call.
void *openLibrary(const char *soname, QString *why)
{
    // Never closed: callbacks and threads of the library may outlive any one user of it.
    void *handle = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        *why = QString::fromLocal8Bit(::dlerror());
    return handle;
}

template <typename Table, typename Fill>
const Table *load(Loaded<Table> &loaded, const char *soname, Fill fill, QString *error)
{
    // Concurrent first callers wait here until the table is filled. A failed load returns
    // normally, so the flag is set all the same and the load is not tried again.
    std::call_once(loaded.once, [&] {
        QString why;
        if (void *handle = openLibrary(soname, &why)) {
            // Null when the table is complete, otherwise the name of the first symbol that was not
            // found.
            const char *missing = fill(handle, loaded.table);
            if (missing)
                why = QStringLiteral("%1 lacks %2").arg(QLatin1String(soname), QLatin1String(missing));
        }
        loaded.ok = why.isEmpty();
        if (!loaded.ok) {
            loaded.error = QStringLiteral("%1 cannot be loaded (%2)").arg(QLatin1String(soname), why);
            std::fprintf(stderr, "zovi-chat: %s\n", qPrintable(loaded.error));
        }
    });
    if (!loaded.ok && error)
        *error = loaded.error;
    return loaded.ok ? &loaded.table : nullptr;
}

// The one name serves as table member and as symbol to look up; it expects table and handle in
// scope.
#define ZOVI_FILL(f)                                                                               \
    if (!(table.f = reinterpret_cast<decltype(table.f)>(::dlsym(handle, #f))))                     \
        return #f;

} // namespace

const Curl *curl(QString *error)
{
    static Loaded<Curl> loaded;
    // curl reaches OpenSSL's context through us; the two must be the same copy.
    if (!ssl(error) || !crypto(error))
        return nullptr;
    return load(loaded, "libcurl.so.4",
                [](void *handle, Curl &table) -> const char * {
                    ZOVI_CURL_FUNCTIONS(ZOVI_FILL)
                    return nullptr;
                },
                error);
}

const Mhd *mhd(QString *error)
{
    static Loaded<Mhd> loaded;
    if (!gnutls(error))
        return nullptr;
    return load(loaded, "libmicrohttpd.so.12",
                [](void *handle, Mhd &table) -> const char * {
                    ZOVI_MHD_FUNCTIONS(ZOVI_FILL)
                    return nullptr;
                },
                error);
}

const Gnutls *gnutls(QString *error)
{
    static Loaded<Gnutls> loaded;
    return load(loaded, "libgnutls.so.30",
                [](void *handle, Gnutls &table) -> const char * {
                    ZOVI_GNUTLS_FUNCTIONS(ZOVI_FILL)
                    return nullptr;
                },
                error);
}

const Ssl *ssl(QString *error)
{
    static Loaded<Ssl> loaded;
    return load(loaded, "libssl.so.3",
                [](void *handle, Ssl &table) -> const char * {
                    ZOVI_SSL_FUNCTIONS(ZOVI_FILL)
                    return nullptr;
                },
                error);
}

const Crypto *crypto(QString *error)
{
    static Loaded<Crypto> loaded;
    return load(loaded, "libcrypto.so.3",
                [](void *handle, Crypto &table) -> const char * {
                    ZOVI_CRYPTO_FUNCTIONS(ZOVI_FILL)
                    return nullptr;
                },
                error);
}

} // namespace tlslibs
