// The vault's two real paths, as the window calls them, against their floors:
//   open        = PasswordManager::load_passwords on a real N-entry password file (read,
//                 parse, decrypt, map);
//   save        = PasswordManager::save_password of one changed entry into an N-entry vault
//                 (lock, check the file, encrypt every entry afresh, lay out, atomic write);
//   open floor  = read the file, then Base64url-decode, check (HMAC-SHA256) and decrypt
//                 (AES-128-CBC) each token with bare EVP contexts keyed once: no JSON, no map;
//                 for information also with the file read in pieces, as the store reads it;
//   save floor  = encrypt every entry with bare EVP (one keyed HMAC context copied per token,
//                 the cipher fetched once, a random IV each), lay out the text, then write,
//                 fsync and rename a new file of it, and fsync its folder.
// N is 1,000, 10,000 and 100,000 (and 300,000 for opening). Google Benchmark reports CPU and wall
// time of each. bench/vault_peer.py runs these round by round with the same work in Python's
// `cryptography` and prints the ratios against their goals.
//
// The files live in $VAULT_BENCH_DIR (default: the system's temporary folder) as
// vault-N.key and vault-N.json; existing ones are reused, so the peer can open the same file.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/pick_existing_dialogs.h"
#include "bench/vault_bench_files.h"
#include "common/files/read_file.h"
#include "vault/format/base64url.h"
#include "vault/store/password_manager.h"

namespace {

// A store opened on the N-entry vault, as the window opens it.
struct OpenedStore {
    BenchVault vault;
    PickExistingDialogs dialogs;
    PasswordManager store;

