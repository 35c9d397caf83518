/*
 * Looks up OpenSSL functions by name and gathers them into one table of pointers, built on first
 * request and shared by later calls. A missing library or function throws out of the load, so no
 * partly filled table is handed out.
 */
#include "common/net/openssl_library.h"

#include "common/loading/shared_library.h"

namespace {

OpenSslLibrary load_openssl() {
    // Both handles go out of scope on return without being closed, which keeps the pointers in the
    // table valid.
    const LoadedLibrary crypto{load_shared_library(OPENSSL_CRYPTO_FILE), OPENSSL_CRYPTO_FILE};
    const LoadedLibrary ssl{load_shared_library(OPENSSL_SSL_FILE), OPENSSL_SSL_FILE};
    OpenSslLibrary openssl;
    // The address is cast to the member's type unchecked, so each string must name the function
    // that member was declared from; a mismatch still compiles.
    crypto.find(openssl.store_new, "X509_STORE_new");
    crypto.find(openssl.store_free, "X509_STORE_free");
    crypto.find(openssl.store_load_file, "X509_STORE_load_file");
    crypto.find(openssl.store_load_path, "X509_STORE_load_path");
    crypto.find(openssl.store_set_flags, "X509_STORE_set_flags");
    crypto.find(openssl.store_add_cert, "X509_STORE_add_cert");
    crypto.find(openssl.store_add_lookup, "X509_STORE_add_lookup");
    crypto.find(openssl.store_context_new, "X509_STORE_CTX_new");
    crypto.find(openssl.store_context_init, "X509_STORE_CTX_init");
    crypto.find(openssl.store_context_free, "X509_STORE_CTX_free");
    crypto.find(openssl.store_context_get1_certs, "X509_STORE_CTX_get1_certs");
    crypto.find(openssl.lookup_method_new, "X509_LOOKUP_meth_new");
    crypto.find(openssl.lookup_method_set_get_by_subject, "X509_LOOKUP_meth_set_get_by_subject");
    crypto.find(openssl.lookup_set_method_data, "X509_LOOKUP_set_method_data");
    crypto.find(openssl.lookup_get_method_data, "X509_LOOKUP_get_method_data");
    crypto.find(openssl.object_set1_certificate, "X509_OBJECT_set1_X509");
    crypto.find(openssl.certificate_free, "X509_free");
    crypto.find(openssl.stack_count, "OPENSSL_sk_num");
    crypto.find(openssl.stack_value, "OPENSSL_sk_value");
    crypto.find(openssl.stack_pop_free, "OPENSSL_sk_pop_free");
    // This one is looked up in libssl, which exports the SSL_CTX functions; the others come from
    // libcrypto.
    ssl.find(openssl.context_set1_cert_store, "SSL_CTX_set1_cert_store");
    return openssl;
}

}  // namespace

const OpenSslLibrary& openssl_library() {
    static const OpenSslLibrary loaded = load_openssl();
    return loaded;
}
