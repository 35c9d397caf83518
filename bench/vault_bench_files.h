#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The benchmark vaults: N entries, site i "site-NNNNNN.example.com" with a 20-character
// printable ASCII password from a fixed sequence (bench/vault_peer.py builds the same), under
// one key per N.
struct BenchVault {
    std::string key;        // the key file's content
    std::string key_path;   // $VAULT_BENCH_DIR/vault-N.key
    std::string file_path;  // $VAULT_BENCH_DIR/vault-N.json
};

// The vault of `entries` entries; its two files are written once and then reused.
BenchVault bench_vault(std::size_t entries);

// The sites of the N-entry vault, in order (plain ASCII: JSON writes them as they are).
std::vector<std::string> bench_sites(std::size_t entries);

// The passwords of the N-entry vault, in site order.
std::vector<std::string> bench_passwords(std::size_t entries);

// The token texts of the vault's file, in file order.
std::vector<std::string> bench_tokens(const BenchVault& vault);
