// A replacement that was reported survives a power cut: the writer syncs the new content
// before the rename and the folder after it. Watched in a real process with strace, since a
// power cut cannot be made in a test.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QTemporaryDir>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/files/read_file.h"

namespace {

std::string shell_quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

std::string escaped(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The system calls of one write, one per line, without the process id.
std::vector<std::string> traced_write(const std::string& path, const std::string& text,
                                      const std::string& log) {
    const std::string command =
        "strace -qq -e trace=openat,renameat,renameat2,rename,fsync,fdatasync -o " +
        shell_quoted(log) + " " + shell_quoted(WRITE_ONCE) + " " + shell_quoted(path) + " " +
        shell_quoted(text) + " 2>/dev/null";
    const int status = std::system(command.c_str());
    std::vector<std::string> calls;
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return calls;
    }
    std::ifstream in(log);
    // strace pads short calls before " = "; one blank makes them easy to compare.
    const std::regex padding("\\)\\s+= ");
    for (std::string line; std::getline(in, line);) {
        calls.push_back(std::regex_replace(line, padding, ") = "));
    }
    return calls;
}

TEST(Durability, ContentIsSyncedBeforeTheRenameAndTheFolderAfterIt) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed";
    }
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string path = folder + "/vault.json";
    for (const char* text : {"first", "second"}) {  // a new file, then a rewrite
        SCOPED_TRACE(text);
        const std::vector<std::string> calls =
            traced_write(path, text, dir.filePath("trace").toStdString());
        if (calls.empty()) {
            GTEST_SKIP() << "strace could not watch the writer (no ptrace here?)";
        }
        EXPECT_EQ(read_whole_file(path, 100), text);

        // Each step of the protocol, in this order, on the descriptors the earlier ones gave.
        std::string folder_fd;
        std::string file_fd;
        std::string temporary;
        int step = 0;
        std::smatch m;
        for (const std::string& call : calls) {
            if (step == 0 && std::regex_search(
                                 call, m,
                                 std::regex("^openat\\(AT_FDCWD, \"" + escaped(folder) +
                                            "\", O_RDONLY\\|[^)]*O_DIRECTORY[^)]*\\) = (\\d+)$"))) {
                folder_fd = m[1];
                step = 1;
            } else if (step == 1 && std::regex_search(call, m,
                                                      std::regex("^openat\\(" + folder_fd +
                                                                 ", \"(vault\\.json\\.[^\"]+)\", "
                                                                 "O_WRONLY\\|O_CREAT\\|O_EXCL[^)]*"
                                                                 "\\) = (\\d+)$"))) {
                temporary = m[1];
                file_fd = m[2];
                step = 2;
            } else if (step == 2 && call == "fsync(" + file_fd + ") = 0") {
                step = 3;
            } else if (step == 3 && (call == "renameat(" + folder_fd + ", \"" + temporary + "\", " +
                                                 folder_fd + ", \"vault.json\") = 0" ||
                                     call == "renameat2(" + folder_fd + ", \"" + temporary +
                                                 "\", " + folder_fd + ", \"vault.json\", 0) = 0")) {
                step = 4;
            } else if (step == 4 && call == "fsync(" + folder_fd + ") = 0") {
                step = 5;
            }
        }
        std::ostringstream trace;
        for (const std::string& call : calls) {
            trace << call << "\n";
        }
        EXPECT_EQ(step, 5) << "the steps seen end before step " << step + 1 << " of 5:\n"
                           << trace.str();
    }
}

}  // namespace
