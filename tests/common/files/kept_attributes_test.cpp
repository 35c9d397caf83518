// What a user set on a file survives its rewrite: the POSIX access list and extended
// attributes (set with setfacl and setxattr, read back with getfacl and getxattr), and an
// elevated program writes only where the user it acts for could. The last needs root (as CI
// runs); the acting user is set in a forked child.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/files/atomic_write.h"
#include "tests/support/forked_child.h"
#include "tests/support/unprivileged_user.h"

namespace {

std::string output_of(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
            text.append(buffer, got);
        }
        ::pclose(pipe);
    }
    return text;
}

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

// The access list as getfacl prints it, without the header (which names the file).
std::string access_list_of(const std::string& path) {
    return output_of("getfacl --omit-header --absolute-names --numeric " + quoted(path) + " 2>&1");
}

bool setfacl(const std::string& arguments, const std::string& path) {
    return std::system(("setfacl " + arguments + " " + quoted(path)).c_str()) == 0;
}

std::string attribute_of(const std::string& path, const char* name) {
    char value[256];
    const ssize_t got = ::getxattr(path.c_str(), name, value, sizeof value);
    return got < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(got));
}

std::string content_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

mode_t mode_of(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class KeptAttributes : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v setfacl getfacl >/dev/null"), 0)
            << "setfacl and getfacl are missing (tools/install-deps.sh installs acl)";
        std::ofstream(file) << "old";
        if (!setfacl("-m u:65534:r", file) || ::setxattr(file.c_str(), "user.probe", "", 0, 0)) {
            GTEST_SKIP() << "the file system of " << dir.path().toStdString()
                         << " keeps no access lists or user attributes";
        }
        ASSERT_TRUE(setfacl("-b", file));
        ::removexattr(file.c_str(), "user.probe");
    }
    QTemporaryDir dir;
    const std::string file = dir.filePath("vault.json").toStdString();
};

// A list that lets one other user read and nobody else, and two attributes (one empty).
TEST_F(KeptAttributes, ARewriteKeepsTheAccessListAndTheExtendedAttributes) {
    ASSERT_TRUE(setfacl("-m u:65534:r,g::-,o::-", file));
    ASSERT_EQ(::setxattr(file.c_str(), "user.origin", "mine", 4, 0), 0);
    ASSERT_EQ(::setxattr(file.c_str(), "user.empty", "", 0, 0), 0);
    const std::string list = access_list_of(file);
    ASSERT_NE(list.find("user:65534:r--"), std::string::npos) << list;
    const mode_t mode = mode_of(file);

    write_file_atomically(file, "new");
    EXPECT_EQ(content_of(file), "new");
    EXPECT_EQ(access_list_of(file), list);
    EXPECT_EQ(mode_of(file), mode);
    EXPECT_EQ(attribute_of(file, "user.origin"), "mine");
    EXPECT_EQ(attribute_of(file, "user.empty"), "");
}

// The temporary file inherits the folder's default list; the file it replaces had none, and
// the new one has none either.
TEST_F(KeptAttributes, AFolderDefaultListDoesNotReachAFileThatHadNone) {
    ASSERT_TRUE(setfacl("-d -m u:65534:rw", dir.path().toStdString()));
    const std::string list = access_list_of(file);
    ASSERT_EQ(list.find("user:65534"), std::string::npos) << list;

    write_file_atomically(file, "new");
    EXPECT_EQ(content_of(file), "new");
    EXPECT_EQ(access_list_of(file), list);
}

// Elevated for uid 65534, the program writes as that user could: mode bits, the access list
// and the folder's rights count, root's powers do not. A refused file stays as it was.
TEST_F(KeptAttributes, AnElevatedWriteIsCheckedForTheUserItActsFor) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, as the elevated program runs";
    }
    const std::string home = dir.filePath("home").toStdString();
    const std::string roots = dir.filePath("roots").toStdString();
    std::filesystem::create_directory(home);
    std::filesystem::create_directory(roots);
    ASSERT_EQ(::chmod(dir.path().toLocal8Bit().constData(), 0755), 0);
    ASSERT_EQ(::chown(home.c_str(), unprivileged_uid, unprivileged_gid), 0);
    ASSERT_EQ(::chmod(roots.c_str(), 0755), 0);
    struct Case {
        const char* name;
        std::string path;
        uid_t owner;
        mode_t mode;
        const char* acl;  // setfacl -m entries, or nullptr
        bool written;
        const char* refusal;  // the start of the reason, when refused
    };
    const Case cases[] = {
        {"own file", home + "/own.json", unprivileged_uid, 0600, nullptr, true, ""},
        {"own read-only file", home + "/read-only.json", unprivileged_uid, 0444, nullptr, false,
         "the file is not writable for the user it is saved for (65534): Permission denied"},
        {"root's file", home + "/roots.json", 0, 0644, nullptr, false,
         "the file is not writable for the user"},
        {"root's file the list opens", home + "/shared.json", 0, 0600, "u:65534:rw", true, ""},
        {"own file in root's folder", roots + "/own.json", unprivileged_uid, 0600, nullptr, false,
         "its folder is not writable for the user"},
    };
    std::vector<std::string> lists;
    for (const Case& c : cases) {
        std::ofstream(c.path) << "old";
        ASSERT_EQ(::chown(c.path.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(c.path.c_str(), c.mode), 0);
        if (c.acl) {
            ASSERT_TRUE(setfacl(std::string("-m ") + c.acl, c.path));
        }
        lists.push_back(access_list_of(c.path) + " " + std::to_string(mode_of(c.path)));
    }
    const std::string result = run_in_child([&] {
        ChildFindings findings;
        ::setenv("PKEXEC_UID", std::to_string(unprivileged_uid).c_str(), 1);
        for (const Case& c : cases) {
            try {
                write_file_atomically(c.path, "new");
                findings.expect(c.written, std::string(c.name) + ": written");
            } catch (const WriteError& e) {
                const std::string expected = "Cannot write " + c.path + ": " + c.refusal;
                findings.expect(!c.written && std::string(e.what()).rfind(expected, 0) == 0,
                                std::string(c.name) + ": " + e.what());
            }
        }
        return findings.text;
    });
    EXPECT_EQ(result, "");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        EXPECT_EQ(content_of(c.path), c.written ? "new" : "old") << c.name;
        EXPECT_EQ(access_list_of(c.path) + " " + std::to_string(mode_of(c.path)), lists[i])
            << c.name;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(roots),
                            std::filesystem::directory_iterator{}),
              1);
}

}  // namespace
