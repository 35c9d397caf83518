// Another process of the same user tries to read a secret out of a process, to attach to it as
// a debugger, and makes it crash: a process closed with make_memory_private refuses the first
// two and leaves no core file; the same process left open allows both and leaves one, so each
// check can see what it looks for.
#include "common/process/private_memory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>

#include "tests/support/forked_child.h"
#include "tests/support/table_rows.h"
#include "tests/support/unprivileged_user.h"

namespace {

namespace fs = std::filesystem;

// The secret the target holds, at the same address in the forked target as here.
char secret[] = "a password the target holds";

struct Row {
    const char* name;
    bool closed;
    friend void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }
};

class PrivateMemoryTest : public ::testing::TestWithParam<Row> {};

bool any_core_in(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().rfind("core", 0) == 0) {
            return true;
        }
    }
    return false;
}

TEST_P(PrivateMemoryTest, OtherProcessesOfTheUserCanNeitherReadNorAttachNorGetACore) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the processes as an unprivileged user";
    }
    const Row row = GetParam();
    QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    // The crashing target writes its core here, as the unprivileged user.
    ASSERT_EQ(::chown(folder.c_str(), unprivileged_uid, unprivileged_gid), 0);

    const std::string result = run_in_child([&]() -> std::string {
        if (std::string failure = become_unprivileged(); !failure.empty()) {
            return failure;
        }
        // Changing the user made this process non-dumpable, which its children would inherit;
        // back to how any process of the user starts.
        if (::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0) {
            return "cannot make the process dumpable again";
        }
        ChildFindings findings;
        // A core would be written if nothing prevented it.
        rlimit cores{};
        ::getrlimit(RLIMIT_CORE, &cores);
        cores.rlim_cur = cores.rlim_max;
        ::setrlimit(RLIMIT_CORE, &cores);
        if (cores.rlim_max == 0) {
            return "SKIP: this machine allows no core files at all";
        }

        int ready[2];
        if (::pipe(ready) != 0) {
            return "cannot make a pipe";
        }
        const pid_t target = ::fork();
        if (target == 0) {
            ::close(ready[0]);
            if (::chdir(folder.c_str()) != 0) {
                ::_exit(2);
            }
            char state = 'y';
            if (row.closed) {
                state = make_memory_private() ? 'n' : 'y';
            }
            // The kernel's own crash, not a sanitizer's report.
            ::signal(SIGSEGV, SIG_DFL);
            (void)!::write(ready[1], &state, 1);
            for (;;) {
                ::pause();
            }
        }
        ::close(ready[1]);
        char state = 0;
        findings.expect(::read(ready[0], &state, 1) == 1 && state == 'y',
                        "the target could not close its memory");

        // Reading the secret through /proc.
        const std::string mem = "/proc/" + std::to_string(target) + "/mem";
        const int fd = ::open(mem.c_str(), O_RDONLY);
        if (row.closed) {
            findings.expect(fd < 0 && (errno == EACCES || errno == EPERM),
                            "the target's memory file opened");
        } else {
            char read_back[sizeof secret] = {};
            findings.expect(
                fd >= 0 &&
                    ::pread(fd, read_back, sizeof read_back, reinterpret_cast<off_t>(secret)) ==
                        static_cast<ssize_t>(sizeof read_back) &&
                    std::strcmp(read_back, secret) == 0,
                "the open target's secret could not be read (the check is blind)");
        }
        if (fd >= 0) {
            ::close(fd);
        }

        // Attaching as a debugger, as the target's own parent.
        const long attached = ::ptrace(PTRACE_ATTACH, target, nullptr, nullptr);
        const int attach_error = errno;
        if (attached == 0) {
            int status = 0;
            ::waitpid(target, &status, 0);
            ::ptrace(PTRACE_DETACH, target, nullptr, nullptr);
        }
        if (row.closed) {
            findings.expect(attached != 0 && attach_error == EPERM, "a debugger attached");
        } else {
            findings.expect(attached == 0, "no debugger could attach to the open target");
        }

        // A crash.
        ::kill(target, SIGSEGV);
        int status = 0;
        ::waitpid(target, &status, 0);
        findings.expect(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV,
                        "the target did not crash");
        const bool core = WCOREDUMP(status) || any_core_in(folder);
        if (row.closed) {
            findings.expect(!core, "the crash left a core file");
        } else {
#ifndef __SANITIZE_ADDRESS__
            // AddressSanitizer turns core files off in every process it runs.
            findings.expect(core, "the open target's crash left no core file (the check is blind)");
#endif
        }
        return findings.text;
    });
    if (result.rfind("SKIP: ", 0) == 0) {
        GTEST_SKIP() << result.substr(6);
    }
    EXPECT_EQ(result, "");
}

INSTANTIATE_TEST_SUITE_P(Targets, PrivateMemoryTest,
                         ::testing::Values(Row{"Closed", true}, Row{"LeftOpen", false}), RowName());

}  // namespace
