#pragma once

#include <functional>
#include <iosfwd>
#include <optional>
#include <string_view>

// What --help says about one program.
struct ProgramAbout {
    std::string_view name;     // the command, "brindlock"
    std::string_view summary;  // one sentence: what the program is
    std::string_view details;  // further paragraphs, may be empty
};

// Reads one environment variable; nullptr when it is not set.
using EnvironmentLookup = std::function<const char*(const char*)>;
const char* system_environment(const char* name);

// True when the toolkit has somewhere to open a window: on Linux a display named by
// DISPLAY or WAYLAND_DISPLAY, or a platform chosen by QT_QPA_PLATFORM.
bool display_available(const EnvironmentLookup& environment);

// Called first thing in main, before any privilege check or toolkit start-up. Answers --help
// and --version on `out`, and refuses a start without a display in one line on `err`. Gives
// the exit status when the program should end now; nothing when it should go on.
std::optional<int> answer_command_line(const ProgramAbout& about, int argc, const char* const* argv,
                                       std::ostream& out, std::ostream& err,
                                       const EnvironmentLookup& environment = system_environment);
