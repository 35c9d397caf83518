#include "vault/ui/vault_program.h"

#include <QApplication>
#include <QWidget>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "common/process/private_memory.h"
#include "common/start/qt_arguments.h"
#include "common/ui/program_identity.h"
#include "vault/ui/qt_dialogs.h"
#ifndef _WIN32
#include "vault/platform/accessibility_bus.h"
#include "vault/platform/session_settings.h"
#endif
#include "vault/ui/vault_window.h"

namespace {

// The menu entry's desktop file, without ".desktop".
constexpr const char* brindlock_desktop_file = "org.morvishware.Brindlock";

}  // namespace

int run_brindlock(int argc, char** argv, const AdminQuery& admin_query, const Launcher& launch,
                  Dialogs* relaunch_dialogs) {
    QtArguments qt_arguments(argc > 0 ? argv[0] : nullptr, "brindlock");
    if (!is_admin(admin_query, std::cout)) {
        std::optional<std::string> failure;
        int status = 0;
        if (started_by_relaunch()) {
            // Rights were asked for once and this instance still lacks them (UAC switched off,
            // say): asking again would start instances without end.
            failure = "the new instance still has none";
            std::cout << "Failed to elevate privileges: " << *failure << std::endl;
        } else {
            status = elevate_privileges(current_program_start(argc, argv), launch, std::cout,
                                        [&](const std::string& reason) { failure = reason; });
        }
        if (failure) {
            if (relaunch_dialogs) {
                report_failed_relaunch(*relaunch_dialogs, *failure);
            } else {
                QApplication application(qt_arguments.argc(), qt_arguments.argv());
                identify_program(brindlock_desktop_file, "brindlock");
                QWidget owner;
                QtDialogs dialogs(owner);
                report_failed_relaunch(dialogs, *failure);
            }
        }
        return status;
    }
    settle_elevated_working_folder();
    // Only here: the first instance holds no secret, and pkexec's caller check reads its
    // /proc entries, which a non-dumpable process would close.
    keep_secrets_in_process();
#ifndef _WIN32
    // A runtime folder of the instance's own, gone when it ends.
    const struct RuntimeFolder {
        std::string path = make_private_runtime_folder();
        ~RuntimeFolder() { remove_private_runtime_folder(path); }
    } runtime_folder;
#endif
    QApplication application(qt_arguments.argc(), qt_arguments.argv());
#ifndef _WIN32
    wake_accessibility_bridge();
#endif
    identify_program(brindlock_desktop_file, "brindlock");
    QWidget master;
    QtDialogs dialogs(master);
    return run_vault_window(master, dialogs);
}

void report_failed_relaunch(Dialogs& dialogs, const std::string& reason) {
    dialogs.critical("Cannot Start Brindlock",
                     "Brindlock needs administrator rights, and starting it again with them "
                     "failed: " +
                         reason + "\n\nBrindlock will close now.");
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
