#include "common/cli/command_line.h"

namespace {

bool is_set(const EnvironmentLookup& environment, const char* name) {
    const char* value = environment(name);
    return value != nullptr && *value != '\0';
}

}  // namespace

bool display_available(const EnvironmentLookup& environment) {
    // A platform chosen by name (offscreen, vnc, ...) reports its own failures.
    return is_set(environment, "DISPLAY") || is_set(environment, "WAYLAND_DISPLAY") ||
           is_set(environment, "QT_QPA_PLATFORM");
}
