// Opening and saving a 10,000-entry password file, against a floor of the bare OpenSSL calls
// (HMAC-SHA256 and AES-128-CBC) over tokens of the same size. bench/vault_peer.py runs this
// together with the same work in Python's `cryptography` and prints the ratios.
//
// The file lives in $VAULT_BENCH_DIR (default: the system's temporary folder).
#include <benchmark/benchmark.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/files/atomic_write.h"
#include "common/files/read_file.h"
#include "vault/format/base64url.h"
#include "vault/format/fernet.h"
#include "vault/format/password_file.h"

namespace {

constexpr std::size_t entry_count = 10000;
constexpr std::size_t max_file_bytes = 64u << 20;

// Site i is "site-NNNNN.example.com"; its password has 20 printable ASCII characters drawn
// from a fixed sequence (vault_peer.py builds the same entries).
std::vector<std::pair<std::string, std::string>> make_entries() {
    std::vector<std::pair<std::string, std::string>> entries;
    entries.reserve(entry_count);
    for (std::size_t i = 0; i < entry_count; ++i) {
        char site[32];
        std::snprintf(site, sizeof site, "site-%05zu.example.com", i);
        std::string password;
        for (std::size_t j = 0; j < 20; ++j) {
            password += static_cast<char>(0x21 + (i * 7919 + j * 104729) % 94);
        }
        entries.emplace_back(site, std::move(password));
    }
    return entries;
}

struct Fixture {
    std::string key = Fernet::generate_key();
    std::vector<std::pair<std::string, std::string>> entries = make_entries();
    std::string path;

    Fixture() {
        const char* dir = std::getenv("VAULT_BENCH_DIR");
        path = (dir && *dir ? std::filesystem::path(dir) : std::filesystem::temp_directory_path()) /
               ("vault-bench-" + std::to_string(::getpid()) + ".json");
        const Fernet fernet(key);
        TokenEntries tokens;
        for (const auto& [site, password] : entries) {
            tokens.emplace_back(site, fernet.encrypt(password));
        }
        write_file_atomically(path, format_password_file(tokens));
    }
    ~Fixture() { std::filesystem::remove(path); }
};

Fixture& fixture() {
    static Fixture f;
    return f;
}

// Read the file, parse it and decrypt every entry.
void BM_OpenPasswordFile(benchmark::State& state) {
    auto& f = fixture();
    for (auto _ : state) {
        const std::string bytes = read_whole_file(f.path, max_file_bytes);
        const Fernet fernet(f.key);
        std::vector<std::pair<std::string, std::string>> entries;
        for_each_password_file_member(bytes, [&](std::string_view site, std::string_view token) {
            entries.emplace_back(site, fernet.decrypt(token));
        });
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entry_count));
}

// Encrypt every entry with a fresh IV, lay out the file and replace it atomically. Each token
// goes straight into the text, through one reused buffer.
void BM_SavePasswordFile(benchmark::State& state) {
    auto& f = fixture();
    const Fernet fernet(f.key);
    for (auto _ : state) {
        PasswordFileWriter writer;
        writer.reserve(f.entries.size(), 160);
        std::string token;
        for (const auto& [site, password] : f.entries) {
            fernet.encrypt_into(token, password);
            writer.add(site, token);
        }
        write_file_atomically(f.path, writer.finish());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entry_count));
}

// The save without the file: encryption and layout only, to tell them from the write.
void BM_SaveWithoutWriting(benchmark::State& state) {
    auto& f = fixture();
    const Fernet fernet(f.key);
    for (auto _ : state) {
        PasswordFileWriter writer;
        writer.reserve(f.entries.size(), 160);
        std::string token;
        for (const auto& [site, password] : f.entries) {
            fernet.encrypt_into(token, password);
            writer.add(site, token);
        }
        benchmark::DoNotOptimize(writer.finish());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entry_count));
}

// The floor: only the OpenSSL calls that a token needs, with contexts keyed once and no
// Base64, JSON, allocation or file work.
struct EvpFloor {
    EVP_MAC_CTX* mac = nullptr;
    EVP_CIPHER_CTX* encrypt = nullptr;
    EVP_CIPHER_CTX* decrypt = nullptr;
    std::vector<std::vector<std::uint8_t>> tokens;  // decoded tokens of the fixture's file

