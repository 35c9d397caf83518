#include <iostream>

#include "common/cli/command_line.h"
#include "common/start/diagnostics_console.h"
#include "common/start/trusted_loading.h"
#include "vault/platform/elevation.h"
#ifndef _WIN32
#include "vault/platform/accessibility_bus.h"
#include "vault/platform/session_settings.h"
#endif
#include "vault/ui/brindlock_about.h"
#include "vault/ui/vault_program.h"

int main(int argc, char** argv) {
    restrict_library_search();
    show_diagnostics_on_console();
#ifndef _WIN32
    // An elevated instance's display and look come from the session that started it.
    take_session_settings();
    // Screen readers reach it over the user's accessibility bus.
    take_accessibility_bus();
#endif
    if (const auto status =
            answer_command_line(brindlock_about, argc, argv, std::cout, std::cerr)) {
        return *status;
    }
    load_code_only_from_trusted_places();
    return run_brindlock(argc, argv, system_admin_query, system_launcher);
}
