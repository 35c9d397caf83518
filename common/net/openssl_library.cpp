#include "common/net/openssl_library.h"

#include "common/loading/shared_library.h"

namespace {

template <typename Function>
void find(Function& function, void* library, const char* library_name, const char* symbol) {
    function = reinterpret_cast<Function>(shared_library_function(library, library_name, symbol));
}

OpenSslLibrary load_openssl() {
    void* const crypto = load_shared_library(OPENSSL_CRYPTO_FILE);
    void* const ssl = load_shared_library(OPENSSL_SSL_FILE);
    OpenSslLibrary openssl;
    find(openssl.store_new, crypto, OPENSSL_CRYPTO_FILE, "X509_STORE_new");
    find(openssl.store_free, crypto, OPENSSL_CRYPTO_FILE, "X509_STORE_free");
    find(openssl.store_load_file, crypto, OPENSSL_CRYPTO_FILE, "X509_STORE_load_file");
    find(openssl.store_load_path, crypto, OPENSSL_CRYPTO_FILE, "X509_STORE_load_path");
    find(openssl.store_set_flags, crypto, OPENSSL_CRYPTO_FILE, "X509_STORE_set_flags");
    find(openssl.context_set1_cert_store, ssl, OPENSSL_SSL_FILE, "SSL_CTX_set1_cert_store");
    return openssl;
}

}  // namespace

const OpenSslLibrary& openssl_library() {
    static const OpenSslLibrary loaded = load_openssl();
    return loaded;
}
