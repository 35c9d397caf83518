/*
 * Decides from the arguments and the display whether the program goes on. The first help or
 * version option settles the answer before the display is checked, so both work without one.
 */
#include "common/cli/command_line.h"

#include <cstdlib>
#include <ostream>
#include <string_view>

#include "common/cli/program_version.h"
#include "common/net/asset_config.h"

const char* system_environment(const char* name) {
    // The pointer belongs to the environment, and a later setenv may invalidate it; copy a value
    // that must last.
    return std::getenv(name);
}

namespace {

void print_help(const ProgramAbout& about, std::ostream& out) {
    out << "Usage: " << about.name << " [--help | --version]\n\n" << about.summary << "\n";
    if (!about.details.empty()) {
        out << "\n" << about.details << "\n";
    }
    out << "\nOptions:\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n"
           "\nIt reads no other options and no settings files; it fetches its assets from\n"
        << asset_config::base_url << ".\n";
}

}  // namespace

std::optional<int> answer_command_line(const ProgramAbout& about, int argc, const char* const* argv,
                                       std::ostream& out, std::ostream& err,
                                       const EnvironmentLookup& environment) {
    // Starts past the program name. Other arguments are passed over without an error, so "x
    // --version" still prints the version.
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            print_help(about, out);
            // The stream also remembers earlier failed writes, so output lost anywhere in the text
            // gives status 1.
            return out.flush() ? 0 : 1;
        }
        if (argument == "--version") {
            out << about.name << " (Morvishware) " << program_version << "\n";
            return out.flush() ? 0 : 1;
        }
    }
    if (!display_available(environment)) {
        err << about.name
            << ": cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not set)\n";
        return 1;
    }
    return std::nullopt;
}
