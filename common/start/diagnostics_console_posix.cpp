/*
 * Gives the call an empty body, so callers need no platform check.
 */
#include "common/start/diagnostics_console.h"

void show_diagnostics_on_console() {}
