// The advisory file lock and the atomic writer's leftover names, on real files.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "common/files/atomic_write.h"
#include "common/files/atomic_write_leftovers.h"
#include "common/files/file_lock.h"
#include "common/files/read_file.h"

namespace {

using std::chrono::milliseconds;

// Gives each test a folder of its own with a vault.json holding "{}". The file has to exist before
// any test begins, since a lock on a missing file is refused.
class FileLockTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    // Built from dir, so it must stay declared after it: members are initialized in the order they
    // are declared.
    std::string path = dir.filePath("vault.json").toStdString();

    void SetUp() override { write_file_atomically(path, "{}"); }

    // Whether another holder could take the lock now.
    bool free_now() const {
        try {
            // A wait of zero makes the probe answer at once. If it gets the lock, it gives it back
            // on return, so asking leaves the file as free as it was.
            const FileLock probe(path, milliseconds(0));
            return true;
        } catch (const LockError&) {
            return false;
        }
    }
};

TEST_F(FileLockTest, OneHolderAtATimeUntilItGoes) {
    {
        const FileLock held(path);
        try {
            // Both locks are in one process, so this also pins that the lock belongs to its holder
            // and not to the process. A lock that the system keeps per process would be granted
            // twice here.
            const FileLock second(path, milliseconds(0));
            ADD_FAILURE() << "a second exclusive lock was granted";
        } catch (const LockError& e) {
            EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("locked for too long"), std::string::npos);
        }
    }
    EXPECT_TRUE(free_now());
}

TEST_F(FileLockTest, AWaiterGetsTheFileTheHolderRenamedIn) {
    std::future<void> waiter;
    {
        const FileLock held(path);
        waiter = std::async(std::launch::async, [&] {
            const FileLock mine(path);
            // Held on the file the path names now: nobody else can have it.
            EXPECT_FALSE(free_now());
        });
        // The write puts a new file under the name while the waiter may already have the old one
        // open. A lock on that old file would guard nothing, so the waiter has to end up on the
        // new one; its own probe, which opens the path afresh, would otherwise succeed.
        write_file_atomically(path, "{\n}");
    }
    // Called only after the block has released the lock, because the waiter cannot finish before
    // that. It also rethrows a LockError from the other thread, so a waiter that ran out of time
    // fails the test.
    waiter.get();
    EXPECT_TRUE(free_now());
}

#ifndef _WIN32
TEST_F(FileLockTest, AKilledHolderLeavesNoLockBehind) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child takes the lock after the fork, so the parent has no share in it. It never leaves
    // this branch: no destructor runs, and only the kill can end the lock.
    if (child == 0) {
        const FileLock held(path);
        (void)!::write(ready[1], "x", 1);
        for (;;) {
            ::pause();
        }
    }
    char byte = 0;
    // Blocks until the child writes its byte, which it does after taking the lock, so no guessed
    // delay is needed before the probe.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_FALSE(free_now());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been waited for by now, so its descriptors are closed. Probed straight after
    // the kill, the lock could still be there.
    EXPECT_TRUE(free_now());
}
#else
// Starts the helper built beside this test program, holding the lock on `locked`, and waits
// until it says it holds it.
PROCESS_INFORMATION start_holder(const std::string& locked, const std::string& ready) {
    std::wstring self(32768, L'\0');
    // The call returns the length without the closing null, so the resize cuts the buffer down to
    // the path itself.
    self.resize(GetModuleFileNameW(nullptr, self.data(), DWORD(self.size())));
    const auto helper = std::filesystem::path(self).parent_path() / "hold_lock.exe";
    // Kept in a writable string because CreateProcessW may change the command line in place. The
    // quotes keep a path with blanks as one argument.
    std::wstring command = QString("\"%1\" \"%2\" \"%3\"")
                               .arg(QString::fromStdWString(helper.wstring()),
                                    QString::fromStdString(locked), QString::fromStdString(ready))
                               .toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION holder{};
    EXPECT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &holder))
        << GetLastError();
    // The helper creates the ready file only once it has the lock. Up to 3000 looks 10 ms apart
    // give it about 30 seconds on a slow machine.
    for (int i = 0; i < 3000 && !std::filesystem::exists(ready); ++i) {
        Sleep(10);
    }
    EXPECT_TRUE(std::filesystem::exists(ready));
    return holder;
}

void end_holder(PROCESS_INFORMATION& holder) {
    TerminateProcess(holder.hProcess, 9);
    // TerminateProcess only starts the end of the process; without this wait the caller's next
    // probe could still find the lock held.
    WaitForSingleObject(holder.hProcess, 60000);
    CloseHandle(holder.hThread);
    CloseHandle(holder.hProcess);
}

