#include "vault/platform/elevation.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace {

using Args = std::vector<std::string>;

TEST(WindowsQuoting, EachArgumentSurvivesTheCommandLineRules) {
    struct Case {
        std::string argument;
        std::string quoted;
    };
    const Case cases[] = {
        {R"(C:\Tools\vault.exe)", R"(C:\Tools\vault.exe)"},
        {"a", "a"},
        {"", R"("")"},
        {"two words", R"("two words")"},
        {"tab\there", "\"tab\there\""},
        {R"(say "hi")", R"("say \"hi\"")"},
        {R"(a\"b)", R"("a\\\"b")"},
        {R"(C:\Program Files\)", R"("C:\Program Files\\")"},
        {R"(C:\Program Files\Vault\x.exe)", R"("C:\Program Files\Vault\x.exe")"},
        {R"(a\\b)", R"(a\\b)"},
        {R"(trailing\\)", R"(trailing\\)"},
        {R"(\\server\share\a b\\)", R"("\\server\share\a b\\\\")"},
        {"caf\u00e9 \u0416", "\"caf\u00e9 \u0416\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(windows_quote_argument(c.argument), c.quoted) << c.argument;
    }
}

TEST(WindowsQuoting, ParameterTextIsThePathThenTheArgumentsJoinedBySpaces) {
    EXPECT_EQ(windows_parameter_text({R"(C:\Tools\vault.exe)", "a", "b"}),
              R"(C:\Tools\vault.exe a b)");
    EXPECT_EQ(windows_parameter_text({R"(C:\My Tools\vault.exe)", "a b", ""}),
              R"("C:\My Tools\vault.exe" "a b" "")");
    EXPECT_EQ(windows_parameter_text({}), "");
}

TEST(Pkexec, PassesTheSetDisplayVariablesAndEveryArgumentAsItsOwnElement) {
    const std::map<std::string, std::string> environment{
        {"DISPLAY", ":1"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}, {"HOME", "/home/u"}};
    const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
        const auto it = environment.find(name);
        return it == environment.end() ? std::nullopt : std::optional(it->second);
    };
    EXPECT_EQ(pkexec_command("/opt/vault/brindlock", {"/opt/vault/brindlock", "a b", "$(x); 'y'"},
                             lookup),
              (Args{"pkexec", "/usr/bin/env", "DISPLAY=:1", "XDG_RUNTIME_DIR=/run/user/1000",
                    "/opt/vault/brindlock", "/opt/vault/brindlock", "a b", "$(x); 'y'"}));
}

TEST(IsAdmin, GivesTheQuerysAnswer) {
    std::ostringstream out;
    EXPECT_TRUE(is_admin([] { return true; }, out));
    EXPECT_FALSE(is_admin([] { return false; }, out));
    EXPECT_EQ(out.str(), "");
}

TEST(IsAdmin, AFailedCheckIsReportedAndCountsAsNotAdmin) {
    std::ostringstream out;
    EXPECT_FALSE(is_admin([]() -> bool { throw std::runtime_error("shell32 is missing"); }, out));
    EXPECT_EQ(out.str(), "Error checking admin status: shell32 is missing\n");
}

TEST(IsAdmin, SystemQueryIsTheEffectiveUserId) {
    EXPECT_EQ(system_admin_query(), ::geteuid() == 0);
}

TEST(ElevatePrivileges, HandsOverTheAbsoluteStartPathAndTheArguments) {
    const ProgramStart start{"/opt/vault/brindlock", "/home/u/bin/vault", {"a", "b"}};
    std::string executable;
    Args arguments;
    std::ostringstream out;
    EXPECT_EQ(elevate_privileges(
                  start,
                  [&](const std::string& e, const Args& a) {
                      executable = e;
                      arguments = a;
                  },
                  out),
              0);
    EXPECT_EQ(executable, "/opt/vault/brindlock");
    EXPECT_EQ(arguments, (Args{"/home/u/bin/vault", "a", "b"}));
    EXPECT_EQ(out.str(), "");
}

TEST(ElevatePrivileges, AFailedRelaunchIsReportedAndStillEndsWithZero) {
    std::ostringstream out;
    EXPECT_EQ(elevate_privileges(
                  {"/x", "/x", {}},
                  [](const std::string&, const Args&) {
                      throw std::runtime_error("The operation was cancelled");
                  },
                  out),
              0);
    EXPECT_EQ(out.str(), "Failed to elevate privileges: The operation was cancelled\n");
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
