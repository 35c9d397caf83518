#include "common/cli/command_line.h"

// A Windows session always has a desktop to open a window on.
bool display_available(const EnvironmentLookup&) {
    return true;
}
