#include <iostream>

#include "common/cli/command_line.h"
#include "vault/platform/elevation.h"
#include "vault/ui/brindlock_about.h"
#include "vault/ui/vault_program.h"

int main(int argc, char** argv) {
    if (const auto status =
            answer_command_line(brindlock_about, argc, argv, std::cout, std::cerr)) {
        return *status;
    }
    return run_brindlock(argc, argv, system_admin_query, system_launcher);
}
