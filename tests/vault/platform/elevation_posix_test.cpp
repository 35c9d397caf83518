// The POSIX system calls behind the elevation seam: the effective user, /proc/self/exe and
// pkexec as a child that is waited for.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vault/platform/elevation.h"

namespace {

using Args = std::vector<std::string>;

TEST(IsAdmin, SystemQueryIsTheEffectiveUserId) {
    EXPECT_EQ(system_admin_query(), ::geteuid() == 0);
}

TEST(ProgramStartTest, StartPathIsMadeAbsoluteAndExecutableIsTheRunningOne) {
    char name[] = "some/relative/brindlock";
    char a[] = "a";
    char b[] = "b c";
    char* argv[] = {name, a, b, nullptr};
    const ProgramStart start = current_program_start(3, argv);
    EXPECT_EQ(start.start_path,
              (std::filesystem::current_path() / "some/relative/brindlock").string());
    EXPECT_EQ(start.executable, std::filesystem::canonical("/proc/self/exe").string());
    EXPECT_EQ(start.arguments, (Args{"a", "b c"}));
}

// Standard input is /dev/null for the life of the object. From a terminal the launcher first
// starts polkit's terminal agent, which a stand-in pkexec needs not.
class NoTerminalInput {
  public:
    NoTerminalInput() : saved_(::dup(STDIN_FILENO)) {
        const int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        ::dup2(nothing, STDIN_FILENO);
        ::close(nothing);
    }
    ~NoTerminalInput() {
        ::dup2(saved_, STDIN_FILENO);
        ::close(saved_);
    }
    NoTerminalInput(const NoTerminalInput&) = delete;
    NoTerminalInput& operator=(const NoTerminalInput&) = delete;

  private:
    int saved_;
};

// A stand-in pkexec first on PATH for the life of the object: it writes its arguments to
// `record`, one a line, and ends as FAKE_PKEXEC_END says (an exit status, or a signal's name).
class FakePkexec {
  public:
    FakePkexec() {
        const std::string script = folder() + "/pkexec";
        {
            std::ofstream out(script);
            out << "#!/bin/sh\n"
                << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record() << "'\n"
                << "printf \"$FAKE_PKEXEC_SAYS\" >&2\n"
                << "if [ -n \"$FAKE_PKEXEC_LEAVES\" ]; then\n"
                << "  sleep 600 </dev/null >/dev/null & echo $! > \"$FAKE_PKEXEC_LEAVES\"\nfi\n"
                << "case \"$FAKE_PKEXEC_END\" in [A-Z]*) kill -s \"$FAKE_PKEXEC_END\" $$;; esac\n"
                << "exit \"$FAKE_PKEXEC_END\"\n";
        }
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        ::setenv("PATH", (folder() + ":" + saved_path_).c_str(), 1);
    }
    ~FakePkexec() {
        ::setenv("PATH", saved_path_.c_str(), 1);
        ::unsetenv("FAKE_PKEXEC_END");
    }
    std::string folder() const { return dir_.path().toStdString(); }
    std::string record() const { return folder() + "/arguments"; }
    Args recorded() const {
        std::ifstream in(record());
        Args lines;
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

  private:
    QTemporaryDir dir_;
    std::string saved_path_;
    NoTerminalInput no_terminal_;
};

// The real launcher: pkexec is its child and is waited for (what it wrote is there when the
// call returns), the argument vector arrives intact (no shell in between), a dismissed prompt
// is told apart from the elevated program's own end (or one from outside, SIGTERM), and
// pkexec's failure to ask or a crash of the elevated program is a failure that carries what was
// said on standard error.
TEST(SystemLauncher, WaitsForPkexecAndTellsARefusalFromAnEndAndAFailure) {
    FakePkexec pkexec;
    ::setenv("DISPLAY", ":7", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    ::setenv("FAKE_PKEXEC_SAYS", "first line\nError creating textual authentication agent", 1);
    struct Case {
        const char* end;
        std::optional<RelaunchOutcome> outcome;  // none: a failure
    };
    const Case cases[] = {
        {"0", RelaunchOutcome::handed_over},
        {"1", RelaunchOutcome::handed_over},
        {"TERM", RelaunchOutcome::handed_over},
        {"126", RelaunchOutcome::declined},
        {"127", std::nullopt},
        {"ABRT", std::nullopt},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(pkexec.record());
        ::setenv("FAKE_PKEXEC_END", c.end, 1);
        const auto launch = [] {
            return system_launcher("/opt/vault/brindlock", {"/opt/vault/brindlock", "a b", "'c'"});
        };
        if (c.outcome) {
            EXPECT_EQ(launch(), *c.outcome) << c.end;
        } else {
            try {
                launch();
                ADD_FAILURE() << c.end << ": no failure";
            } catch (const std::runtime_error& e) {
                EXPECT_NE(std::string(e.what()).find(
                              "It said: Error creating textual authentication agent"),
                          std::string::npos)
                    << e.what();
            }
        }
        const Args lines = pkexec.recorded();
        ASSERT_GE(lines.size(), 6u) << c.end;
        EXPECT_EQ(Args(lines.begin(), lines.begin() + 3),
                  (Args{"--keep-cwd", "/usr/bin/env", "DISPLAY=:7"}))
            << c.end;
        EXPECT_EQ(Args(lines.end() - 4, lines.end()),
                  (Args{"/opt/vault/brindlock", "/opt/vault/brindlock", "a b", "'c'"}))
            << c.end;
    }
    ::unsetenv("FAKE_PKEXEC_SAYS");
}

// A program the elevated instance left behind may keep the error pipe open: the wait ends
// with pkexec's child, not with the pipe.
TEST(SystemLauncher, AnErrorPipeHeldByAnotherProcessDoesNotHoldTheWait) {
    FakePkexec pkexec;
    ::setenv("FAKE_PKEXEC_END", "0", 1);
    const std::string left = pkexec.folder() + "/left";
    ::setenv("FAKE_PKEXEC_LEAVES", left.c_str(), 1);
    EXPECT_EQ(system_launcher("/opt/vault/brindlock", {"/opt/vault/brindlock"}),
              RelaunchOutcome::handed_over);
    ::unsetenv("FAKE_PKEXEC_LEAVES");
    pid_t sleeper = 0;
    std::ifstream(left) >> sleeper;
    ASSERT_GT(sleeper, 0);
    ::kill(sleeper, SIGTERM);
}

TEST(SystemLauncher, MissingPkexecIsAFailure) {
    const NoTerminalInput no_terminal;
    QTemporaryDir empty;
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    ::setenv("PATH", empty.path().toLocal8Bit().constData(), 1);
    EXPECT_THROW(system_launcher("/opt/vault/brindlock", {"/opt/vault/brindlock"}),
                 std::runtime_error);
    ::setenv("PATH", saved.c_str(), 1);
}

}  // namespace
