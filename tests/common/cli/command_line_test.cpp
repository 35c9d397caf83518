/*
 * Runs answer_command_line inside the test process on a fixed program description, with the
 * environment and both output streams replaced, so the machine's real variables play no part. A
 * test hands run an argument list and a map of variables, then checks what comes back: an exit
 * status or none, and the text for each stream. No status means the program should go on to open
 * its window. The tests pin that help and version are answered even where no display exists, and
 * that a start without one ends with status 1.
 */
#include "common/cli/command_line.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "common/cli/program_version.h"
#include "tests/support/table_rows.h"

namespace {

constexpr ProgramAbout about{"tool", "tool, a thing that does one thing.", "More about it."};

struct Outcome {
    std::optional<int> status;
    std::string out;
    std::string err;
};

Outcome run(std::vector<const char*> arguments, std::map<std::string, std::string> environment) {
    // The program name takes the place of argv[0], so {"--version"} arrives as argc 2. No null
    // pointer follows the last argument, as one would in main, so the list must be read by its
    // count.
    arguments.insert(arguments.begin(), "tool");
    std::ostringstream out;
    std::ostringstream err;
    const auto lookup = [&](const char* name) -> const char* {
        const auto found = environment.find(name);
        // Null for a name not in the map, as getenv gives, keeps an unset variable apart from one
        // set to "".
        return found == environment.end() ? nullptr : found->second.c_str();
    };
    const auto status = answer_command_line(about, static_cast<int>(arguments.size()),
                                            arguments.data(), out, err, lookup);
    return {status, out.str(), err.str()};
}

const std::map<std::string, std::string> no_display{{"HOME", "/home/someone"}};

}  // namespace

TEST(CommandLine, HelpAndVersionAnswerWithoutADisplay) {
    const Outcome version = run({"--version"}, no_display);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tool (Morvishware) " + std::string(program_version) + "\n");
    EXPECT_EQ(version.err, "");

    for (const char* help : {"--help", "-h"}) {
        const Outcome shown = run({"-platform", "xcb", help}, no_display);
        EXPECT_EQ(shown.status, 0) << help;
        // rfind from position 0 can match only at the start, so a result of 0 means the text
        // begins with this usage line.
        EXPECT_EQ(shown.out.rfind("Usage: tool [--help | --version]\n\ntool, a thing", 0), 0u)
            << shown.out;
        EXPECT_NE(shown.out.find("More about it."), std::string::npos);
        EXPECT_NE(shown.out.find("--version  show the version and exit"), std::string::npos);
        EXPECT_EQ(shown.err, "");
    }
}

#ifndef _WIN32
// A Windows session always has a desktop: only elsewhere can a display be missing.
TEST(CommandLine, WithoutADisplayTheProgramSaysSoInOneLineAndEnds) {
    const Outcome refused = run({}, no_display);
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "tool: cannot open a window: no display (DISPLAY and WAYLAND_DISPLAY are not set)\n");
}
#endif

#ifndef _WIN32
struct DisplayRow {
    const char* name;
    std::map<std::string, std::string> environment;
    bool starts;
    friend void PrintTo(const DisplayRow& row, std::ostream* os) { *os << row.name; }
};

class DisplayTable : public ::testing::TestWithParam<DisplayRow> {};

TEST_P(DisplayTable, StartsOnlyWithSomewhereToOpenAWindow) {
    const Outcome started = run({"--unknown-to-us"}, GetParam().environment);
    if (GetParam().starts) {
        EXPECT_EQ(started.status, std::nullopt);
        EXPECT_EQ(started.err, "");
    } else {
        EXPECT_EQ(started.status, 1);
    }
    EXPECT_EQ(started.out, "");
}

// A variable set to an empty string counts as no display, and a chosen Qt platform is enough
// without one.
INSTANTIATE_TEST_SUITE_P(
    Environments, DisplayTable,
    ::testing::Values(DisplayRow{"X11", {{"DISPLAY", ":0"}}, true},
                      DisplayRow{"Wayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, true},
                      DisplayRow{"ChosenPlatform", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
                      DisplayRow{"EmptyValues", {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, false},
                      DisplayRow{"Nothing", {}, false}),
    RowName());
#endif
