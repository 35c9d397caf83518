// Only regular files are locked, read or replaced: a FIFO, a device, a socket or a folder is
// refused with its kind named, at once. Each attempt runs in a forked child with an alarm, so a
// read that would wait forever fails the test instead of hanging it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstring>
#include <filesystem>

#include "common/files/atomic_write.h"
#include "common/files/file_lock.h"
#include "common/files/read_file.h"
#include "tests/support/forked_child.h"

namespace {

namespace fs = std::filesystem;

struct Special {
    std::string name;
    std::string path;
    std::string kind;  // as the error names it
};

// Reads and writes `c.path` in a child that the alarm ends after 10 seconds.
std::string refused_in_child(const Special& c) {
    return run_in_child([&] {
        ::alarm(10);
        ChildFindings findings;
        const std::string wanted = "it is " + c.kind + ", not a regular file";
        try {
            const FileLock lock(c.path, std::chrono::milliseconds(0));
            findings.expect(false, "lock: no error");
        } catch (const LockError& e) {
            findings.expect(std::string(e.what()) == "Cannot lock " + c.path + ": " + wanted,
                            std::string("lock: ") + e.what());
        }
        try {
            read_whole_file(c.path, 1 << 20);
            findings.expect(false, "read: no error");
        } catch (const ReadError& e) {
            findings.expect(std::string(e.what()) == "Cannot read " + c.path + ": " + wanted,
                            std::string("read: ") + e.what());
        }
        try {
            write_file_atomically(c.path, "x");
            findings.expect(false, "write: no error");
        } catch (const WriteError& e) {
            findings.expect(std::string(e.what()) == "Cannot write " + c.path + ": " + wanted,
                            std::string("write: ") + e.what());
        }
        return findings.text;
    });
}

TEST(SpecialFiles, AreRefusedWithoutWaiting) {
    QTemporaryDir dir;
    auto path = [&](const char* name) { return dir.filePath(name).toStdString(); };
    std::vector<Special> cases = {
        {"FIFO", path("vault.json"), "a FIFO (named pipe)"},
        {"socket", path("socket.key"), "a socket"},
        {"folder", path("folder.key"), "a folder"},
    };
    ASSERT_EQ(::mkfifo(cases[0].path.c_str(), 0600), 0);
    const int listening = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, cases[1].path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
        << std::strerror(errno);
    fs::create_directory(cases[2].path);
    // A device of our own, so that a faulty write could replace nothing of the system's.
    if (::mknod(path("device.key").c_str(), S_IFCHR | 0600, ::makedev(1, 5)) == 0) {
        cases.push_back({"device", path("device.key"), "a character device"});
    }
    for (const Special& c : cases) {
        EXPECT_EQ(refused_in_child(c), "") << c.name;
    }
    ::close(listening);
    EXPECT_EQ(fs::status(cases[0].path).type(), fs::file_type::fifo);
    EXPECT_EQ(fs::status(cases[1].path).type(), fs::file_type::socket);
    EXPECT_TRUE(fs::is_empty(cases[2].path));
    // Nothing was left beside them.
    EXPECT_EQ(static_cast<std::size_t>(std::distance(
                  fs::directory_iterator(dir.path().toStdString()), fs::directory_iterator{})),
              cases.size());
}

// A device of the system is refused for reading too; /dev/zero would otherwise be read up to
// the size limit.
TEST(SpecialFiles, SystemDevicesAreNotRead) {
    for (const char* device : {"/dev/zero", "/dev/null"}) {
        try {
            read_whole_file(device, 1 << 20);
            ADD_FAILURE() << device << " was read";
        } catch (const ReadError& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Cannot read ") + device +
                                                 ": it is a character device, not a regular file");
        }
    }
}

// A link to a FIFO is looked at where it leads.
TEST(SpecialFiles, ALinkToAFifoIsRefused) {
    QTemporaryDir dir;
    const std::string fifo = dir.filePath("fifo").toStdString();
    const std::string link = dir.filePath("vault.key").toStdString();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(fifo, link);
    // Refused on a look, never opened: opening a FIFO may wait, or wake a program at its other
    // end; a device may act on being opened.
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
    EXPECT_EQ(refused_in_child({"link to FIFO", link, "a FIFO (named pipe)"}), "");
    alignas(inotify_event) char events[4096];
    EXPECT_LT(::read(watch, events, sizeof events), 0) << "the FIFO was opened";
    // The watch sees an open when there is one.
    const int opened = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(opened, 0);
    ::close(opened);
    EXPECT_GT(::read(watch, events, sizeof events), 0);
    ::close(watch);
}

}  // namespace
