#include "vault/ui/vault_program.h"

#include <QApplication>
#include <QWidget>
#include <exception>
#include <iostream>
#include <optional>

#include "vault/ui/qt_dialogs.h"
#include "vault/ui/vault_window.h"

int run_brindlock(int argc, char** argv, const AdminQuery& admin_query, const Launcher& launch) {
    if (!is_admin(admin_query, std::cout)) {
        return elevate_privileges(current_program_start(argc, argv), launch, std::cout);
    }
    QApplication application(argc, argv);
    QWidget master;
    QtDialogs dialogs(master);
    return run_vault_window(master, dialogs);
}

int run_vault_window(QWidget& master, Dialogs& dialogs, const LogoSource& logo) {
    std::optional<App> app;
    try {
        app.emplace(master, dialogs, logo);
    } catch (const std::exception& e) {
        // VaultOpenError names the file and the problem; anything else (the random source
        // failing, say) is reported the same way rather than ending the program unseen.
        dialogs.critical("Cannot Open Vault", e.what());
        return 1;
    }
    master.show();
    return QApplication::exec();
}
