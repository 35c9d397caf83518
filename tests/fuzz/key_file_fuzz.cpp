// Key file decoding: a key file's whole content, any bytes, handed to the Fernet cipher.
// A key is accepted exactly when 43 URL-safe Base64 digits remain after every other byte is
// skipped, and an accepted key works: it seals and opens a token, the same as its bare digits.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"
#include "vault/format/fernet.h"

namespace {

constexpr std::string_view digit_alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view key(reinterpret_cast<const char*>(data), size);
    std::string digits;
    std::copy_if(key.begin(), key.end(), std::back_inserter(digits),
                 [](char c) { return digit_alphabet.find(c) != std::string_view::npos; });
    try {
        const Fernet cipher(key);
        fuzz_check(digits.size() == 43, "a key without exactly 43 Base64 digits was accepted");
        const std::string token = cipher.encrypt("probe");
        fuzz_check(cipher.decrypt(token) == "probe", "an accepted key does not round-trip");
        fuzz_check(Fernet(digits + "=").decrypt(token) == "probe",
                   "the skipped bytes changed the key");
    } catch (const InvalidKey&) {
        fuzz_check(digits.size() != 43, "a key with 43 Base64 digits was refused");
    }
    return 0;
}
