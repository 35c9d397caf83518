#pragma once

#include <openssl/ssl.h>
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
    decltype(&SSL_CTX_set1_cert_store) context_set1_cert_store = nullptr;
};

// libcrypto and libssl (libcrypto.so.3 and libssl.so.3; libcrypto-3-x64.dll and
// libssl-3-x64.dll on Windows), looked up by the first call in the process, from any thread,
// under the lock of a static's initialisation. Throws std::runtime_error ("cannot load ...",
// "... has no ...") when they cannot be had; the next call tries again.
const OpenSslLibrary& openssl_library();
