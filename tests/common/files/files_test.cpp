#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <QTemporaryDir>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "common/files/atomic_write.h"
#include "common/files/read_file.h"

namespace {

namespace fs = std::filesystem;

#ifndef _WIN32
// The permission bits (Windows has none to speak of).
unsigned mode_of(const std::string& path) {
    return static_cast<unsigned>(fs::status(path).permissions() & fs::perms::all);
}
#endif

class FilesTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
};

TEST_F(FilesTest, NewFileIsWrittenWholeAndPrivate) {
    const std::string bytes("a\0b\r\n\xff", 6);
    write_file_atomically(path("new.json"), bytes);
    EXPECT_EQ(read_whole_file(path("new.json"), 100), bytes);
#ifndef _WIN32
    EXPECT_EQ(mode_of(path("new.json")), 0600u);
#endif
}

TEST_F(FilesTest, RewriteReplacesContentAndKeepsMode) {
    write_file_atomically(path("f"), "first, longer content");
    fs::permissions(path("f"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    write_file_atomically(path("f"), "second");
    EXPECT_EQ(read_whole_file(path("f"), 100), "second");
#ifndef _WIN32
    EXPECT_EQ(mode_of(path("f")), 0640u);
#endif
    // No temporary file is left beside it.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir.path().toStdString()), fs::directory_iterator{}),
        1);
}

TEST_F(FilesTest, FailedWriteNamesTheFile) {
    const std::string target = path("missing-folder/f.json");
    try {
        write_file_atomically(target, "x");
        FAIL() << "expected WriteError";
    } catch (const WriteError& e) {
        EXPECT_NE(std::string(e.what()).find(target), std::string::npos) << e.what();
    }
}

TEST_F(FilesTest, ReadRefusesMissingAndOversizedFiles) {
    EXPECT_THROW(read_whole_file(path("absent"), 100), ReadError);
    write_file_atomically(path("big"), std::string(101, 'x'));
    EXPECT_THROW(read_whole_file(path("big"), 100), ReadError);
    EXPECT_EQ(read_whole_file(path("big"), 101).size(), 101u);
}

// Read piece by piece, a file is held to the limit it was opened with: one already too large is
// refused at once, one that grows past the limit while it is read is refused at that read.
TEST_F(FilesTest, APieceReaderHoldsTheFileToItsLimitAlsoWhileItGrows) {
    write_file_atomically(path("big"), std::string(101, 'x'));
    try {
        FileReader refused(path("big"), 100);
        ADD_FAILURE() << "a file past the limit was opened";
    } catch (const ReadError& e) {
        EXPECT_NE(std::string(e.what()).find("larger than 100 bytes"), std::string::npos)
            << e.what();
    }

    write_file_atomically(path("growing"), std::string(60, 'a'));
    FileReader file(path("growing"), 100);
    EXPECT_EQ(file.size(), 60u);
    char piece[40];
    std::string read;
    read.append(piece, file.read(piece, sizeof piece));
    // Appended in place, as another program might: the same file grows to 120 bytes.
    std::ofstream(path("growing"), std::ios::app | std::ios::binary) << std::string(60, 'b');
    read.append(piece, file.read(piece, sizeof piece));
    EXPECT_EQ(read, std::string(60, 'a') + std::string(20, 'b'));
    EXPECT_THROW(file.read(piece, sizeof piece), ReadError);
}

#ifndef _WIN32
// A write that the system cuts short (a full disk; here a file size limit of this process,
// which makes write() stop part-way and then fail with EFBIG) must not replace the old file.
TEST_F(FilesTest, AWriteCutShortLeavesTheOldFileWhole) {
    write_file_atomically(path("f"), "old content");
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit limited = old_limit;
    limited.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    EXPECT_THROW(write_file_atomically(path("f"), std::string(5000, 'x')), WriteError);
    EXPECT_THROW(write_file_atomically(path("new"), std::string(5000, 'x')), WriteError);
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_EQ(read_whole_file(path("f"), 100), "old content");
    EXPECT_FALSE(fs::exists(path("new")));
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir.path().toStdString()), fs::directory_iterator{}),
        1);
}
#endif  // a file size limit is POSIX's

// Writing back a file that went away never replaces one that is there by then.
TEST_F(FilesTest, OnlyIfAbsentMakesANewFileButReplacesNone) {
    WriteOptions only_new;
    only_new.only_if_absent = true;
    write_file_atomically(path("gone.json"), "{}", only_new);
    EXPECT_EQ(read_whole_file(path("gone.json"), 100), "{}");
    try {
        write_file_atomically(path("gone.json"), "{\n}", only_new);
        ADD_FAILURE() << "an existing file was replaced";
    } catch (const AlreadyExists& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot write " + path("gone.json") + ": a file is there already");
    }
    EXPECT_EQ(read_whole_file(path("gone.json"), 100), "{}");
    // Nothing was left beside it.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir.path().toStdString()), fs::directory_iterator{}),
        1);
}

}  // namespace
