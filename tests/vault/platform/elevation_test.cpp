/*
 * Checks the text building and decisions of the elevation code without starting a process or
 * needing administrator rights. The quoting, pkexec and policy tests compare returned text or
 * argument lists with exact expected values. The admin and relaunch tests pass in lambdas for the
 * system query, the launcher and the error reporter, and a string stream for the output, so each
 * outcome can be forced and its messages read back.
 */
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
    // No arguments give empty text, unlike one empty argument, which must appear as a pair of
    // quotes to survive.
    EXPECT_EQ(windows_parameter_text({}), "");
}

TEST(Pkexec, KeepsTheFolderAndPassesEveryArgumentAsItsOwnElement) {
    const std::map<std::string, std::string> environment{
        {"DISPLAY", ":1"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}, {"HOME", "/home/u"}};
    // An unset variable is nullopt, which keeps it distinct from one set to an empty string.
    const auto lookup = [&](const std::string& name) -> std::optional<std::string> {
        const auto it = environment.find(name);
        return it == environment.end() ? std::nullopt : std::optional(it->second);
    };
    // The first element is the start path, so it follows the executable in the expected commands.
    // The shell characters must come through unquoted, since each argument is its own element.
    const Args arguments{"/opt/vault/brindlock", "a b", "$(x); 'y'"};
    // From a build folder: the generic action, which clears the environment, so the display
    // variables that are set travel through env.
    EXPECT_EQ(pkexec_command("/opt/vault/brindlock", arguments, lookup),
              (Args{"pkexec", "--keep-cwd", "/usr/bin/env", "DISPLAY=:1",
                    "XDG_RUNTIME_DIR=/run/user/1000", "/opt/vault/brindlock",
                    "/opt/vault/brindlock", "a b", "$(x); 'y'"}));
    // Installed: the program's own action, which keeps the display itself.
    EXPECT_EQ(pkexec_command("/usr/bin/brindlock", arguments, lookup, true),
              (Args{"pkexec", "--keep-cwd", "/usr/bin/brindlock", "/opt/vault/brindlock", "a b",
                    "$(x); 'y'"}));
}

TEST(Pkexec, TheOwnActionIsUsedOnlyForTheExecutableItNames) {
    const std::string policy =
        "<action id=\"org.morvishware.brindlock.run\">\n"
        "  <annotate key=\"org.freedesktop.policykit.exec.path\">/usr/bin/brindlock</annotate>\n"
        "</action>\n";
    EXPECT_TRUE(polkit_policy_names(policy, "/usr/bin/brindlock"));
    EXPECT_FALSE(polkit_policy_names(policy, "/usr/local/bin/brindlock"));
    // A prefix of the named path must not match, so a plain substring search would not do.
    EXPECT_FALSE(polkit_policy_names(policy, "/usr/bin/brind"));
    // An empty path is found in any text by a substring search, so it needs its own refusal.
    EXPECT_FALSE(polkit_policy_names(policy, ""));
    EXPECT_FALSE(polkit_policy_names("", "/usr/bin/brindlock"));
}

TEST(IsAdmin, GivesTheQuerysAnswer) {
    std::ostringstream out;
    EXPECT_TRUE(is_admin([] { return true; }, out));
    EXPECT_FALSE(is_admin([] { return false; }, out));
    // A plain "no" is an answer, not an error, so nothing is printed.
    EXPECT_EQ(out.str(), "");
}

TEST(IsAdmin, AFailedCheckIsReportedAndCountsAsNotAdmin) {
    std::ostringstream out;
    // The return type is spelled out because a body that only throws would be deduced as void.
    EXPECT_FALSE(is_admin([]() -> bool { throw std::runtime_error("shell32 is missing"); }, out));
    EXPECT_EQ(out.str(), "Error checking admin status: shell32 is missing\n");
}

TEST(ElevatePrivileges, HandsOverTheAbsoluteStartPathAndTheArguments) {
    // The executable and start path differ so that a mix-up shows: the first is what gets
    // launched, the second leads the arguments.
    const ProgramStart start{"/opt/vault/brindlock", "/home/u/bin/vault", {"a", "b"}};
    std::string executable;
    Args arguments;
    std::ostringstream out;
    EXPECT_EQ(elevate_privileges(
                  start,
                  [&](const std::string& e, const Args& a) {
                      executable = e;
                      arguments = a;
                      return RelaunchOutcome::handed_over;
                  },
                  out),
              0);
    EXPECT_EQ(executable, "/opt/vault/brindlock");
    EXPECT_EQ(arguments, (Args{"/home/u/bin/vault", "a", "b"}));
    EXPECT_EQ(out.str(), "");
}

TEST(ElevatePrivileges, AFailedRelaunchIsReportedAndStillEndsWithZero) {
    std::ostringstream out;
    std::string reported;
    EXPECT_EQ(elevate_privileges(
                  {"/x", "/x", {}},
                  [](const std::string&, const Args&) -> RelaunchOutcome {
                      throw std::runtime_error("cannot start pkexec");
                  },
                  out, [&](const std::string& reason) { reported = reason; }),
              0);
    EXPECT_EQ(out.str(), "Failed to elevate privileges: cannot start pkexec\n");
    // The callback gets the bare reason, while the stream adds a prefix and a newline.
    EXPECT_EQ(reported, "cannot start pkexec");
}

// A refusal arrives as a return value, not an exception, so it reaches neither the stream nor the
// callback.
TEST(ElevatePrivileges, ADeclinedPromptEndsSilentlyWithZero) {
    std::ostringstream out;
    bool reported = false;
    EXPECT_EQ(elevate_privileges(
                  {"/x", "/x", {}},
                  [](const std::string&, const Args&) { return RelaunchOutcome::declined; }, out,
                  [&](const std::string&) { reported = true; }),
              0);
    EXPECT_EQ(out.str(), "");
    EXPECT_FALSE(reported);
}

}  // namespace
