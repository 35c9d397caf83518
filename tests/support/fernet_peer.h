#pragma once

#include <string>

// Python's `cryptography`, the independent Fernet peer (tests/support/fernet_peer.py). Paths
// are named as this process names them. Both throw std::runtime_error when the peer cannot run
// or fails.

// The peer writes a key file (a new key; with `reuse_key` the one already in `key_path`) and a
// password file of `entries_json`, a JSON list of [site, password] pairs.
void fernet_peer_make_files(const std::string& key_path, const std::string& file_path,
                            const std::string& entries_json, bool reuse_key = false);

// The password file's entries as the peer decrypts them: a JSON list of [site, password].
std::string fernet_peer_decrypt_all(const std::string& key_path, const std::string& file_path);