TEST_F(FileLockTest, AKilledHolderLeavesNoLockBehind) {
    PROCESS_INFORMATION holder = start_holder(path, dir.filePath("ready").toStdString());
    EXPECT_FALSE(free_now());
    end_holder(holder);
    EXPECT_TRUE(free_now());
}

// The lock is on the file, not on a name: another process that locked it under another
// spelling of the path excludes this one. It lies past the content, so readers still read.
TEST_F(FileLockTest, AnotherProcessHoldsTheFileUnderAnyNameAndReadersStillRead) {
    // Windows file names ignore case by default, so this is the same file as path under another
    // spelling.
    const std::string shouted = dir.filePath("VAULT.JSON").toStdString();
    PROCESS_INFORMATION holder = start_holder(shouted, dir.filePath("ready").toStdString());
    EXPECT_FALSE(free_now());
    EXPECT_EQ(read_whole_file(path, 100), "{}");
    end_holder(holder);
    EXPECT_TRUE(free_now());
}
#endif

TEST_F(FileLockTest, AMissingFileIsAnError) {
    const std::string missing = dir.filePath("gone.json").toStdString();
    try {
        const FileLock lock(missing);
        ADD_FAILURE() << "locked a file that is not there";
    } catch (const LockError& e) {
        EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
    }
}

