// Peak memory of opening a password file as the program opens it: prints how much the
// process's peak resident set grows, and the file's size.
//
//     vault_open_memory store|window KEY_FILE PASSWORD_FILE
//
// store:  the opening sequence alone (the key file and the password file picked in their
//         dialogs, the entries loaded);
// window: the same, then the vault window on it, shown (offscreen) with its site list.
// Qt, OpenSSL and the window's look are set up first by opening and closing a window on an
// empty vault in memory; then the kernel's peak mark is reset (/proc/self/clear_refs) and the
// file is opened: the figure is the growth over what the process held before.
#include <QApplication>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "bench/pick_existing_dialogs.h"
#include "bench/process_status.h"
#include "vault/store/password_manager.h"
#include "vault/ui/logo_source.h"
#include "vault/ui/vault_window.h"

namespace {

LogoSource no_logo() {
    LogoSource logo;
    logo.url = "https://127.0.0.1:9/logo.png";
    return logo;
}

// Opens the window on the dialogs' vault, shows it and lets its first events pass; gives how
// many entries it held.
std::size_t open_window(Dialogs& dialogs) {
    QWidget master;
    App app(master, dialogs, no_logo());
    master.show();
    if (!QTest::qWaitForWindowExposed(&master)) {
        throw std::runtime_error("the window was not shown");
    }
    QTest::qWait(50);
    return app.manager.passwords.size();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc == 4 ? argv[1] : "";
    if (mode != "store" && mode != "window") {
        std::cerr << "usage: vault_open_memory store|window KEY_FILE PASSWORD_FILE\n";
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    QApplication application(qt_argc, argv);
    try {
        PickExistingDialogs in_memory(argv[2], "");
        in_memory.allow_warnings();
        open_window(in_memory);

        PickExistingDialogs dialogs(argv[2], argv[3]);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = status_kb("VmHWM");
        std::size_t entries = 0;
        if (mode == "store") {
            const PasswordManager store(dialogs);
            entries = store.passwords.size();
        } else {
            // The peak mark keeps the window's highest use after it has closed.
            entries = open_window(dialogs);
        }
        const long after = status_kb("VmHWM");
        std::cout << "entries " << entries << " file_bytes " << std::filesystem::file_size(argv[3])
                  << " peak_growth_bytes " << (after - before) * 1024 << "\n";
    } catch (const std::exception& e) {
        std::cerr << "vault_open_memory: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
