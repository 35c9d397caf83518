#pragma once

#include <string>

// One file-type filter of a file dialog, e.g. {"Key Files", "*.key"}.
struct FileFilter {
    std::string label;
    std::string pattern;
};

// The modal boxes and file dialogs the vault asks the user through. All texts and paths are
// UTF-8. The program uses the Qt implementation; tests answer from a script.
class Dialogs {
  public:
    virtual ~Dialogs() = default;

    // A yes/no question; true for "yes". Closing the box counts as "no".
    virtual bool question(const std::string& title, const std::string& text) = 0;
    virtual void info(const std::string& title, const std::string& text) = 0;
    virtual void warning(const std::string& title, const std::string& text) = 0;
    virtual void critical(const std::string& title, const std::string& text) = 0;
    // A warning with a detailed text that the box offers beside its own (Qt's "Show
    // Details..."), so that the box's text stays short and fixed. Without its own way to show
    // details, an implementation shows the warning alone.
    virtual void detailed_warning(const std::string& title, const std::string& text,
                                  const std::string& /*detail*/) {
        warning(title, text);
    }

    // The path of an existing file the user picked, or "" when cancelled.
    virtual std::string open_file(const std::string& title, const FileFilter& filter) = 0;
    // The path the user chose to save to, or "" when cancelled. `default_extension` (with its
    // dot, e.g. ".key") is appended to a name typed without an extension.
    virtual std::string save_file(const std::string& title, const FileFilter& filter,
                                  const std::string& default_extension) = 0;
};
