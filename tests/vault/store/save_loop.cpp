// Test program for crash consistency: opens an existing vault through the opening sequence and
// saves over and over until it is killed. Each save sets the entry "generation" to the next
// number; once save_password has returned, the number is written to standard output on its
// own line, so the killer knows which content the file held at least.
//
//   save_loop KEY_FILE PASSWORD_FILE
//
// Prints "ready <generation>" once the vault is open. Any box other than the opening
// questions (a failed save, say) is written to standard error and ends the program with 2.
//
//   save_loop KEY_FILE PASSWORD_FILE NAME COUNT
//
// Instead saves the entries NAME-1 ... NAME-COUNT, each with its number as the password, one
// save each, as one of several windows on a vault would; prints each site once it is saved,
// then "done", and ends with 0.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "vault/store/password_manager.h"

namespace {

class LoopDialogs : public Dialogs {
  public:
    LoopDialogs(std::string key_path, std::string password_path)
        : key_path_(std::move(key_path)), password_path_(std::move(password_path)) {}

    bool question(const std::string&, const std::string&) override { return true; }
    void info(const std::string& title, const std::string& text) override {
        unexpected(title, text);
    }
    void warning(const std::string& title, const std::string& text) override {
        unexpected(title, text);
    }
    void critical(const std::string& title, const std::string& text) override {
        unexpected(title, text);
    }
    std::string open_file(const std::string& title, const FileFilter&) override {
        return title == "Select Key File" ? key_path_ : password_path_;
    }
    std::string save_file(const std::string& title, const FileFilter&,
                          const std::string&) override {
        unexpected(title, "a save dialog");
    }

  private:
    [[noreturn]] static void unexpected(const std::string& title, const std::string& text) {
        std::fprintf(stderr, "save_loop: unexpected dialog \"%s\": %s\n", title.c_str(),
                     text.c_str());
        std::_Exit(2);
    }

    std::string key_path_;
    std::string password_path_;
};

// One line straight to the file descriptor: no buffer holds it back when the process dies.
void report(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(STDOUT_FILENO, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        std::_Exit(3);
    }
}

}  // namespace

int save_entries(PasswordManager& store, const std::string& name, unsigned long count) {
    for (unsigned long i = 1; i <= count; ++i) {
        const std::string site = name + "-" + std::to_string(i);
        if (!store.save_password(site, std::to_string(i))) {
            return 2;
        }
        report(site);
    }
    report("done");
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: save_loop KEY_FILE PASSWORD_FILE [NAME COUNT]\n");
        return 64;
    }
    LoopDialogs dialogs(argv[1], argv[2]);
    PasswordManager store(dialogs);
    if (argc == 5) {
        return save_entries(store, argv[3], std::stoul(argv[4]));
    }
    const std::optional<std::string_view> held = store.passwords.find("generation");
    if (!held) {
        std::fprintf(stderr, "save_loop: the vault has no entry \"generation\"\n");
        return 2;
    }
    unsigned long generation = std::stoul(std::string(*held));
    report("ready " + std::to_string(generation));
    for (;;) {
        ++generation;
        if (!store.save_password("generation", std::to_string(generation))) {
            return 2;
        }
        report(std::to_string(generation));
    }
}