    explicit OpenedStore(std::size_t entries)
        : vault(bench_vault(entries)), dialogs(vault.key_path, vault.file_path), store(dialogs) {
        if (store.passwords.size() != entries) {
            throw std::runtime_error("the benchmark vault did not open whole");
        }
    }
};

OpenedStore& opened_store(std::size_t entries) {
    static std::map<std::size_t, std::unique_ptr<OpenedStore>> stores;
    auto& store = stores[entries];
    if (!store) {
        store = std::make_unique<OpenedStore>(entries);
    }
    return *store;
}

std::size_t entries_of(const benchmark::State& state) {
    return static_cast<std::size_t>(state.range(0));
}

void BM_Open(benchmark::State& state) {
    auto& opened = opened_store(entries_of(state));
    for (auto _ : state) {
        // The window opens into an empty store; the previous run's map is freed untimed.
        state.PauseTiming();
        opened.store.passwords = SiteMap();
        state.ResumeTiming();
        opened.store.load_passwords();
        benchmark::DoNotOptimize(opened.store.passwords.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The save of one changed password: the vault keeps its N entries.
void BM_Save(benchmark::State& state) {
    auto& opened = opened_store(entries_of(state));
    const std::string site(opened.store.passwords.begin()->site());
    std::size_t round = 0;
    for (auto _ : state) {
        if (!opened.store.save_password(site, "changed password " + std::to_string(++round))) {
            state.SkipWithError("the save failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// OpenSSL contexts keyed once and the decoded tokens of the N-entry file.
struct EvpFloor {
    EVP_MAC_CTX* mac = nullptr;
    EVP_CIPHER_CTX* encrypt = nullptr;
    EVP_CIPHER_CTX* decrypt = nullptr;
    // Where each token lies in the file, found once with a plain search (not timed).
    std::vector<std::pair<std::size_t, std::size_t>> token_places;
    std::vector<std::string> passwords;
    std::string file_path;
    std::string file_text;
    std::string scratch_path;
    std::array<std::uint8_t, 33> key{};

    explicit EvpFloor(std::size_t entries) {
        const BenchVault vault = bench_vault(entries);
        if (base64url_decode_strict(vault.key, key) != 32u) {
            throw std::runtime_error("bad benchmark key");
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
        file_path = vault.file_path;
        file_text = read_whole_file(file_path, PasswordManager::password_file_limit);
        std::size_t from = 0;
        for (const auto& token : bench_tokens(vault)) {
            // In file order, so each search starts where the last token ended.
            const std::size_t at = file_text.find(token, from);
            if (at == std::string::npos) {
                throw std::runtime_error("a benchmark token is not in its file");
            }
            token_places.emplace_back(at, token.size());
            from = at + token.size();
        }
        passwords = bench_passwords(entries);
        scratch_path = vault.file_path + ".floor";
    }
    ~EvpFloor() {
        EVP_MAC_CTX_free(mac);
        EVP_CIPHER_CTX_free(encrypt);
        EVP_CIPHER_CTX_free(decrypt);
        std::filesystem::remove(scratch_path);
        std::filesystem::remove(scratch_path + ".new");
    }
    EvpFloor(const EvpFloor&) = delete;
    EvpFloor& operator=(const EvpFloor&) = delete;

    void sign(const std::uint8_t* data, std::size_t size, std::uint8_t* out) {
        std::size_t written = 0;
        EVP_MAC_init(mac, nullptr, 0, nullptr);
        EVP_MAC_update(mac, data, size);
        EVP_MAC_final(mac, out, &written, 32);
    }
};

EvpFloor& evp_floor(std::size_t entries) {
    static std::map<std::size_t, std::unique_ptr<EvpFloor>> floors;
    auto& floor = floors[entries];
    if (!floor) {
        floor = std::make_unique<EvpFloor>(entries);
    }
    return *floor;
}

// Per token: Base64url decoding, HMAC-SHA256 over the signed part and its constant-time
// comparison, AES-128-CBC decryption with padding.
struct TokenOpener {
    std::array<std::uint8_t, 4096> token{};
    std::array<std::uint8_t, 4096> out{};
    std::array<std::uint8_t, 32> mac{};

    void open(EvpFloor& floor, std::string_view text) {
        const std::size_t size = base64url_decode_strict(text, token).value();
        floor.sign(token.data(), size - 32, mac.data());
        benchmark::DoNotOptimize(CRYPTO_memcmp(mac.data(), token.data() + size - 32, 32));
        int body = 0;
        int tail = 0;
        EVP_DecryptInit_ex2(floor.decrypt, nullptr, nullptr, token.data() + 9, nullptr);
        EVP_DecryptUpdate(floor.decrypt, out.data(), &body, token.data() + 25,
                          static_cast<int>(size - 25 - 32));
        EVP_DecryptFinal_ex(floor.decrypt, out.data() + body, &tail);
        benchmark::DoNotOptimize(out.data());
    }
};

// Reads the whole file, then opens each token in it.
void BM_FloorOpen(benchmark::State& state) {
    auto& floor = evp_floor(entries_of(state));
    TokenOpener opener;
    for (auto _ : state) {
        const std::string text =
            read_whole_file(floor.file_path, PasswordManager::password_file_limit);
        for (const auto& [at, length] : floor.token_places) {
            opener.open(floor, std::string_view(text).substr(at, length));
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// For information: the same, but the file read in pieces of 1 MiB as the store reads it (no
// file-sized buffer to fault in), each token opened once it is wholly in view.
void BM_FloorOpenInPieces(benchmark::State& state) {
    auto& floor = evp_floor(entries_of(state));
    TokenOpener opener;
    constexpr std::size_t piece = std::size_t{1} << 20;
    for (auto _ : state) {
        FileReader file(floor.file_path, PasswordManager::password_file_limit);
        std::string buffer(piece + opener.token.size() * 2, '\0');
        std::size_t base = 0;  // the file offset of buffer[0]
        std::size_t filled = 0;
        auto next = floor.token_places.begin();
        for (;;) {
            const std::size_t got = file.read(buffer.data() + filled, buffer.size() - filled);
            filled += got;
            for (; next != floor.token_places.end() && next->first + next->second <= base + filled;
                 ++next) {
                opener.open(floor,
                            std::string_view(buffer).substr(next->first - base, next->second));
            }
            if (got == 0) {
                break;
            }
            // Only a token cut by the piece's end is kept.
            const std::size_t keep =
                next == floor.token_places.end() ? filled : std::min(filled, next->first - base);
            std::memmove(buffer.data(), buffer.data() + keep, filled - keep);
            base += keep;
            filled -= keep;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Every password encrypted afresh (AES-128-CBC with padding under a random IV, the cipher
// fetched and keyed once; HMAC-SHA256 from a copy of one keyed context), each token
// Base64url-encoded into the laid-out text; then the text written to a new file, fsynced, renamed
// over the old one, and the folder fsynced: what any save of this file that renews every token
// costs.
void BM_FloorSave(benchmark::State& state) {
    auto& floor = evp_floor(entries_of(state));
    EVP_CIPHER* aes = EVP_CIPHER_fetch(nullptr, "AES-128-CBC", nullptr);
    EVP_CIPHER_CTX* encrypt = EVP_CIPHER_CTX_new();
    // Keyed once; each token sets only its IV.
    EVP_EncryptInit_ex2(encrypt, aes, floor.key.data() + 16, nullptr, nullptr);
    const auto sites = bench_sites(entries_of(state));
    std::array<std::uint8_t, 4096> token{};
    std::array<unsigned char, 8192> text64{};
    const std::string folder = std::filesystem::path(floor.scratch_path).parent_path().string();
    const std::string fresh = floor.scratch_path + ".new";
    for (auto _ : state) {
        std::string text = "{";
        text.reserve(floor.file_text.size());
        for (std::size_t i = 0; i < floor.passwords.size(); ++i) {
            const std::string& password = floor.passwords[i];
            token[0] = 0x80;
            for (int b = 0; b < 8; ++b) {
                token[1 + b] = static_cast<std::uint8_t>(1700000000u >> (56 - 8 * b));
            }
            RAND_bytes(token.data() + 9, 16);
            int body = 0;
            int tail = 0;
            EVP_EncryptInit_ex2(encrypt, nullptr, nullptr, token.data() + 9, nullptr);
            EVP_EncryptUpdate(encrypt, token.data() + 25, &body,
                              reinterpret_cast<const unsigned char*>(password.data()),
                              static_cast<int>(password.size()));
            EVP_EncryptFinal_ex(encrypt, token.data() + 25 + body, &tail);
            const std::size_t signed_size = 25 + static_cast<std::size_t>(body + tail);
            EVP_MAC_CTX* mac = EVP_MAC_CTX_dup(floor.mac);
            std::size_t written = 0;
            EVP_MAC_update(mac, token.data(), signed_size);
            EVP_MAC_final(mac, token.data() + signed_size, &written, 32);
            EVP_MAC_CTX_free(mac);
            const int encoded =
                EVP_EncodeBlock(text64.data(), token.data(), static_cast<int>(signed_size + 32));
            for (int c = 0; c < encoded; ++c) {
                text64[c] = text64[c] == '+' ? '-' : text64[c] == '/' ? '_' : text64[c];
            }
            text += i == 0 ? "\n    \"" : ",\n    \"";
            text += sites[i];
            text += "\": \"";
            text.append(reinterpret_cast<const char*>(text64.data()),
                        static_cast<std::size_t>(encoded));
            text += '"';
        }
        text += "\n}";

        const int fd = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const bool written =
            fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) &&
            ::fsync(fd) == 0;
        if (fd >= 0) {
            ::close(fd);
        }
        const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
        if (!written || ::rename(fresh.c_str(), floor.scratch_path.c_str()) != 0 || dir < 0 ||
            ::fsync(dir) != 0) {
            state.SkipWithError("the floor's write failed");
        }
        if (dir >= 0) {
            ::close(dir);
        }
    }
    EVP_CIPHER_CTX_free(encrypt);
    EVP_CIPHER_free(aes);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
}

// Opening also near the file-size limit's end of the range.
void open_sizes(benchmark::internal::Benchmark* b) {
    sizes(b);
    b->Arg(300000);
}

}  // namespace

BENCHMARK(BM_Open)->Apply(open_sizes);
BENCHMARK(BM_Save)->Apply(sizes);
BENCHMARK(BM_FloorOpen)->Apply(open_sizes);
BENCHMARK(BM_FloorOpenInPieces)->Apply(open_sizes);
BENCHMARK(BM_FloorSave)->Apply(sizes);

BENCHMARK_MAIN();
