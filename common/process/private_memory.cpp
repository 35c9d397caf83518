/*
 * Turns a failure to close off the process's memory into a diagnostic line, so the caller carries
 * on.
 */
#include "common/process/private_memory.h"

#include "common/text/diagnostic_line.h"

void keep_secrets_in_process() {
    if (const std::optional<std::string> failure = make_memory_private()) {
        write_diagnostic_line("Cannot keep other programs out of this program's memory: " +
                              *failure);
    }
}
