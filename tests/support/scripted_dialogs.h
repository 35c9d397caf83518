#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "vault/store/dialogs.h"

enum class DialogKind { question, info, warning, critical, open_file, save_file };

const char* to_string(DialogKind kind);

// One dialog as it was shown.
struct ShownDialog {
    DialogKind kind{};
    std::string title;
    std::string text;               // message boxes
    std::string detail;             // a warning's detailed text, when it has one
    FileFilter filter;              // file dialogs
    std::string default_extension;  // save dialogs

    // The detail is left out: tests that care about it look at it on its own.
    friend bool operator==(const ShownDialog& a, const ShownDialog& b) {
        return a.kind == b.kind && a.title == b.title && a.text == b.text &&
               a.filter.label == b.filter.label && a.filter.pattern == b.filter.pattern &&
               a.default_extension == b.default_extension;
    }
};

std::ostream& operator<<(std::ostream& out, const ShownDialog& shown);

// Shorthands for the expected list in tests.
ShownDialog question_box(std::string title, std::string text);
ShownDialog info_box(std::string title, std::string text);
ShownDialog warning_box(std::string title, std::string text);
ShownDialog critical_box(std::string title, std::string text);
ShownDialog open_dialog(std::string title, std::string label, std::string pattern);
ShownDialog save_dialog(std::string title, std::string label, std::string pattern,
                        std::string default_extension);

// Dialogs for tests: each dialog asked for must be the next step of the script, of the same
// kind and title; it is answered from the script and recorded. A dialog the script does not
// expect, and script steps left over when the object goes, are reported as test failures
// (through GoogleTest unless another handler is given) and answered "no" / cancelled.
class ScriptedDialogs : public Dialogs {
  public:
    using FailureHandler = std::function<void(const std::string& message)>;

    explicit ScriptedDialogs(FailureHandler fail = {});
    ~ScriptedDialogs() override;
    ScriptedDialogs(const ScriptedDialogs&) = delete;
    ScriptedDialogs& operator=(const ScriptedDialogs&) = delete;

    // Script steps, in the order the dialogs must come. A path of "" cancels the dialog.
    ScriptedDialogs& answer_question(std::string title, bool yes);
    ScriptedDialogs& expect_info(std::string title);
    ScriptedDialogs& expect_warning(std::string title);
    ScriptedDialogs& expect_critical(std::string title);
    ScriptedDialogs& choose_open_file(std::string title, std::string path);
    ScriptedDialogs& choose_save_file(std::string title, std::string path);

    // Every dialog asked for so far, expected or not, in order.
    const std::vector<ShownDialog>& shown() const { return shown_; }
    // Script steps not yet used.
    std::size_t remaining() const { return steps_.size(); }

    bool question(const std::string& title, const std::string& text) override;
    void info(const std::string& title, const std::string& text) override;
    void warning(const std::string& title, const std::string& text) override;
    void critical(const std::string& title, const std::string& text) override;
    // Expected like any warning (expect_warning); the detail is recorded with it.
    void detailed_warning(const std::string& title, const std::string& text,
                          const std::string& detail) override;
    std::string open_file(const std::string& title, const FileFilter& filter) override;
    std::string save_file(const std::string& title, const FileFilter& filter,
                          const std::string& default_extension) override;

  private:
    struct Step {
        DialogKind kind;
        std::string title;
        bool yes = false;
        std::string path;
    };

    // Records the dialog and takes the matching step; nullptr (after reporting) if the
    // script did not expect it.
    const Step* take(const ShownDialog& shown);

    FailureHandler fail_;
    std::deque<Step> steps_;
    Step current_{};
    std::vector<ShownDialog> shown_;
};
