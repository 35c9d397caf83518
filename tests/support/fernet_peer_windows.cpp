// The peer run through run_redirected.py with its standard input and output on files in a
// temporary folder of the test's (removed at once), since under wine no pipe reaches it.
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/fernet_peer.h"
#include "tests/support/peer_paths.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line ends as they were written. A file that cannot be opened gives an empty
// string, not an exception.
std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Runs the peer with `arguments` (whose paths are already the peer's) and `input`; gives its
// standard output.
std::string run_peer(const std::vector<std::string>& arguments, const std::string& input) {
    // The guard declared next removes this folder on each way out, the throws below included. It
    // uses the error_code form of remove_all, since an exception leaving its destructor would end
    // the program.
    const fs::path folder = make_temp_folder("fernet-peer");
    struct Remove {
        fs::path folder;
        ~Remove() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } remove{folder};
    // The temporary stream is destroyed at the end of this statement, so the input is flushed and
    // closed before the peer starts.
    std::ofstream(folder / "stdin", std::ios::binary) << input;
    // The runner script's own three files come first, then the command it is to run, which the
    // peer's arguments complete.
    std::vector<std::string> argv = {PEER_PYTHON,
                                     RUN_REDIRECTED_SCRIPT,
                                     peer_path(folder / "stdin"),
                                     peer_path(folder / "stdout"),
                                     peer_path(folder / "status"),
                                     PEER_PYTHON,
                                     FERNET_PEER_SCRIPT};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    start_detached_peer(argv);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The detached peer cannot be waited for, so the appearance of this file stands for its end.
    // Both result files are read right afterwards, which needs the status to be written last and
    // to appear whole.
    while (!fs::exists(folder / "status")) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("the Fernet peer did not finish in time");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Compared as exact text: "0" passes, while an empty file or "0" with a line feed counts as a
    // failure.
    if (read_all(folder / "status") != "0") {
        throw std::runtime_error("the Fernet peer failed with status " +
                                 read_all(folder / "status"));
    }
    // The returned string is built before the guard's destructor deletes the file.
    return read_all(folder / "stdout");
}

}  // namespace

void fernet_peer_make_files(const std::string& key_path, const std::string& file_path,
                            const std::string& entries_json, bool reuse_key) {
    // Paths are converted here because run_peer passes its arguments on untouched.
    std::vector<std::string> arguments = {"make-files", peer_path(key_path), peer_path(file_path)};
    if (reuse_key) {
        arguments.push_back("--reuse-key");
    }
    // The output is of no use here; a failure arrives as an exception.
    run_peer(arguments, entries_json);
}

std::string fernet_peer_decrypt_all(const std::string& key_path, const std::string& file_path) {
    return run_peer({"decrypt-all", peer_path(key_path), peer_path(file_path)}, {});
}
