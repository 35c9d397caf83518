// The POSIX system calls behind the elevation seam: the effective user, /proc/self/exe and
// pkexec as a child that is waited for.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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

// A stand-in pkexec first on PATH for the life of the object: it writes its arguments to
// `record`, one a line, and ends as FAKE_PKEXEC_END says (an exit status, or "signal").
class FakePkexec {
  public:
    FakePkexec() {
        const std::string script = folder() + "/pkexec";
        {
            std::ofstream out(script);
            out << "#!/bin/sh\n"
                << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record() << "'\n"
                << "if [ \"$FAKE_PKEXEC_END\" = signal ]; then kill -TERM $$; fi\n"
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
};

// The real launcher: pkexec is its child and is waited for (what it wrote is there when the
// call returns), the argument vector arrives intact (no shell in between), and pkexec's own
// refusals are told apart from the elevated program's end, whatever that was.
TEST(SystemLauncher, WaitsForPkexecAndTellsARefusalFromAnEnd) {
    FakePkexec pkexec;
    ::setenv("DISPLAY", ":7", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    struct Case {
        const char* end;
        RelaunchOutcome outcome;
    };
    const Case cases[] = {
        {"0", RelaunchOutcome::handed_over},      {"1", RelaunchOutcome::handed_over},
        {"signal", RelaunchOutcome::handed_over}, {"126", RelaunchOutcome::declined},
        {"127", RelaunchOutcome::declined},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(pkexec.record());
        ::setenv("FAKE_PKEXEC_END", c.end, 1);
        EXPECT_EQ(system_launcher("/opt/vault/brindlock", {"/opt/vault/brindlock", "a b", "'c'"}),
                  c.outcome)
            << c.end;
        const Args lines = pkexec.recorded();
        ASSERT_GE(lines.size(), 6u) << c.end;
        EXPECT_EQ(Args(lines.begin(), lines.begin() + 3),
                  (Args{"--keep-cwd", "/usr/bin/env", "DISPLAY=:7"}))
            << c.end;
        EXPECT_EQ(Args(lines.end() - 4, lines.end()),
                  (Args{"/opt/vault/brindlock", "/opt/vault/brindlock", "a b", "'c'"}))
            << c.end;
    }
}

TEST(SystemLauncher, MissingPkexecIsAFailure) {
    QTemporaryDir empty;
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    ::setenv("PATH", empty.path().toLocal8Bit().constData(), 1);
    EXPECT_THROW(system_launcher("/opt/vault/brindlock", {"/opt/vault/brindlock"}),
                 std::runtime_error);
    ::setenv("PATH", saved.c_str(), 1);
}

}  // namespace
