/*
 * Applies independent measures and gathers their failures in one text. A failed core-file limit
 * does not stop the next measure from being tried, so two failures come out joined as "first;
 * second.".
 */
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "common/process/private_memory.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

std::optional<std::string> make_memory_private() {
    std::string failures;
    // The hard limit too, so nothing later in the run can raise it again.
    const rlimit no_core{0, 0};
    if (::setrlimit(RLIMIT_CORE, &no_core) != 0) {
        failures += std::string("setting the core-file size limit to zero failed (") +
                    std::strerror(errno) + ")";
    }
#ifdef __linux__
    if (::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        failures += std::string(failures.empty() ? "" : "; ") +
                    "making the process non-dumpable failed (" + std::strerror(errno) + ")";
    }
#else
    // Outside Linux this text is added on every call, so the result there is never nullopt.
    failures += std::string(failures.empty() ? "" : "; ") +
                "this system has no way to refuse other processes' debuggers";
#endif
    if (failures.empty()) {
        return std::nullopt;
    }
    return failures + ".";
}
