#include "vault/format/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

Sha256 sha256(std::string_view bytes) {
    Sha256 digest{};
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
        size != digest.size()) {
        throw std::runtime_error("OpenSSL failed: SHA-256");
    }
    return digest;
}
