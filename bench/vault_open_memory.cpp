// Peak memory of opening a password file: prints how much the process's peak resident set
// grows while PasswordManager::load_passwords reads the given file, and the file's size.
//
//     vault_open_memory KEY_FILE PASSWORD_FILE
//
// The store is opened first with the key file alone (so OpenSSL and Qt's file code are set
// up), then the kernel's peak mark is reset (/proc/self/clear_refs) and the file is loaded:
// the figure is the growth over what the process held before the load.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "bench/pick_existing_dialogs.h"
#include "vault/store/password_manager.h"

namespace {

// A field of /proc/self/status in kB ("VmHWM", "VmRSS").
long status_kb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    throw std::runtime_error("no " + field + " in /proc/self/status");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vault_open_memory KEY_FILE PASSWORD_FILE\n";
        return 2;
    }
    try {
        PickExistingDialogs dialogs(argv[1], "");
        PasswordManager store(dialogs);
        store.password_file_path = argv[2];
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = status_kb("VmHWM");
        store.load_passwords();
        const long after = status_kb("VmHWM");
        std::cout << "entries " << store.passwords.size() << " file_bytes "
                  << std::filesystem::file_size(argv[2]) << " peak_growth_bytes "
                  << (after - before) * 1024 << "\n";
    } catch (const std::exception& e) {
        std::cerr << "vault_open_memory: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
