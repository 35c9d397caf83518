// The peer behind pipes, so that the tests' passwords touch no other file.
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "tests/support/fernet_peer.h"

namespace {

// Within single quotes the shell takes everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shell_quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) {
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return out + "'";
}

// popen hands the text to a shell, so each word is quoted on its own to keep spaces and special
// characters in paths intact.
std::string peer_command(const std::vector<std::string>& arguments) {
    std::string command = shell_quoted(PEER_PYTHON) + " " + shell_quoted(FERNET_PEER_SCRIPT);
    for (const std::string& argument : arguments) {
        command += " " + shell_quoted(argument);
    }
    return command;
}

}  // namespace

void fernet_peer_make_files(const std::string& key_path, const std::string& file_path,
                            const std::string& entries_json, bool reuse_key) {
    std::vector<std::string> arguments = {"make-files", key_path, file_path};
    if (reuse_key) {
        arguments.push_back("--reuse-key");
    }
    const std::string command = peer_command(arguments);
    FILE* pipe = ::popen(command.c_str(), "w");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot start " + command);
    }
    // A short write is only noted here, since throwing at once would skip pclose and leave the
    // peer unreaped.
    const bool written =
        std::fwrite(entries_json.data(), 1, entries_json.size(), pipe) == entries_json.size();
    // pclose stands first in the condition so that it runs even after a short write. It gives the
    // peer its end of input, waits for it and returns its status, or -1 on failure.
    if (::pclose(pipe) != 0 || !written) {
        throw std::runtime_error("the Fernet peer failed: " + command);
    }
}

std::string fernet_peer_decrypt_all(const std::string& key_path, const std::string& file_path) {
    const std::string command = peer_command({"decrypt-all", key_path, file_path});
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        throw std::runtime_error("cannot start " + command);
    }
    std::string output;
    char chunk[4096];
    // fread gives 0 at the end or on an error. The count goes to append because chunk is not
    // null-terminated.
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
        output.append(chunk, got);
    }
    // The peer's status is known only now, so output already collected from a failed run is
    // dropped by the throw.
    if (::pclose(pipe) != 0) {
        throw std::runtime_error("the Fernet peer failed: " + command);
    }
    return output;
}