    EvpFloor() {
        auto& f = fixture();
        std::array<std::uint8_t, 33> key{};
        const std::string digits = f.key.substr(0, 44);
        if (base64url_decode_strict(digits, key) != 32u) {
            throw std::runtime_error("bad key");
        }
        EVP_MAC* hmac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        mac = EVP_MAC_CTX_new(hmac);
        EVP_MAC_free(hmac);
        char digest[] = "SHA256";
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
            OSSL_PARAM_construct_end()};
        encrypt = EVP_CIPHER_CTX_new();
        decrypt = EVP_CIPHER_CTX_new();
        if (EVP_MAC_init(mac, key.data(), 16, params) != 1 ||
            EVP_EncryptInit_ex2(encrypt, EVP_aes_128_cbc(), key.data() + 16, nullptr, nullptr) !=
                1 ||
            EVP_DecryptInit_ex2(decrypt, EVP_aes_128_cbc(), key.data() + 16, nullptr, nullptr) !=
                1) {
            throw std::runtime_error("OpenSSL set-up failed");
        }
        for (const auto& [site, token] :
             parse_password_file(read_whole_file(f.path, max_file_bytes))) {
            std::vector<std::uint8_t> bytes(token.size());
            bytes.resize(base64url_decode_strict(token, bytes).value());
            tokens.push_back(std::move(bytes));
        }
    }
    ~EvpFloor() {
        EVP_MAC_CTX_free(mac);
        EVP_CIPHER_CTX_free(encrypt);
        EVP_CIPHER_CTX_free(decrypt);
    }

    void sign(const std::uint8_t* data, std::size_t size, std::uint8_t* out) {
        std::size_t written = 0;
        EVP_MAC_init(mac, nullptr, 0, nullptr);
        EVP_MAC_update(mac, data, size);
        EVP_MAC_final(mac, out, &written, 32);
    }
};

// Per token: HMAC-SHA256 over the signed part and its constant-time comparison, then
// AES-128-CBC decryption with padding.
void BM_EvpFloorOpen(benchmark::State& state) {
    static EvpFloor floor;
    std::array<std::uint8_t, 4096> out{};
    std::array<std::uint8_t, 32> mac{};
    for (auto _ : state) {
        for (const auto& t : floor.tokens) {
            floor.sign(t.data(), t.size() - 32, mac.data());
            benchmark::DoNotOptimize(CRYPTO_memcmp(mac.data(), t.data() + t.size() - 32, 32));
            int body = 0, tail = 0;
            EVP_DecryptInit_ex2(floor.decrypt, nullptr, nullptr, t.data() + 9, nullptr);
            EVP_DecryptUpdate(floor.decrypt, out.data(), &body, t.data() + 25,
                              static_cast<int>(t.size() - 25 - 32));
            EVP_DecryptFinal_ex(floor.decrypt, out.data() + body, &tail);
            benchmark::DoNotOptimize(out.data());
            benchmark::DoNotOptimize(mac.data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entry_count));
}

// Per token: AES-128-CBC encryption with padding of a password, then HMAC-SHA256.
void BM_EvpFloorSave(benchmark::State& state) {
    static EvpFloor floor;
    auto& f = fixture();
    std::array<std::uint8_t, 4096> token{};
    const std::array<std::uint8_t, 16> iv{};
    for (auto _ : state) {
        for (const auto& [site, password] : f.entries) {
            int body = 0, tail = 0;
            EVP_EncryptInit_ex2(floor.encrypt, nullptr, nullptr, iv.data(), nullptr);
            EVP_EncryptUpdate(floor.encrypt, token.data() + 25, &body,
                              reinterpret_cast<const unsigned char*>(password.data()),
                              static_cast<int>(password.size()));
            EVP_EncryptFinal_ex(floor.encrypt, token.data() + 25 + body, &tail);
            const std::size_t signed_size = 25 + static_cast<std::size_t>(body + tail);
            floor.sign(token.data(), signed_size, token.data() + signed_size);
            benchmark::DoNotOptimize(token.data());
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * entry_count));
}

}  // namespace

// Other work on a shared machine only ever adds time, so the fastest repetition is the
// figure that compares best; vault_peer.py reads the "min" aggregate.
double fastest(const std::vector<double>& times) {
    return *std::min_element(times.begin(), times.end());
}

BENCHMARK(BM_OpenPasswordFile)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_SavePasswordFile)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_SaveWithoutWriting)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_EvpFloorOpen)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK(BM_EvpFloorSave)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

BENCHMARK_MAIN();
