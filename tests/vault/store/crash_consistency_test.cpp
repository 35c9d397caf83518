// A vault killed while it saves never loses what it had: a real process (save_loop) saves a
// 1,000-entry vault over and over and is killed with SIGKILL at random moments; after every
// kill the password file must open completely, holding either the content it had before the
// save that was cut off or the one that save wrote, never anything else.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/files/atomic_write.h"
#include "common/files/atomic_write_leftovers.h"
#include "common/files/read_file.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/vault_files.h"
#include "vault/format/fernet.h"
#include "vault/format/password_file.h"
#include "vault/store/password_manager.h"

extern char** environ;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;
using Clock = std::chrono::steady_clock;

constexpr int kills = 200;
constexpr std::size_t entry_count = 1000;
constexpr std::size_t generation_place = 500;

// save_loop on a vault, its standard output on a pipe of ours.
class SaveLoop {
  public:
    SaveLoop(const std::string& key_path, const std::string& password_path,
             std::vector<std::string> more = {}) {
        int out[2] = {-1, -1};
        if (::pipe2(out, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::string program = SAVE_LOOP;
        std::vector<char*> argv = {program.data(), const_cast<char*>(key_path.c_str()),
                                   const_cast<char*>(password_path.c_str())};
        for (std::string& argument : more) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        const int spawned =
            ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        output_ = out[0];
        if (spawned != 0) {
            ::close(output_);
            throw std::runtime_error("cannot start " + program);
        }
    }
    ~SaveLoop() {
        if (pid_ > 0) {
            kill_now();
        }
        ::close(output_);
    }
    SaveLoop(const SaveLoop&) = delete;
    SaveLoop& operator=(const SaveLoop&) = delete;

    // The next line, or "" when the output ended; throws after a minute as a guard against a
    // hung child.
    std::string read_line() {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        for (;;) {
            if (const auto end = pending_.find('\n'); end != std::string::npos) {
                std::string line = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                return line;
            }
            if (Clock::now() > deadline) {
                throw std::runtime_error("save_loop printed no line in time");
            }
            pollfd ready{output_, POLLIN, 0};
            if (::poll(&ready, 1, 1000) <= 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t got = ::read(output_, buffer, sizeof buffer);
            if (got == 0) {
                return {};
            }
            if (got > 0) {
                pending_.append(buffer, static_cast<std::size_t>(got));
            }
        }
    }

    // SIGKILL, then the exit status as waitpid gives it.
    int kill_now() {
        ::kill(pid_, SIGKILL);
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

  private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string pending_;
};

// Reports files created in a folder.
class CreationWatch {
  public:
    explicit CreationWatch(const std::string& folder)
        : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE) < 0) {
            throw std::runtime_error("inotify failed");
        }
    }
    ~CreationWatch() { ::close(fd_); }
    CreationWatch(const CreationWatch&) = delete;
    CreationWatch& operator=(const CreationWatch&) = delete;

    // Forgets what was created so far.
    void clear() {
        alignas(inotify_event) char buffer[4096];
        while (::read(fd_, buffer, sizeof buffer) > 0) {
        }
    }

    // Waits until a file whose name starts with `prefix` is created; false after a minute.
    bool wait_for(const std::string& prefix) {
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        alignas(inotify_event) char buffer[4096];
        while (Clock::now() < deadline) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 1000) <= 0) {
                continue;
            }
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && std::string(event->name).rfind(prefix, 0) == 0) {
                    return true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return false;
    }

  private:
    int fd_;
};

// The vault's entries, as fixed text, with "generation" at its place.
Entries vault_entries(unsigned long generation) {
    Entries entries;
    for (std::size_t i = 0; i < entry_count; ++i) {
        if (i == generation_place) {
            entries.emplace_back("generation", std::to_string(generation));
        } else {
            entries.emplace_back("site-" + std::to_string(i),
                                 "password " + std::to_string(i * 7919 % 10007) + " \u00e9\\~");
        }
    }
    return entries;
}