TEST(AtomicWriteLeftovers, OnlyTheWritersOwnNamePattern) {
    struct Case {
        const char* name;
        bool temporary;
    };
    // A leftover's name is the target's name, the fixed marker and exactly twelve lowercase
    // letters or digits: the rows with eleven and thirteen are refused. The row with \xc3\xa9 has
    // twelve bytes too, so it is refused for its characters and not its length.
    const Case cases[] = {
        {"vault.json.~morvishware-save-k3v9x0qa2b7m", true},
        {"vault.json.~morvishware-save-000000000000", true},
        {"vault.json.~morvishware-save-k3v9x0qa2b7", false},
        {"vault.json.~morvishware-save-k3v9x0qa2b7m1", false},
        {"vault.json.~morvishware-save-K3v9x0qa2b7m", false},
        {"vault.json.~morvishware-save-k3v9-0qa2b7m", false},
        {"vault.json.~morvishware-savek3v9x0qa2b7m", false},
        {"vault.json.morvishware-save-k3v9x0qa2b7m", false},
        // The writer's older, shorter names, and names people give their own copies.
        {"vault.json.~k3v9x0qa", false},
        {"vault.json.~20240101", false},
        {"vault.json.~oldcopy1", false},
        {"vault.json.backup", false},
        {"vault.json~k3v9x0qa", false},
        {"vault.json", false},
        {"other.json.~morvishware-save-k3v9x0qa2b7m", false},
#ifdef _WIN32
        // One name there, whatever the case the path was given in.
        {"Vault.json.~morvishware-save-k3v9x0qa2b7m", true},
        {"VAULT.JSON.~MORVISHWARE-SAVE-k3v9x0qa2b7m", true},
        {"VAULT.JSON.~MORVISHWARE-SAVE-K3v9x0qa2b7m", false},
#else
        {"Vault.json.~morvishware-save-k3v9x0qa2b7m", false},
#endif
        {"vault.json.~morvishware-save-k3v9x0qa2b7m.tmp", false},
        {"vault.json.~morvishware-save-\xc3\xa9v9x0qa2b7m", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(is_atomic_write_temporary_name(c.name, "vault.json"), c.temporary) << c.name;
    }
}

TEST(AtomicWriteLeftovers, ListsPlainFilesOnlyBesideTheTarget) {
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    const std::string target = (folder / "vault.json").string();
    write_file_atomically(target, "{}");
    const std::string marked = "vault.json.~morvishware-save-";
    for (const std::string& name : {marked + "k3v9x0qa2b7m", std::string("vault.json.~k3v9x0qa"),
                                    std::string("vault.json.backup")}) {
        std::ofstream(folder / name) << "x";
    }
    std::ofstream(folder / "elsewhere") << "x";
    std::error_code no_links;  // Windows may refuse symbolic links to a plain user
    std::filesystem::create_symlink(folder / "elsewhere", folder / (marked + "linked000000"),
                                    no_links);
    // The endings linked000000, folder000000 and hardlink0000 have twelve characters each, so
    // these entries pass the name test and can be left out only for what they are.
    std::filesystem::create_directory(folder / (marked + "folder000000"));
    std::ofstream(folder / "shared") << "x";
    // A hard link looks like a plain file, but its content has a second name, "shared", so it is
    // not taken for a leftover.
    std::filesystem::create_hard_link(folder / "shared", folder / (marked + "hardlink0000"));

    const std::vector<std::string> found = atomic_write_leftovers(target);
    EXPECT_EQ(std::set<std::filesystem::path>(found.begin(), found.end()),
              std::set<std::filesystem::path>{folder / (marked + "k3v9x0qa2b7m")});
}

#ifndef _WIN32
// Through a link the writer replaces the file the link leads to, so its leftovers are there;
// beside the link itself nothing is ever taken.
TEST(AtomicWriteLeftovers, AreLookedForWhereALinkLeads) {
    QTemporaryDir dir;
    const std::filesystem::path folder = dir.path().toStdString();
    std::filesystem::create_directory(folder / "real");
    write_file_atomically((folder / "real" / "vault.json").string(), "{}");
    std::filesystem::create_symlink(folder / "real" / "vault.json", folder / "link.json");
    const std::string name = "morvishware-save-k3v9x0qa2b7m";
    std::ofstream(folder / "real" / ("vault.json.~" + name)) << "x";
    // A decoy: its name fits the pattern for link.json, so it stays out of the result only if the
    // link is resolved before the folder is searched.
    std::ofstream(folder / ("link.json.~" + name)) << "x";

    const std::vector<std::string> found = atomic_write_leftovers((folder / "link.json").string());
    EXPECT_EQ(std::set<std::filesystem::path>(found.begin(), found.end()),
              std::set<std::filesystem::path>{folder / "real" / ("vault.json.~" + name)});
}
#endif

// Records what a lock's wait was told.
struct RecordedWait : LockWait {
    std::vector<std::string> reasons;
    int pauses = 0;
    int ends = 0;
    void started(const std::string& reason) override { reasons.push_back(reason); }
    // The recorder has to do the sleeping itself; if it only counted, no time would pass here
    // between two tries for the lock.
    void pause(std::chrono::milliseconds pause) override {
        ++pauses;
        std::this_thread::sleep_for(pause);
    }
    void ended() override { ++ends; }
};

TEST_F(FileLockTest, AWaitIsToldWhyAndWhenItEnds) {
    {
        RecordedWait wait;
        const FileLock held(path);
        // Long enough for several pauses even when the machine is busy.
        EXPECT_THROW(FileLock(path, milliseconds(500), &wait), LockError);
        ASSERT_EQ(wait.reasons.size(), 1u);
        EXPECT_NE(wait.reasons.front().find(path), std::string::npos) << wait.reasons.front();
        EXPECT_GT(wait.pauses, 1);
        EXPECT_EQ(wait.ends, 1);
    }
    // A lock to be had at once is no wait.
    RecordedWait wait;
    const FileLock free_lock(path, milliseconds(30), &wait);
    EXPECT_TRUE(wait.reasons.empty());
    EXPECT_EQ(wait.pauses + wait.ends, 0);
}

#ifdef _WIN32
// Signals once the lock is waiting for another holder, then sleeps through each pause.
struct SignalledWait : LockWait {
    std::promise<void> waiting;
    bool told = false;
    void started(const std::string&) override {
        if (!told) {
            told = true;
            waiting.set_value();
        }
    }
    void pause(std::chrono::milliseconds pause) override { std::this_thread::sleep_for(pause); }
    void ended() override {}
};

// ReplaceFileW moves the old file away before it moves the new one in. A waiter that looks in
// between finds no file under the name: that moment is a save under way, and the waiter gets
// the new file; a name that stays empty is gone, and the wait ends with that.
TEST_F(FileLockTest, AWaiterWaitsOutTheMomentAReplaceLeavesTheNameEmpty) {
    struct Case {
        const char* name;
        bool put_back;
    };
    for (const Case c : {Case{"a new file comes", true}, Case{"nothing comes", false}}) {
        SCOPED_TRACE(c.name);
        SignalledWait wait;
        std::future<void> waiting = wait.waiting.get_future();
        std::future<bool> waiter;
        const std::wstring name = QString::fromStdString(path).toStdWString();
        const std::wstring aside = name + L".aside";
        {
            const FileLock held(path);
            waiter = std::async(std::launch::async, [&] {
                try {
                    const FileLock mine(path, milliseconds(20000), &wait);
                    return true;
                } catch (const LockError& e) {
                    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
                    return false;
                }
            });
            ASSERT_EQ(waiting.wait_for(std::chrono::seconds(20)), std::future_status::ready);
            ASSERT_TRUE(MoveFileExW(name.c_str(), aside.c_str(), 0));
            // Long enough that the waiter tries the empty name many times over.
            std::this_thread::sleep_for(milliseconds(100));
            if (c.put_back) {
                std::ofstream(std::filesystem::path(name), std::ios::binary) << "{\n}";
            }
        }
        EXPECT_EQ(waiter.get(), c.put_back);
        DeleteFileW(aside.c_str());
        if (!c.put_back) {
            write_file_atomically(path, "{}");
        }
    }
}
#endif

}  // namespace
