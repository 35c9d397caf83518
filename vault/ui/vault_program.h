#pragma once

#include <string>

#include "vault/platform/elevation.h"
#include "vault/store/dialogs.h"
#include "vault/ui/logo_source.h"

class QWidget;

// The whole vault program: the privilege check (handing over to an elevated instance and
// ending with status 0 when rights are missing, before any window exists), then the main
// window and its event loop. Gives the process's exit status. Qt is given the program's name
// alone, never the caller's options. An instance that was itself started by a relaunch and
// still lacks rights does not relaunch again: it shows the box below.
//
// A relaunch that cannot start is shown in a critical box before the program ends (besides
// its line on standard output), through `relaunch_dialogs` when given, else through Qt's own
// boxes; started from a desktop menu, the line alone would be seen by nobody.
int run_brindlock(int argc, char** argv, const AdminQuery& admin_query, const Launcher& launch,
                  Dialogs* relaunch_dialogs = nullptr);

// The box for a relaunch that could not start, with the failure's text.
void report_failed_relaunch(Dialogs& dialogs, const std::string& reason);

// The vault window on `master` with its logo from `logo`: opens the store through `dialogs`,
// shows the window and runs the event loop until it is closed. A vault that cannot be opened
// is reported in a critical box and gives 1. Needs a QApplication.
int run_vault_window(QWidget& master, Dialogs& dialogs, const LogoSource& logo = {});
