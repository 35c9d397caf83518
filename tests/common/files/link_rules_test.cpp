// Links on the way to a file read or written: followed when they are the user's own or sit in
// an ordinary folder; not followed when another user planted them in a sticky, world-writable
// folder; never followed to make a new file. Links of another user need root to make (as CI
// runs); the user the program acts for is set in a forked child.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>

#include "common/files/atomic_write.h"
#include "common/files/file_lock.h"
#include "common/files/read_file.h"
#include "tests/support/forked_child.h"
#include "tests/support/unprivileged_user.h"

namespace {

namespace fs = std::filesystem;

// A user id that is neither root nor the unprivileged user.
constexpr uid_t stranger = 4321;

class LinkRules : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "needs root to make links of other users";
        }
        ::chmod(root.c_str(), 0755);
        fs::create_directory(root + "/private");
        write_file_atomically(target, "secret");
        ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    }

    // A folder with `mode` owned by `owner`, holding `name` -> `to` owned by `link_owner`.
    std::string plant(const std::string& folder, mode_t mode, uid_t owner, uid_t link_owner,
                      const std::string& to, const std::string& name = "vault.json") {
        fs::create_directories(folder);
        EXPECT_EQ(::chown(folder.c_str(), owner, owner), 0);
        EXPECT_EQ(::chmod(folder.c_str(), mode), 0);
        const std::string link = folder + "/" + name;
        fs::create_symlink(to, link);
        EXPECT_EQ(::lchown(link.c_str(), link_owner, link_owner), 0);
        return link;
    }

    // Locks, reads and writes through `link` and checks that all follow it or all are refused
    // (with the link named), the target left alone then.
    static void check_followed(const std::string& link, const std::string& target, bool followed,
                               ChildFindings& findings) {
        const std::string what = link + (followed ? " not followed: " : " followed: ");
        try {
            const FileLock lock(link, std::chrono::milliseconds(0));
            findings.expect(followed, what + "lock");
        } catch (const LockError& e) {
            findings.expect(!followed, what + e.what());
            findings.expect(std::string(e.what()).find("is not followed") != std::string::npos,
                            link + ": unclear refusal of the lock: " + e.what());
        }
        try {
            findings.expect(read_whole_file(link, 100) == "secret", link + ": read wrong bytes");
            findings.expect(followed, what + "read");
        } catch (const ReadError& e) {
            findings.expect(!followed, what + e.what());
            findings.expect(std::string(e.what()).find("is not followed") != std::string::npos,
                            link + ": unclear refusal: " + e.what());
        }
        try {
            write_file_atomically(link, "changed");
            findings.expect(followed, what + "write");
            findings.expect(fs::is_symlink(link), link + ": the link was replaced");
            findings.expect(read_whole_file(target, 100) == "changed",
                            link + ": the target was not rewritten");
            write_file_atomically(target, "secret");
        } catch (const WriteError& e) {
            findings.expect(!followed, what + e.what());
            findings.expect(read_whole_file(target, 100) == "secret",
                            link + ": the target changed");
        }
    }

    QTemporaryDir dir;
    const std::string root = dir.path().toStdString();
    const std::string target = root + "/private/vault.json";
};

TEST_F(LinkRules, OnlyTheFolderOwnersOrTheUsersOwnLinksAreFollowedInASharedFolder) {
    struct Case {
        const char* name;
        mode_t folder_mode;
        uid_t link_owner;
        bool followed;
    };
    const std::vector<Case> cases = {
        {"shared folder, link of its owner", 01777, 0, true},
        {"shared folder, link of another user", 01777, stranger, false},
        {"folder not sticky", 0777, stranger, true},
        {"sticky folder not world-writable", 01775, stranger, true},
        {"private folder", 0755, stranger, true},
    };
    ChildFindings findings;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const std::string link =
            plant(root + "/" + std::to_string(i), c.folder_mode, 0, c.link_owner, target);
        check_followed(link, target, c.followed, findings);
    }
    // The rule holds for a link anywhere on the way, not only at the last name.
    const std::string folder_link =
        plant(root + "/mid", 01777, 0, stranger, root + "/private", "folder");
    check_followed(folder_link + "/vault.json", target, false, findings);
    // And for a link reached through another link.
    const std::string outer = root + "/outer.json";
    fs::create_symlink(root + "/1/vault.json", outer);
    check_followed(outer, target, false, findings);
    EXPECT_EQ(findings.text, "");
}

