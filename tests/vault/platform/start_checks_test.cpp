// The program's start without administrator rights: the elevated relaunch is handed the
// program's absolute start path and arguments, and this instance ends with status 0 without
// a window, whether the relaunch started, was declined or failed; only a relaunch that could
// not be asked for is also shown in a critical box.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <stdexcept>

#include "tests/support/scripted_dialogs.h"
#include "vault/platform/elevation.h"
#include "vault/ui/vault_program.h"

namespace {

using Args = std::vector<std::string>;

// Collects what the program writes to standard output.
class CoutCapture {
  public:
    CoutCapture() : old_(std::cout.rdbuf(captured_.rdbuf())) {}
    ~CoutCapture() { std::cout.rdbuf(old_); }
    std::string text() const { return captured_.str(); }

  private:
    std::ostringstream captured_;
    std::streambuf* old_;
};

struct Outcome {
    const char* name;
    std::function<RelaunchOutcome()> launcher_behaviour;
    std::string output;
    std::vector<ShownDialog> boxes;
};

ShownDialog cannot_start(const std::string& reason) {
    return critical_box("Cannot Start Brindlock",
                        "Brindlock needs administrator rights, and starting it again with them "
                        "failed: " +
                            reason + "\n\nBrindlock will close now.");
}

TEST(StartChecks, WithoutRightsTheProgramHandsOverAndEndsWithZero) {
    const std::vector<Outcome> outcomes = {
        {"relaunch started", [] { return RelaunchOutcome::handed_over; }, "", {}},
        // A refusal at the prompt is the user's answer: nothing to report.
        {"relaunch declined", [] { return RelaunchOutcome::declined; }, "", {}},
        {"relaunch failed",
         []() -> RelaunchOutcome { throw std::runtime_error("cannot start pkexec"); },
         "Failed to elevate privileges: cannot start pkexec\n",
         {cannot_start("cannot start pkexec")}},
    };
    for (const Outcome& outcome : outcomes) {
        char name[] = "bin/brindlock";
        char a[] = "a";
        char b[] = "b";
        char* argv[] = {name, a, b, nullptr};
        std::string executable;
        Args arguments;
        int status = -1;
        ScriptedDialogs dialogs;
        for (const ShownDialog& box : outcome.boxes) {
            dialogs.expect_critical(box.title);
        }
        CoutCapture output;
        status = run_brindlock(
            3, argv, [] { return false; },
            [&](const std::string& e, const Args& args) {
                executable = e;
                arguments = args;
                return outcome.launcher_behaviour();
            },
            &dialogs);
        EXPECT_EQ(dialogs.shown(), outcome.boxes) << outcome.name;
        EXPECT_EQ(status, 0) << outcome.name;
        EXPECT_EQ(QCoreApplication::instance(), nullptr) << outcome.name;
#ifdef _WIN32
        // Windows reads the start from the wide command line, not from argv (tested apart).
        const ProgramStart start = current_program_start(3, argv);
        EXPECT_EQ(executable, start.executable);
        EXPECT_EQ(arguments, relaunch_arguments(start)) << outcome.name;
#else
        EXPECT_EQ(executable, std::filesystem::canonical("/proc/self/exe").string());
        EXPECT_EQ(arguments,
                  (Args{(std::filesystem::current_path() / "bin/brindlock").string(), "a", "b"}))
            << outcome.name;
#endif
        EXPECT_EQ(output.text(), outcome.output) << outcome.name;
    }
}

TEST(StartChecks, AFailedAdminCheckIsReportedAndLeadsToTheRelaunch) {
    char name[] = "/opt/brindlock";
    char* argv[] = {name, nullptr};
    bool launched = false;
    CoutCapture output;
    const int status = run_brindlock(
        1, argv, []() -> bool { throw std::runtime_error("IsUserAnAdmin cannot be found"); },
        [&](const std::string&, const Args& args) {
            launched = true;
#ifdef _WIN32
            EXPECT_EQ(args, relaunch_arguments(current_program_start(1, argv)));
#else
            EXPECT_EQ(args, (Args{"/opt/brindlock"}));
#endif
            return RelaunchOutcome::handed_over;
        });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(launched);
    EXPECT_EQ(QCoreApplication::instance(), nullptr);
    EXPECT_EQ(output.text(), "Error checking admin status: IsUserAnAdmin cannot be found\n");
}

// An instance that a relaunch started and that still lacks rights (UAC switched off, say) says
// so instead of starting yet another instance.
TEST(StartChecks, AnInstanceStartedByARelaunchDoesNotRelaunchAgain) {
    char name[] = "/opt/brindlock";
    char* argv[] = {name, nullptr};
    ::qputenv("BRINDLOCK_RELAUNCHED", "1");
    bool launched = false;
    ScriptedDialogs dialogs;
    dialogs.expect_critical("Cannot Start Brindlock");
    CoutCapture output;
    const int status = run_brindlock(
        1, argv, [] { return false; },
        [&](const std::string&, const Args&) {
            launched = true;
            return RelaunchOutcome::handed_over;
        },
        &dialogs);
    ::qunsetenv("BRINDLOCK_RELAUNCHED");
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(launched);
    EXPECT_EQ(dialogs.shown(),
              std::vector<ShownDialog>{cannot_start("the new instance still has none")});
    EXPECT_EQ(output.text(), "Failed to elevate privileges: the new instance still has none\n");
}

}  // namespace
