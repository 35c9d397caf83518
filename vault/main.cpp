#include "common/start/diagnostics_console.h"
#include "common/start/trusted_loading.h"
#include "vault/platform/elevation.h"
#include "vault/ui/vault_program.h"

int main(int argc, char** argv) {
    show_diagnostics_on_console();
    load_code_only_from_trusted_places();
    return run_brindlock(argc, argv, system_admin_query, system_launcher);
}
