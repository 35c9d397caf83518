#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

struct InvalidKey : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct InvalidToken : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Fernet tokens (version 0x80) on OpenSSL: AES-128-CBC with PKCS#7 padding, HMAC-SHA256,
// URL-safe Base64 with padding. Tokens have no maximum age.
//
// Each object keeps its own OpenSSL contexts, keyed once, and a scratch buffer, so it serves
// one thread at a time; a copy is independent. Key material is wiped when the object goes.
class Fernet {
  public:
    // `key` is a key file's whole content: URL-safe Base64 of 32 bytes. Characters outside the
    // Base64 alphabet (the padding '=' among them) are skipped, so an editor's line end does no
    // harm; the 43 alphabet characters that remain must decode to exactly 32 bytes, else
    // InvalidKey.
    explicit Fernet(std::string_view key);
    ~Fernet();
    Fernet(const Fernet& other);
    Fernet& operator=(const Fernet& other);

    // A new random key as its 44-character text (32 secure random bytes, one '=' at the end).
    static std::string generate_key();

    // Token text (ASCII) for `plaintext`, with a fresh random IV from the system's source
    // and the current time.
    std::string encrypt(std::string_view plaintext) const;
    // The same with a given time stamp and IV, for reproducible tokens.
    std::string encrypt_at(std::string_view plaintext, std::uint64_t timestamp,
                           std::span<const std::uint8_t, 16> iv) const;

    // Plaintext bytes of a token. Checks the length, the version byte and the HMAC (in
    // constant time, before decrypting), then the padding; throws InvalidToken on any fault.
    // The token must be strict URL-safe Base64 with its padding.
    std::string decrypt(std::string_view token) const;
    // The same into `plaintext`, whose buffer is reused when it is large enough (a buffer that
    // is too small is wiped before it is let go), so that one buffer can serve many tokens. On
    // a fault `plaintext` is left as it was.
    void decrypt_into(std::string_view token, std::string& plaintext) const;

  private:
    struct Contexts;

    static std::unique_ptr<Contexts> make_contexts(const Fernet& keys);
    void prepare_contexts();
    void wipe_keys();

    std::array<std::uint8_t, 16> signing_key_{};
    std::array<std::uint8_t, 16> encryption_key_{};
    std::unique_ptr<Contexts> contexts_;
};