TEST(CrashConsistency, AVaultKilledWhileSavingOpensWithTheOldOrTheNewContent) {
    QTemporaryDir dir;
    const std::string key_path = dir.filePath("vault.key").toStdString();
    const std::string password_path = dir.filePath("vault.json").toStdString();
    const std::string key = Fernet::generate_key();
    const Fernet cipher(key);
    {
        TokenEntries tokens;
        for (const auto& [site, password] : vault_entries(0)) {
            tokens.emplace_back(site, cipher.encrypt(password));
        }
        write_file_atomically(key_path, key);
        write_file_atomically(password_path, format_password_file(tokens));
    }

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("random seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Every other round kills after 0 to 2 reported saves and then a random part of one save's
    // time, measured as the time between two reports, so that kills land all over the save in
    // any build. Most of a save is encryption; so that kills also hit the short write itself,
    // the other rounds kill a moment after the writer's temporary file appears.
    CreationWatch created(dir.path().toStdString());
    auto save_time = std::chrono::microseconds(0);
    unsigned long generation = 0;
    int committed_unreported = 0;
    int cut_writes = 0;
    for (int round = 0; round < kills; ++round) {
        SaveLoop loop(key_path, password_path);
        ASSERT_EQ(loop.read_line(), "ready " + std::to_string(generation)) << "round " << round;
        unsigned long reported = generation;
        const int saves = save_time.count() == 0 ? 2 : static_cast<int>(random() % 3);
        auto last = Clock::now();
        for (int i = 0; i < saves; ++i) {
            const std::string line = loop.read_line();
            ASSERT_EQ(line, std::to_string(reported + 1)) << "round " << round;
            ++reported;
            const auto now = Clock::now();
            if (i > 0) {
                save_time = std::chrono::duration_cast<std::chrono::microseconds>(now - last);
            }
            last = now;
        }
        if (round % 2 == 0) {
            std::this_thread::sleep_for(
                std::chrono::microseconds(random() % (save_time.count() * 3 / 2 + 1)));
        } else {
            created.clear();
            ASSERT_TRUE(created.wait_for("vault.json.")) << "round " << round;
            // A write takes well under a millisecond: wait by spinning, not sleeping.
            const auto until = Clock::now() + std::chrono::microseconds(random() % 100);
            while (Clock::now() < until) {
            }
        }
        const int status = loop.kill_now();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "round " << round << ": save_loop ended by itself, status " << status;
        for (std::string line = loop.read_line(); !line.empty(); line = loop.read_line()) {
            ASSERT_EQ(line, std::to_string(reported + 1)) << "round " << round;
            ++reported;
        }

        // The file opens completely, to the reported content or the one after it.
        Entries held;
        try {
            for (const auto& [site, token] :
                 parse_password_file(read_whole_file(password_path, 1 << 24))) {
                held.emplace_back(site, cipher.decrypt(token));
            }
        } catch (const std::exception& e) {
            FAIL() << "round " << round << ": the password file is damaged: " << e.what();
        }
        ASSERT_EQ(held.size(), entry_count) << "round " << round;
        generation = std::stoul(held[generation_place].second);
        ASSERT_TRUE(generation == reported || generation == reported + 1)
            << "round " << round << ": the file holds generation " << generation
            << ", the last save reported was " << reported;
        ASSERT_EQ(held, vault_entries(generation)) << "round " << round;
        committed_unreported += generation == reported + 1;
        EXPECT_EQ(read_whole_file(key_path, 4096), key) << "round " << round;

        // A kill during a write leaves the writer's temporary file beside the vault; it is
        // never the vault file itself, and it is private.
        bool cut = false;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path().toStdString())) {
            const std::string name = entry.path().filename().string();
            if (name == "vault.key" || name == "vault.json") {
                continue;
            }
            cut = true;
            EXPECT_EQ(name.rfind("vault.json.", 0), 0u) << "round " << round << ": " << name;
            EXPECT_EQ(entry.status().permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
                << name;
            std::filesystem::remove(entry.path());
        }
        cut_writes += cut;
    }
    std::printf("%d kills: %d cut a write short, %d came after a save that was not reported yet\n",
                kills, cut_writes, committed_unreported);
    // Kills that never hit a write would prove nothing.
    EXPECT_GT(cut_writes, 0);
}

// The names in a folder other than the vault's two files.
std::vector<std::string> other_files(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "vault.key" && name != "vault.json") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Two windows saving at once, as two real processes: every entry either reported as saved is
// in the file at the end.
TEST(CrashConsistency, TwoProcessesSavingAtOnceLoseNothing) {
    QTemporaryDir dir;
    const std::string key_path = dir.filePath("vault.key").toStdString();
    const std::string password_path = dir.filePath("vault.json").toStdString();
    const std::string key = Fernet::generate_key();
    write_file_atomically(key_path, key);
    write_file_atomically(password_path, "{}");

    constexpr int count = 250;
    SaveLoop first(key_path, password_path, {"first", std::to_string(count)});
    SaveLoop second(key_path, password_path, {"second", std::to_string(count)});
    std::vector<std::string> reported;
    for (SaveLoop* loop : {&first, &second}) {
        for (std::string line = loop->read_line(); line != "done"; line = loop->read_line()) {
            ASSERT_FALSE(line.empty()) << "a save_loop ended early; see its standard error";
            reported.push_back(line);
        }
    }
    ASSERT_EQ(reported.size(), 2u * count);

    const Fernet cipher(key);
    std::map<std::string, std::string> held;
    for (const auto& [site, token] : parse_password_file(read_whole_file(password_path, 1 << 24))) {
        held[site] = cipher.decrypt(token);
    }
    for (const std::string& site : reported) {
        const auto found = held.find(site);
        ASSERT_NE(found, held.end()) << site << " was reported saved and is gone";
        EXPECT_EQ(found->second, site.substr(site.find('-') + 1)) << site;
    }
    EXPECT_EQ(held.size(), reported.size());
}

