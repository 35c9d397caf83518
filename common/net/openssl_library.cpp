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
    find(openssl.store_add_cert, crypto, OPENSSL_CRYPTO_FILE, "X509_STORE_add_cert");
    find(openssl.store_add_lookup, crypto, OPENSSL_CRYPTO_FILE, "X509_STORE_add_lookup");
    find(openssl.store_context_new, crypto, OPENSSL_CRYPTO_FILE, "X509_STORE_CTX_new");
    find(openssl.store_context_init, crypto, OPENSSL_CRYPTO_FILE, "X509_STORE_CTX_init");
    find(openssl.store_context_free, crypto, OPENSSL_CRYPTO_FILE, "X509_STORE_CTX_free");
    find(openssl.store_context_get1_certs, crypto, OPENSSL_CRYPTO_FILE,
         "X509_STORE_CTX_get1_certs");
    find(openssl.lookup_method_new, crypto, OPENSSL_CRYPTO_FILE, "X509_LOOKUP_meth_new");
    find(openssl.lookup_method_set_get_by_subject, crypto, OPENSSL_CRYPTO_FILE,
         "X509_LOOKUP_meth_set_get_by_subject");
    find(openssl.lookup_set_method_data, crypto, OPENSSL_CRYPTO_FILE,
         "X509_LOOKUP_set_method_data");
    find(openssl.lookup_get_method_data, crypto, OPENSSL_CRYPTO_FILE,
         "X509_LOOKUP_get_method_data");
    find(openssl.object_set1_certificate, crypto, OPENSSL_CRYPTO_FILE, "X509_OBJECT_set1_X509");
    find(openssl.certificate_free, crypto, OPENSSL_CRYPTO_FILE, "X509_free");
    find(openssl.stack_count, crypto, OPENSSL_CRYPTO_FILE, "OPENSSL_sk_num");
    find(openssl.stack_value, crypto, OPENSSL_CRYPTO_FILE, "OPENSSL_sk_value");
    find(openssl.stack_pop_free, crypto, OPENSSL_CRYPTO_FILE, "OPENSSL_sk_pop_free");
    find(openssl.context_set1_cert_store, ssl, OPENSSL_SSL_FILE, "SSL_CTX_set1_cert_store");
    return openssl;
}

}  // namespace

const OpenSslLibrary& openssl_library() {
    static const OpenSslLibrary loaded = load_openssl();
    return loaded;
}
