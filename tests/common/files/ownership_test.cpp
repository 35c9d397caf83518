// Who a written file belongs to: a rewrite keeps owner, group and mode; a file made by the
// program elevated through pkexec belongs to the user who started it. The tests need root (as
// CI runs) to make files of another user; the acting user is set in a forked child.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>

#include "common/files/acting_user.h"
#include "common/files/atomic_write.h"
#include "common/files/read_file.h"
#include "tests/support/forked_child.h"
#include "tests/support/unprivileged_user.h"

namespace {

struct Ownership {
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t mode = 0;

    bool operator==(const Ownership&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Ownership& o) {
    return out << o.uid << ":" << o.gid << " " << std::oct << o.mode << std::dec;
}

Ownership ownership_of(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        return {};
    }
    return {st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
}

class OwnershipTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root to make files of another user";
        }
        ::chmod(dir.path().toLocal8Bit().constData(), 0755);
    }
    QTemporaryDir dir;
    std::string path(const char* name) const { return dir.filePath(name).toStdString(); }
};

TEST_F(OwnershipTest, ARewriteKeepsOwnerGroupAndMode) {
    const std::vector<Ownership> cases = {
        {unprivileged_uid, unprivileged_gid, 0600},
        {unprivileged_uid, 0, 0640},
        {0, unprivileged_gid, 0664},
    };
    for (const Ownership& before : cases) {
        SCOPED_TRACE(testing::PrintToString(before));
        write_file_atomically(path("vault.json"), "old");
        ASSERT_EQ(::chown(path("vault.json").c_str(), before.uid, before.gid), 0);
        ASSERT_EQ(::chmod(path("vault.json").c_str(), before.mode), 0);
        write_file_atomically(path("vault.json"), "new");
        EXPECT_EQ(read_whole_file(path("vault.json"), 100), "new");
        EXPECT_EQ(ownership_of(path("vault.json")), before);
    }
}

TEST_F(OwnershipTest, ANewFileBelongsToTheUserWhoElevatedTheProgram) {
    // The user's own folder: elevated, the program makes files only where that user may.
    ASSERT_EQ(::chown(dir.path().toLocal8Bit().constData(), unprivileged_uid, unprivileged_gid), 0);
    const std::string result = run_in_child([&] {
        ChildFindings findings;
        ::setenv("PKEXEC_UID", std::to_string(unprivileged_uid).c_str(), 1);
        findings.expect(acting_uid() == unprivileged_uid, "the acting user is not the pkexec user");
        write_file_atomically(path("new.key"), "key");
        findings.expect(
            ownership_of(path("new.key")) == Ownership{unprivileged_uid, unprivileged_gid, 0600},
            "the new file is " + testing::PrintToString(ownership_of(path("new.key"))));
        // A value that pkexec would not write: the program acts for its own user, root.
        ::setenv("PKEXEC_UID", "65534 ", 1);
        write_file_atomically(path("own.key"), "key");
        findings.expect(ownership_of(path("own.key")) == Ownership{0, 0, 0600},
                        "a file made under a bad PKEXEC_UID is " +
                            testing::PrintToString(ownership_of(path("own.key"))));
        return findings.text;
    });
    EXPECT_EQ(result, "");
}

// Without elevation the files belong to the user running the program, as the system makes
// them, whatever the environment says.
TEST_F(OwnershipTest, WithoutElevationFilesBelongToTheRunningUser) {
    const std::string folder = path("home");
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chown(folder.c_str(), unprivileged_uid, unprivileged_gid), 0);
    const std::string result = run_in_child([&] {
        if (std::string failed = become_unprivileged(); !failed.empty()) {
            return failed;
        }
        ChildFindings findings;
        ::setenv("PKEXEC_UID", "0", 1);
        findings.expect(!elevating_user().has_value(), "an unelevated program claims a user");
        findings.expect(acting_uid() == unprivileged_uid, "the acting user is not the own user");
        write_file_atomically(folder + "/new.json", "{}");
        findings.expect(
            ownership_of(folder + "/new.json") ==
                Ownership{unprivileged_uid, unprivileged_gid, 0600},
            "the new file is " + testing::PrintToString(ownership_of(folder + "/new.json")));
        return findings.text;
    });
    EXPECT_EQ(result, "");
}

// A user who may replace a file by name (a writable folder) but may not give the new one the
// old owner: the write is refused, not made silently under another owner.
TEST_F(OwnershipTest, AnOwnerThatCannotBeKeptRefusesTheWrite) {
    const std::string folder = path("shared");
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    const std::string file = folder + "/vault.json";
    write_file_atomically(file, "theirs");
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);  // root's file, writable by all
    const std::string result = run_in_child([&]() -> std::string {
        if (std::string failed = become_unprivileged(); !failed.empty()) {
            return failed;
        }
        try {
            write_file_atomically(file, "mine");
            return "the write went through";
        } catch (const WriteError& e) {
            const std::string text = e.what();
            return text.find("Cannot write " + file + ": cannot give it the owner and group 0:0") ==
                           0
                       ? ""
                       : "unexpected text: " + text;
        }
    });
    EXPECT_EQ(result, "");
    EXPECT_EQ(read_whole_file(file, 100), "theirs");
    EXPECT_EQ(ownership_of(file), (Ownership{0, 0, 0666}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator{}),
              1);
}

TEST(ActingUser, OnlyDigitsNamingAKnownUserCount) {
    const struct {
        const char* text;
        bool known;
    } cases[] = {
        {"65534", true},
        {"0", true},
        {"", false},
        {"-1", false},
        {"+1", false},
        {" 1", false},
        {"1 ", false},
        {"0x10", false},
        {"1e3", false},
        {"4294967295", false},
        {"99999999999999999999", false},
        {"4000000000", false},  // digits, but nobody has that id
    };
    for (const auto& c : cases) {
        EXPECT_EQ(user_named_by_uid_text(c.text).has_value(), c.known) << '"' << c.text << '"';
    }
    EXPECT_EQ(user_named_by_uid_text("65534"), (FileOwner{65534, 65534}));
}

}  // namespace