// A save killed between naming its temporary file and the rename leaves that file beside the
// vault; the next opening removes it, and nothing else.
TEST(CrashConsistency, TheNextOpeningRemovesWhatAKilledSaveLeft) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string key_path = dir.filePath("vault.key").toStdString();
    const std::string password_path = dir.filePath("vault.json").toStdString();
    const std::string key = Fernet::generate_key();
    const Fernet cipher(key);
    write_file_atomically(key_path, key);
    write_file_atomically(password_path,
                          format_password_file({{"generation", cipher.encrypt("0")}}));

    CreationWatch created(folder);
    std::vector<std::string> left;
    for (int attempt = 0; attempt < 500 && left.empty(); ++attempt) {
        SaveLoop loop(key_path, password_path);
        ASSERT_EQ(loop.read_line().rfind("ready ", 0), 0u);
        created.clear();
        ASSERT_TRUE(created.wait_for("vault.json."));
        loop.kill_now();
        left = other_files(folder);
    }
    ASSERT_EQ(left.size(), 1u) << "no kill landed inside a write";
    const std::string leftover = left.front();

    // Files of the user that look alike stay: names the writer never gives its temporary files,
    // its own older, shorter names among them.
    const std::vector<std::pair<std::string, std::string>> keep = {
        {"vault.json.backup", file_bytes(password_path)},
        {"vault.json.old", "my own notes"},
        {"vault.json.~abcdefgh1", file_bytes(password_path)},
        {"vault.json~abcdefgh", file_bytes(password_path)},
        {"vault.json.~20240101", file_bytes(password_path)},
        {"vault.json.~oldcopy1", file_bytes(password_path)},
    };
    for (const auto& [name, bytes] : keep) {
        write_file_atomically(dir.filePath(QString::fromStdString(name)).toStdString(), bytes);
    }
    const std::string vault_before = file_bytes(password_path);

    ScriptedDialogs dialogs;
    script_existing_files(dialogs, key_path, password_path);
    PasswordManager store(dialogs);
    EXPECT_TRUE(store.passwords.contains("generation"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/" + leftover)) << leftover;
    for (const auto& [name, bytes] : keep) {
        EXPECT_EQ(file_bytes(folder + "/" + name), bytes) << name;
    }
    EXPECT_EQ(file_bytes(password_path), vault_before);
}

// Through a link (link.json -> real/vault.json) a save replaces the file the link leads to, so
// a killed save leaves its temporary file there, holding every password; the next opening
// through the link removes it there, and touches nothing beside the link.
TEST(CrashConsistency, AKilledSaveThroughALinkIsCleanedUpWhereTheFileIs) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString();
    const std::string real_folder = folder + "/real";
    std::filesystem::create_directory(real_folder);
    const std::string key_path = folder + "/vault.key";
    const std::string real_path = real_folder + "/vault.json";
    const std::string link_path = folder + "/link.json";
    const std::string key = Fernet::generate_key();
    const Fernet cipher(key);
    write_file_atomically(key_path, key);
    write_file_atomically(real_path, format_password_file({{"generation", cipher.encrypt("0")}}));
    std::filesystem::create_symlink(real_path, link_path);
    // The user's own files beside the link, named as the writer would name its own there.
    const std::string link_neighbour = folder + "/link.json.~abcd1234";
    const std::string marked_neighbour = folder + "/link.json.~morvishware-save-abcd1234efgh";
    write_file_atomically(link_neighbour, "mine");
    write_file_atomically(marked_neighbour, "mine too");

    CreationWatch created(real_folder);
    std::vector<std::string> left;
    for (int attempt = 0; attempt < 500 && left.empty(); ++attempt) {
        SaveLoop loop(key_path, link_path);
        ASSERT_EQ(loop.read_line().rfind("ready ", 0), 0u);
        created.clear();
        ASSERT_TRUE(created.wait_for("vault.json."));
        loop.kill_now();
        left = other_files(real_folder);
    }
    ASSERT_EQ(left.size(), 1u) << "no kill landed inside a write";
    EXPECT_TRUE(is_atomic_write_temporary_name(left.front(), "vault.json")) << left.front();
    write_file_atomically(real_folder + "/vault.json.~20240101", "the user's copy");

    ScriptedDialogs dialogs;
    script_existing_files(dialogs, key_path, link_path);
    PasswordManager store(dialogs);
    EXPECT_TRUE(store.passwords.contains("generation"));
    EXPECT_EQ(other_files(real_folder), std::vector<std::string>{"vault.json.~20240101"});
    EXPECT_EQ(file_bytes(link_neighbour), "mine");
    EXPECT_EQ(file_bytes(marked_neighbour), "mine too");
    EXPECT_TRUE(std::filesystem::is_symlink(link_path));
}

}  // namespace
