#pragma once

#include <openssl/ssl.h>
#include <openssl/stack.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

// The OpenSSL functions the shared trust store calls. They are looked up at run time in the
// OpenSSL libcurl has brought in by then (the same libraries, so the store and libcurl's
// connections agree): linked, OpenSSL would be loaded before the generator could show its
// window, which needs none of it.
struct OpenSslLibrary {
    decltype(&X509_STORE_new) store_new = nullptr;
    decltype(&X509_STORE_free) store_free = nullptr;
    decltype(&X509_STORE_load_file) store_load_file = nullptr;
    decltype(&X509_STORE_load_path) store_load_path = nullptr;
    decltype(&X509_STORE_set_flags) store_set_flags = nullptr;
    decltype(&X509_STORE_add_cert) store_add_cert = nullptr;
    decltype(&X509_STORE_add_lookup) store_add_lookup = nullptr;
    decltype(&X509_STORE_CTX_new) store_context_new = nullptr;
    decltype(&X509_STORE_CTX_init) store_context_init = nullptr;
    decltype(&X509_STORE_CTX_free) store_context_free = nullptr;
    decltype(&X509_STORE_CTX_get1_certs) store_context_get1_certs = nullptr;
    decltype(&X509_LOOKUP_meth_new) lookup_method_new = nullptr;
    decltype(&X509_LOOKUP_meth_set_get_by_subject) lookup_method_set_get_by_subject = nullptr;
    decltype(&X509_LOOKUP_set_method_data) lookup_set_method_data = nullptr;
    decltype(&X509_LOOKUP_get_method_data) lookup_get_method_data = nullptr;
    decltype(&X509_OBJECT_set1_X509) object_set1_certificate = nullptr;
    decltype(&X509_free) certificate_free = nullptr;
    // The untyped stack functions behind sk_X509_num and the rest, which are inline and would
    // need them linked.
    decltype(&OPENSSL_sk_num) stack_count = nullptr;
    decltype(&OPENSSL_sk_value) stack_value = nullptr;
    decltype(&OPENSSL_sk_pop_free) stack_pop_free = nullptr;
    decltype(&SSL_CTX_set1_cert_store) context_set1_cert_store = nullptr;
};

// libcrypto and libssl (libcrypto.so.3 and libssl.so.3; libcrypto-3-x64.dll and
// libssl-3-x64.dll on Windows), looked up by the first call in the process, from any thread,
// under the lock of a static's initialisation. Throws std::runtime_error ("cannot load ...",
// "... has no ...") when they cannot be had; the next call tries again.
const OpenSslLibrary& openssl_library();