// Elevated through pkexec, the program follows the links of the user who started it.
TEST_F(LinkRules, TheElevatingUsersOwnLinkIsFollowed) {
    // The user's own vault, in a folder of theirs: elevated, the program writes only there.
    ASSERT_EQ(::chown((root + "/private").c_str(), unprivileged_uid, unprivileged_gid), 0);
    ASSERT_EQ(::chown(target.c_str(), unprivileged_uid, unprivileged_gid), 0);
    const std::string link = plant(root + "/shared", 01777, 0, unprivileged_uid, target);
    const std::string result = run_in_child([&] {
        ChildFindings findings;
        check_followed(link, target, false, findings);
        ::setenv("PKEXEC_UID", std::to_string(unprivileged_uid).c_str(), 1);
        check_followed(link, target, true, findings);
        return findings.text;
    });
    EXPECT_EQ(result, "");
}

// The same rule for a program that runs as an ordinary user.
TEST_F(LinkRules, AnOrdinaryUserFollowsOnlyTrustedLinks) {
    // The user's own vault, in a folder of theirs.
    ASSERT_EQ(::chown((root + "/private").c_str(), unprivileged_uid, unprivileged_gid), 0);
    ASSERT_EQ(::chown(target.c_str(), unprivileged_uid, unprivileged_gid), 0);
    const std::string own = plant(root + "/shared", 01777, 0, unprivileged_uid, target, "own");
    const std::string theirs = plant(root + "/shared", 01777, 0, stranger, target, "theirs");
    const std::string folders = plant(root + "/shared", 01777, 0, 0, target, "folders");
    const std::string result = run_in_child([&] {
        if (std::string failed = become_unprivileged(); !failed.empty()) {
            return failed;
        }
        ChildFindings findings;
        check_followed(own, target, true, findings);
        check_followed(folders, target, true, findings);
        check_followed(theirs, target, false, findings);
        return findings.text;
    });
    EXPECT_EQ(result, "");
}

TEST(NewFiles, AreNeverMadeThroughADanglingLink) {
    QTemporaryDir dir;
    const std::string link = dir.filePath("vault.json").toStdString();
    const std::string missing = dir.filePath("elsewhere/name").toStdString();
    fs::create_directory(dir.filePath("elsewhere").toStdString());
    fs::create_symlink(missing, link);
    try {
        write_file_atomically(link, "{}");
        ADD_FAILURE() << "a file was made through the link";
    } catch (const WriteError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write " + link + ": it is a link to " + missing +
                                             ", which does not exist; no new file is made "
                                             "through a link");
    }
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(fs::is_empty(dir.filePath("elsewhere").toStdString()));
    EXPECT_EQ(
        std::distance(fs::directory_iterator(dir.path().toStdString()), fs::directory_iterator{}),
        2);
}

TEST(NewFiles, ALinkToAnExistingFileIsWrittenThrough) {
    QTemporaryDir dir;
    const std::string file = dir.filePath("real.json").toStdString();
    const std::string link = dir.filePath("link.json").toStdString();
    write_file_atomically(file, "old");
    ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
    fs::create_symlink("real.json", link);  // relative, as a user makes one
    write_file_atomically(link, "new");
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(read_whole_file(file, 100), "new");
    EXPECT_EQ(fs::status(file).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(NewFiles, ALinkCanBeReplacedAsAName) {
    QTemporaryDir dir;
    const std::string victim = dir.filePath("victim").toStdString();
    const std::string link = dir.filePath("button_click.mp3").toStdString();
    write_file_atomically(victim, "the user's own file");
    fs::create_symlink(victim, link);
    write_file_atomically(link, "click", {.replace_link_itself = true});
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(read_whole_file(link, 100), "click");
    EXPECT_EQ(read_whole_file(victim, 100), "the user's own file");
    // A dangling link is replaced the same way.
    fs::remove(link);
    fs::create_symlink(dir.filePath("missing").toStdString(), link);
    write_file_atomically(link, "click", {.replace_link_itself = true});
    EXPECT_EQ(read_whole_file(link, 100), "click");
    EXPECT_FALSE(fs::exists(dir.filePath("missing").toStdString()));
}

}  // namespace
