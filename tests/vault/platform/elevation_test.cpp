#include "vault/platform/elevation.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <stdexcept>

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

}  // namespace
