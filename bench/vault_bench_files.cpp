/*
 * Builds repeatable vaults on disk and supplies their contents as plain lists. Sites and passwords
 * are computed from the entry index alone, so both lists line up by position. The key and tokens
 * are random and come from the files, which bench_vault must have put in place before bench_tokens
 * reads them.
 */
#include "bench/vault_bench_files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "common/files/atomic_write.h"
#include "common/files/read_file.h"
#include "vault/format/fernet.h"
#include "vault/format/password_file.h"

namespace {

std::filesystem::path bench_dir() {
    const char* dir = std::getenv("VAULT_BENCH_DIR");
    // An empty variable counts as unset.
    return dir != nullptr && *dir != '\0' ? std::filesystem::path(dir)
                                          : std::filesystem::temp_directory_path();
}

std::string site_name(std::size_t i) {
    char site[40];
    // Even a 20-digit index needs only 38 bytes with the terminator, so nothing is cut.
    std::snprintf(site, sizeof site, "site-%06zu.example.com", i);
    return site;
}

}  // namespace

std::vector<std::string> bench_sites(std::size_t entries) {
    std::vector<std::string> sites;
    sites.reserve(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        sites.push_back(site_name(i));
    }
    return sites;
}

std::vector<std::string> bench_passwords(std::size_t entries) {
    std::vector<std::string> passwords;
    passwords.reserve(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        std::string password;
        for (std::size_t j = 0; j < 20; ++j) {
            // Stays within 0x21 to 0x7E. Entry 0 starts "!." (offsets 0 and 104729 % 94 = 13);
            // passwords repeat every 94 entries.
            password += static_cast<char>(0x21 + (i * 7919 + j * 104729) % 94);
        }
        passwords.push_back(std::move(password));
    }
    return passwords;
}

BenchVault bench_vault(std::size_t entries) {
    const std::string stem = (bench_dir() / ("vault-" + std::to_string(entries))).string();
    BenchVault vault{{}, stem + ".key", stem + ".json"};
    // Needs both files, since tokens open only under their own key; if either is missing, both are
    // made anew. Contents aren't compared with the current generators, so delete old files after
    // changing those.
    if (std::filesystem::exists(vault.key_path) && std::filesystem::exists(vault.file_path)) {
        vault.key = read_whole_file(vault.key_path, 4096);
        return vault;
    }
    vault.key = Fernet::generate_key();
    const Fernet fernet(vault.key);
    const std::vector<std::string> passwords = bench_passwords(entries);
    TokenEntries tokens;
    tokens.reserve(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        tokens.emplace_back(site_name(i), fernet.encrypt(passwords[i]));
    }
    write_file_atomically(vault.key_path, vault.key);
    write_file_atomically(vault.file_path, format_password_file(tokens));
    return vault;
}

std::vector<std::string> bench_tokens(const BenchVault& vault) {
    std::vector<std::string> tokens;
    for (auto& [site, token] : parse_password_file(read_whole_file(vault.file_path, 1u << 30))) {
        tokens.push_back(std::move(token));
    }
    return tokens;
}
