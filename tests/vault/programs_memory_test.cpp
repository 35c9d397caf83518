// The running programs, as the user's other processes see them: the generator and the elevated
// vault cannot be read or attached to from the first moment a secret could exist, while the
// vault's first, unprivileged instance stays open, since pkexec's caller check reads its /proc
// entries and it never holds a secret.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "tests/support/forked_child.h"
#include "tests/support/table_rows.h"
#include "tests/support/unprivileged_user.h"
#include "vault/ui/vault_program.h"

namespace {

using namespace std::chrono_literals;

enum class Program { generator, elevated_vault, first_vault_instance };

struct Row {
    const char* name;
    Program program;
    bool closed;
    friend void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }
};

class ProgramsMemoryTest : public ::testing::TestWithParam<Row> {};

// The build folder may sit in a folder only its owner enters (a home of mode 0700): the
// generator runs from a copy in a fresh temporary folder that every user may enter.
struct ProgramCopy {
    QTemporaryDir dir;
    std::string path;
    std::string failure;
};

void copy_generator(ProgramCopy& copy) {
    const QString target = copy.dir.filePath("morvishgen");
    if (!copy.dir.isValid() || !QFile::copy(MORVISHGEN, target) ||
        ::chmod(copy.dir.path().toLocal8Bit().constData(), 0755) != 0 ||
        ::chmod(target.toLocal8Bit().constData(), 0755) != 0) {
        copy.failure = "cannot copy " MORVISHGEN " into a temporary folder";
        return;
    }
    copy.path = target.toStdString();
}

// Starts the program as a child of this process; `signal_fd` gets a byte when the vault's
// first instance asks for its relaunch.
pid_t start(Program program, const std::string& folder, const std::string& generator,
            int signal_fd) {
    const pid_t pid = ::fork();
    if (pid != 0) {
        return pid;
    }
    if (::chdir(folder.c_str()) != 0) {
        ::_exit(2);
    }
    ::setenv("HOME", folder.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    ::setenv("TMPDIR", folder.c_str(), 1);
    if (program == Program::generator) {
        ::execl(generator.c_str(), generator.c_str(), static_cast<char*>(nullptr));
        ::_exit(3);
    }
    char name[] = "brindlock";
    char* argv[] = {name, nullptr};
    const bool elevated = program == Program::elevated_vault;
    // The elevated vault waits in its first real box; the first instance in its relaunch.
    run_brindlock(
        1, argv, [elevated] { return elevated; },
        [signal_fd](const std::string&, const std::vector<std::string>&) -> RelaunchOutcome {
            const char byte = 'r';
            (void)!::write(signal_fd, &byte, 1);
            for (;;) {
                ::pause();
            }
        });
    ::_exit(4);
}

// Waits until `pid`'s memory file belongs to root, as it does once the process is closed.
bool became_closed(pid_t pid) {
    const std::string entry = "/proc/" + std::to_string(pid) + "/mem";
    for (auto waited = 0ms; waited < 60s; waited += 20ms) {
        struct stat info {};
        if (::stat(entry.c_str(), &info) == 0 && info.st_uid == 0) {
            return true;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST_P(ProgramsMemoryTest, OtherProcessesOfTheUserCannotReadOrAttach) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the processes as an unprivileged user";
    }
    const Row row = GetParam();
    QTemporaryDir dir;
    ASSERT_EQ(::chown(dir.path().toLocal8Bit().constData(), unprivileged_uid, unprivileged_gid), 0);
    const std::string folder = dir.path().toStdString();
    ProgramCopy generator;
    if (row.program == Program::generator) {
        copy_generator(generator);
        ASSERT_EQ(generator.failure, "");
    }

    const std::string result = run_in_child([&]() -> std::string {
        if (std::string failure = become_unprivileged(); !failure.empty()) {
            return failure;
        }
        // Changing the user made this process non-dumpable, which its children would inherit;
        // back to how any process of the user starts.
        if (::prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0) {
            return "cannot make the process dumpable again";
        }
        // Said at once, rather than as a program that never starts.
        if (!generator.path.empty() && ::access(generator.path.c_str(), X_OK) != 0) {
            return "the unprivileged user cannot run " + generator.path + " (" +
                   std::strerror(errno) + "): is the temporary folder private?";
        }
        if (::access(folder.c_str(), R_OK | W_OK | X_OK) != 0) {
            return "the unprivileged user cannot use " + folder + " (" + std::strerror(errno) +
                   "): is the temporary folder private?";
        }
        ChildFindings findings;
        int relaunch[2];
        if (::pipe(relaunch) != 0) {
            return "cannot make a pipe";
        }
        const pid_t pid = start(row.program, folder, generator.path, relaunch[1]);
        ::close(relaunch[1]);
        if (row.closed) {
            findings.expect(became_closed(pid), "the program never closed its memory");
        } else {
            char byte = 0;
            findings.expect(::read(relaunch[0], &byte, 1) == 1, "the relaunch was never asked for");
            // Still open after the relaunch request.
            const std::string entry = "/proc/" + std::to_string(pid) + "/mem";
            struct stat info {};
            findings.expect(::stat(entry.c_str(), &info) == 0 && info.st_uid == unprivileged_uid,
                            "the first instance's memory file is not the user's");
        }

        const std::string mem = "/proc/" + std::to_string(pid) + "/mem";
        const int fd = ::open(mem.c_str(), O_RDONLY);
        findings.expect((fd >= 0) == !row.closed,
                        row.closed ? "its memory file opened" : "its memory file did not open");
        if (fd >= 0) {
            ::close(fd);
        }
        const long attached = ::ptrace(PTRACE_ATTACH, pid, nullptr, nullptr);
        findings.expect((attached == 0) == !row.closed,
                        row.closed ? "a debugger attached" : "no debugger could attach");
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        return findings.text;
    });
    EXPECT_EQ(result, "");
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramsMemoryTest,
                         ::testing::Values(Row{"Generator", Program::generator, true},
                                           Row{"ElevatedVault", Program::elevated_vault, true},
                                           Row{"FirstVaultInstance", Program::first_vault_instance,
                                               false}),
                         RowName());

}  // namespace
