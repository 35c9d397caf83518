#pragma once

#include "vault/platform/elevation.h"
#include "vault/store/dialogs.h"
#include "vault/ui/logo_source.h"

class QWidget;

// The whole vault program: the privilege check (handing over to an elevated instance and
// ending with status 0 when rights are missing, before any window exists), then the main
// window and its event loop. Gives the process's exit status.
int run_brindlock(int argc, char** argv, const AdminQuery& admin_query, const Launcher& launch);

// The vault window on `master` with its logo from `logo`: opens the store through `dialogs`,
// shows the window and runs the event loop until it is closed. A vault that cannot be opened
// is reported in a critical box and gives 1. Needs a QApplication.
int run_vault_window(QWidget& master, Dialogs& dialogs, const LogoSource& logo = {});
