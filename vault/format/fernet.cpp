#include "vault/format/fernet.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "common/random/secure_random.h"
#include "vault/format/base64url.h"
#include "vault/wipe/wipe.h"

namespace {

constexpr std::uint8_t version_byte = 0x80;
constexpr std::size_t block_size = 16;
constexpr std::size_t mac_size = 32;
constexpr std::size_t iv_offset = 1 + 8;
constexpr std::size_t ciphertext_offset = iv_offset + block_size;
// Version, time stamp, IV, one cipher block, HMAC.
constexpr std::size_t min_token_bytes = ciphertext_offset + block_size + mac_size;
// Larger texts would overflow OpenSSL's int lengths; passwords are far smaller.
constexpr std::size_t max_plaintext_bytes = std::size_t{1} << 30;
// Base64 characters of a 32-byte key without its padding.
constexpr std::size_t key_digits = 43;

// Seconds since the Unix epoch.
std::uint64_t now_seconds() {
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
    return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

[[noreturn]] void openssl_failed(const char* what) {
    throw std::runtime_error(std::string("OpenSSL failed: ") + what);
}

}  // namespace

// OpenSSL contexts prepared once with the keys, so that each token costs only a MAC restart
// (and an IV reset when encrypting), plus a scratch buffer for token bytes and decrypted bytes
// (wiped after each use). The cipher contexts run without OpenSSL's padding, on whole blocks only:
// with padding, a context keeps the last plaintext block in its own buffer after each token, out of
// reach of any wiping. The padding is added and checked here, in the scratch buffer.
struct Fernet::Contexts {
    EVP_MAC_CTX* mac = nullptr;
    EVP_CIPHER_CTX* encrypt = nullptr;
    EVP_CIPHER_CTX* decrypt = nullptr;
    std::vector<std::uint8_t> scratch;

    Contexts() = default;
    Contexts(const Contexts&) = delete;
    Contexts& operator=(const Contexts&) = delete;
    ~Contexts() {
        OPENSSL_cleanse(scratch.data(), scratch.size());
        EVP_MAC_CTX_free(mac);
        EVP_CIPHER_CTX_free(encrypt);
        EVP_CIPHER_CTX_free(decrypt);
    }

    // The token text of `plaintext`.
    std::string seal(std::string_view plaintext, std::uint64_t timestamp,
                     std::span<const std::uint8_t, 16> iv);

    // A fresh random IV from the system's source for every token.
    void take_iv(std::uint8_t* out) { secure_random_bytes(std::span(out, block_size)); }

