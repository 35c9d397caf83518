// Fernet token decryption under a fixed key, any token text. A token is either refused with
// InvalidToken or fully determined by what it holds: sealing its plaintext again with its
// time stamp and IV gives the same bytes. The input as a plaintext round-trips, and one
// flipped bit of its token is refused.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fuzz/fuzz_check.h"
#include "vault/format/base64url.h"
#include "vault/format/fernet.h"

namespace {

// The key of the published test vectors; the seed corpus holds tokens made under it.
const Fernet& cipher() {
    static const Fernet fernet("cw_0x689RpI-jtRR7oE8h_eQsKImvJapLeSbXpwF4e4=");
    return fernet;
}

std::vector<std::uint8_t> decoded(std::string_view text) {
    std::vector<std::uint8_t> bytes(text.size() / 4 * 3);
    const auto size = base64url_decode_strict(text, bytes);
    fuzz_check(size.has_value(), "a token's text is not Base64");
    bytes.resize(*size);
    return bytes;
}

void check_accepted_token(std::string_view token, const std::string& plaintext) {
    const std::vector<std::uint8_t> bytes = decoded(token);
    fuzz_check(bytes.size() >= 73 && bytes[0] == 0x80, "an ill-formed token was accepted");
    std::uint64_t timestamp = 0;
    for (int i = 1; i <= 8; ++i) {
        timestamp = timestamp << 8 | bytes[static_cast<std::size_t>(i)];
    }
    std::array<std::uint8_t, 16> iv{};
    std::copy_n(bytes.begin() + 9, 16, iv.begin());
    fuzz_check(decoded(cipher().encrypt_at(plaintext, timestamp, iv)) == bytes,
               "an accepted token is not what its plaintext, time stamp and IV make");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    try {
        const std::string plaintext = cipher().decrypt(input);
        check_accepted_token(input, plaintext);
    } catch (const InvalidToken&) {
    }

    const std::string token = cipher().encrypt(input);
    fuzz_check(cipher().decrypt(token) == input, "a plaintext does not round-trip");

    std::vector<std::uint8_t> bytes = decoded(token);
    const std::size_t bit = (size * 131 + (size ? data[0] : 0u)) % (bytes.size() * 8);
    bytes[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
    bool refused = false;
    try {
        cipher().decrypt(base64url_encode(bytes));
    } catch (const InvalidToken&) {
        refused = true;
    }
    fuzz_check(refused, "a token with a flipped bit was accepted");
    return 0;
}
