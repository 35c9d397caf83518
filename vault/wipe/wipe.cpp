#include "vault/wipe/wipe.h"

#include <openssl/crypto.h>

void wipe(std::string& text) {
    // Growing to the capacity never reallocates and makes the whole buffer the string's own.
    text.resize(text.capacity());
    OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

void wipe_bytes(void* bytes, std::size_t size) {
    OPENSSL_cleanse(bytes, size);
}