    // HMAC-SHA256 of `data` under the signing key set at construction.
    void sign(const std::uint8_t* data, std::size_t size, std::uint8_t* out) {
        std::size_t written = 0;
        if (EVP_MAC_init(mac, nullptr, 0, nullptr) != 1 || EVP_MAC_update(mac, data, size) != 1 ||
            EVP_MAC_final(mac, out, &written, mac_size) != 1 || written != mac_size) {
            openssl_failed("HMAC-SHA256");
        }
    }
};

std::unique_ptr<Fernet::Contexts> Fernet::make_contexts(const Fernet& keys) {
    auto contexts = std::make_unique<Contexts>();
    EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (hmac == nullptr) {
        openssl_failed("no HMAC implementation");
    }
    contexts->mac = EVP_MAC_CTX_new(hmac);
    EVP_MAC_free(hmac);
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_end(),
    };
    if (contexts->mac == nullptr || EVP_MAC_init(contexts->mac, keys.signing_key_.data(),
                                                 keys.signing_key_.size(), params) != 1) {
        openssl_failed("HMAC-SHA256 set-up");
    }
    contexts->encrypt = EVP_CIPHER_CTX_new();
    contexts->decrypt = EVP_CIPHER_CTX_new();
    if (contexts->encrypt == nullptr || contexts->decrypt == nullptr ||
        EVP_EncryptInit_ex2(contexts->encrypt, EVP_aes_128_cbc(), keys.encryption_key_.data(),
                            nullptr, nullptr) != 1 ||
        EVP_DecryptInit_ex2(contexts->decrypt, EVP_aes_128_ecb(), keys.encryption_key_.data(),
                            nullptr, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(contexts->encrypt, 0) != 1 ||
        EVP_CIPHER_CTX_set_padding(contexts->decrypt, 0) != 1) {
        openssl_failed("AES-128-CBC set-up");
    }
    return contexts;
}

Fernet::Fernet(std::string_view key) {
    std::array<char, key_digits + 1> digits{};
    std::size_t count = 0;
    for (const char c : key) {
        if (is_base64url_char(c)) {
            if (count < key_digits) {
                digits[count] = c;
            }
            ++count;
        }
    }
    if (count != key_digits) {
        OPENSSL_cleanse(digits.data(), digits.size());
        throw InvalidKey(
            "Not a valid Fernet key: a key is 32 bytes written as 44 characters of "
            "URL-safe Base64 (43 of A-Z, a-z, 0-9, '-', '_' and a final '='), but "
            "this one has " +
            std::to_string(count) + " such characters.");
    }
    digits[key_digits] = '=';
    std::array<std::uint8_t, 33> bytes{};
    const auto size =
        base64url_decode_strict(std::string_view(digits.data(), digits.size()), bytes);
    OPENSSL_cleanse(digits.data(), digits.size());
    if (size != 32u) {
        OPENSSL_cleanse(bytes.data(), bytes.size());
        throw InvalidKey("Not a valid Fernet key: it does not decode to 32 bytes.");
    }
    std::copy_n(bytes.begin(), 16, signing_key_.begin());
    std::copy_n(bytes.begin() + 16, 16, encryption_key_.begin());
    OPENSSL_cleanse(bytes.data(), bytes.size());
    prepare_contexts();
}

Fernet::~Fernet() {
    wipe_keys();
}

Fernet::Fernet(const Fernet& other)
    : signing_key_(other.signing_key_), encryption_key_(other.encryption_key_) {
    prepare_contexts();
}

void Fernet::prepare_contexts() {
    // A constructor that throws runs no destructor, so the keys are wiped here.
    try {
        contexts_ = make_contexts(*this);
    } catch (...) {
        wipe_keys();
        throw;
    }
}

void Fernet::wipe_keys() {
    OPENSSL_cleanse(signing_key_.data(), signing_key_.size());
    OPENSSL_cleanse(encryption_key_.data(), encryption_key_.size());
}

Fernet& Fernet::operator=(const Fernet& other) {
    if (this != &other) {
        auto contexts = make_contexts(other);
        signing_key_ = other.signing_key_;
        encryption_key_ = other.encryption_key_;
        contexts_ = std::move(contexts);
    }
    return *this;
}

std::string Fernet::generate_key() {
    std::array<std::uint8_t, 32> bytes{};
    secure_random_bytes(bytes);
    std::string key = base64url_encode(bytes);
    OPENSSL_cleanse(bytes.data(), bytes.size());
    return key;
}

std::string Fernet::encrypt(std::string_view plaintext) const {
    std::array<std::uint8_t, block_size> iv{};
    contexts_->take_iv(iv.data());
    return contexts_->seal(plaintext, now_seconds(), iv);
}

std::string Fernet::encrypt_at(std::string_view plaintext, std::uint64_t timestamp,
                               std::span<const std::uint8_t, 16> iv) const {
    return contexts_->seal(plaintext, timestamp, iv);
}

std::string Fernet::Contexts::seal(std::string_view plaintext, std::uint64_t timestamp,
                                   std::span<const std::uint8_t, 16> iv) {
    if (plaintext.size() > max_plaintext_bytes) {
        throw std::length_error("Cannot encrypt more than 1 GiB in one Fernet token.");
    }
    const std::size_t ciphertext_size = (plaintext.size() / block_size + 1) * block_size;
    const std::size_t size = ciphertext_offset + ciphertext_size + mac_size;
    if (scratch.size() < size) {
        scratch.resize(size);
    }
    std::uint8_t* token = scratch.data();
    token[0] = version_byte;
    for (int i = 0; i < 8; ++i) {
        token[1 + i] = static_cast<std::uint8_t>(timestamp >> (56 - 8 * i));
    }
    std::copy(iv.begin(), iv.end(), token + iv_offset);

    // The padded plaintext goes where its ciphertext goes and is encrypted in place, so no
    // copy of it outlives this call.
    std::uint8_t* out = token + ciphertext_offset;
    std::copy(plaintext.begin(), plaintext.end(), out);
    const std::size_t padding = ciphertext_size - plaintext.size();
    std::fill_n(out + plaintext.size(), padding, static_cast<std::uint8_t>(padding));
    int body = 0;
    if (EVP_EncryptInit_ex2(encrypt, nullptr, nullptr, iv.data(), nullptr) != 1 ||
        EVP_EncryptUpdate(encrypt, out, &body, out, static_cast<int>(ciphertext_size)) != 1 ||
        static_cast<std::size_t>(body) != ciphertext_size) {
        OPENSSL_cleanse(out, ciphertext_size);
        openssl_failed("AES-128-CBC encryption");
    }
    sign(token, size - mac_size, token + size - mac_size);
    return base64url_encode(std::span(token, size));
}

std::string Fernet::decrypt(std::string_view token_text) const {
    std::string plaintext;
    decrypt_into(token_text, plaintext);
    return plaintext;
}

void Fernet::decrypt_into(std::string_view token_text, std::string& plaintext) const {
    if (token_text.size() > max_plaintext_bytes * 2) {
        throw InvalidToken("Invalid Fernet token: too long.");
    }
    auto& token = contexts_->scratch;
    // The decoded token, then room for its decrypted bytes (OpenSSL asks a block more).
    const std::size_t room = token_text.size() / 4 * 3;
    if (token.size() < 2 * room + block_size) {
        token.resize(2 * room + block_size);
    }
    const auto decoded = base64url_decode_strict(token_text, std::span(token.data(), room));
    if (!decoded) {
        throw InvalidToken("Invalid Fernet token: not URL-safe Base64 with padding.");
    }
    const std::size_t size = *decoded;
    if (size < min_token_bytes || (size - min_token_bytes) % block_size != 0) {
        throw InvalidToken("Invalid Fernet token: wrong length.");
    }
    if (token[0] != version_byte) {
        throw InvalidToken("Invalid Fernet token: unknown version.");
    }
    std::array<std::uint8_t, mac_size> mac{};
    contexts_->sign(token.data(), size - mac_size, mac.data());
    if (CRYPTO_memcmp(mac.data(), token.data() + size - mac_size, mac_size) != 0) {
        throw InvalidToken("Invalid Fernet token: the signature does not match this key.");
    }

    const std::size_t ciphertext_size = size - ciphertext_offset - mac_size;
    std::uint8_t* out = token.data() + room;
    // CBC decryption is each block decrypted alone, then XORed with the block before it (the
    // IV before the first). The decrypting context is AES-128-ECB, keyed once, so a token costs
    // no re-initialisation for its IV (opening 100,000 entries: 66 ms instead of 80 ms).
    int body = 0;
    const bool decrypted =
        EVP_DecryptUpdate(contexts_->decrypt, out, &body, token.data() + ciphertext_offset,
                          static_cast<int>(ciphertext_size)) == 1 &&
        static_cast<std::size_t>(body) == ciphertext_size;
    if (decrypted) {
        // The IV is the 16 bytes just before the ciphertext.
        const std::uint8_t* const before = token.data() + iv_offset;
        for (std::size_t i = 0; i < ciphertext_size; ++i) {
            out[i] ^= before[i];
        }
    }
    // PKCS#7: 1 to 16 bytes, each holding the count. The signature was checked first, so the
    // time this takes tells an attacker nothing; it is constant all the same.
    const std::uint8_t padding = decrypted ? out[ciphertext_size - 1] : 0;
    std::uint8_t wrong = static_cast<std::uint8_t>((padding == 0) | (padding > block_size));
    for (std::size_t i = 1; i <= block_size; ++i) {
        const std::uint8_t in_padding = static_cast<std::uint8_t>(i <= padding);
        wrong |= static_cast<std::uint8_t>(in_padding & (out[ciphertext_size - i] != padding));
    }
    const bool padded = decrypted && wrong == 0;
    if (padded) {
        const auto* const bytes = reinterpret_cast<const char*>(out);
        const std::size_t size = ciphertext_size - padding;
        if (plaintext.capacity() < size) {
            // A new buffer, sized exactly; the old one is wiped before it goes.
            wipe(plaintext);
            plaintext = std::string(bytes, size);
        } else {
            plaintext.assign(bytes, size);
        }
    }
    OPENSSL_cleanse(out, ciphertext_size + block_size);
    if (!decrypted) {
        openssl_failed("AES-128-CBC decryption");
    }
    if (!padded) {
        throw InvalidToken("Invalid Fernet token: bad padding.");
    }
}
