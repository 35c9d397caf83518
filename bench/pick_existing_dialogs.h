#pragma once

#include <stdexcept>
#include <string>
#include <utility>

#include "vault/store/dialogs.h"

// Answers the opening sequence as a user who picks an existing key file and an existing
// password file, or cancels the password file when its path is empty; any warning or error
// box stops the benchmark, unless warnings are allowed (the warning that a vault without a
// password file keeps its changes in memory).
class PickExistingDialogs : public Dialogs {
  public:
    PickExistingDialogs(std::string key_path, std::string file_path)
        : key_path_(std::move(key_path)), file_path_(std::move(file_path)) {}

    void allow_warnings() { warnings_allowed_ = true; }

    bool question(const std::string& title, const std::string&) override {
        return title != "Select Password File" || !file_path_.empty();
    }
    void info(const std::string&, const std::string&) override {}
    void warning(const std::string& title, const std::string& text) override {
        if (!warnings_allowed_) {
            throw std::runtime_error(title + ": " + text);
        }
    }
    void critical(const std::string& title, const std::string& text) override {
        throw std::runtime_error(title + ": " + text);
    }
    std::string open_file(const std::string&, const FileFilter& filter) override {
        return filter.pattern == "*.key" ? key_path_ : file_path_;
    }
    std::string save_file(const std::string&, const FileFilter&, const std::string&) override {
        if (file_path_.empty()) {
            return {};
        }
        throw std::runtime_error("the benchmark creates no files through dialogs");
    }

  private:
    std::string key_path_;
    std::string file_path_;
    bool warnings_allowed_ = false;
};
