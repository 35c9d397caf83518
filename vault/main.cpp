#include "vault/platform/elevation.h"
#include "vault/ui/vault_program.h"

int main(int argc, char** argv) {
    return run_brindlock(argc, argv, system_admin_query, system_launcher);
}
