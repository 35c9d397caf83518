// The POSIX system calls behind the elevation seam: the effective user, /proc/self/exe and
// the detached pkexec.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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

// The real launcher with a stand-in pkexec found on PATH: the argument vector arrives intact
// (no shell in between) and the call does not wait for the elevated program.
TEST(SystemLauncher, StartsPkexecDetachedWithTheArgumentVector) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string folder = dir.path().toStdString();
    const std::string record = folder + "/arguments";
    const std::string fake = folder + "/pkexec";
    {
        std::ofstream script(fake);
        script << "#!/bin/sh\n"
               << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record << ".tmp'\n"
               << "mv '" << record << ".tmp' '" << record << "'\n";
    }
    std::filesystem::permissions(fake, std::filesystem::perms::owner_all);
    const char* old_path = std::getenv("PATH");
    const std::string saved = old_path ? old_path : "";
    ::setenv("PATH", (folder + ":" + saved).c_str(), 1);
    ::setenv("DISPLAY", ":7", 1);
    ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_NO_THROW(
        system_launcher("/opt/vault/brindlock", {"/opt/vault/brindlock", "a b", "'c'"}));
    ::setenv("PATH", saved.c_str(), 1);

    // The stand-in runs on its own; wait (bounded) for what it wrote.
    for (int i = 0; i < 500 && !std::filesystem::exists(record); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::ifstream in(record);
    Args lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], "/usr/bin/env");
    EXPECT_EQ(lines[1], "DISPLAY=:7");
    EXPECT_EQ(Args(lines.end() - 3, lines.end()), (Args{"/opt/vault/brindlock", "a b", "'c'"}));
    EXPECT_EQ(lines[lines.size() - 4], "/opt/vault/brindlock");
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
