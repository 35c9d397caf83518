/*
 * Plays the user's part in tests of code that shows dialogs. A test first queues the steps it
 * expects. Each dialog the code then asks for becomes a ShownDialog and goes through take(), which
 * records it, compares it with the front step and either consumes that step or reports a failure.
 * The dialog method turns the step it gets into a yes/no or a path. Steps match strictly in queue
 * order, and the destructor reports what is left. The free functions build and print ShownDialog
 * values for expectations and failure messages.
 */
#include "tests/support/scripted_dialogs.h"

#include <gtest/gtest.h>

#include <sstream>
#include <utility>

const char* to_string(DialogKind kind) {
    switch (kind) {
        case DialogKind::question:
            return "question";
        case DialogKind::info:
            return "info";
        case DialogKind::warning:
            return "warning";
        case DialogKind::critical:
            return "critical";
        case DialogKind::open_file:
            return "open file";
        case DialogKind::save_file:
            return "save file";
    }
    // Reached just for a value outside the enumerators. The switch has no default label, so a
    // compiler can warn when a new kind lacks a case.
    return "?";
}

// Prints the optional fields just when they are set, so question_box("Quit", "Sure?") reads:
// question "Quit" text "Sure?". GoogleTest uses this operator when a comparison of dialogs fails.
std::ostream& operator<<(std::ostream& out, const ShownDialog& shown) {
    out << to_string(shown.kind) << " \"" << shown.title << "\"";
    if (!shown.text.empty()) {
        out << " text \"" << shown.text << "\"";
    }
    if (!shown.detail.empty()) {
        out << " detail \"" << shown.detail << "\"";
    }
    // One non-empty half is enough to print both, so a filter with a pattern but no label still
    // shows up.
    if (!shown.filter.label.empty() || !shown.filter.pattern.empty()) {
        out << " filter \"" << shown.filter.label << "\" \"" << shown.filter.pattern << "\"";
    }
    if (!shown.default_extension.empty()) {
        out << " default extension \"" << shown.default_extension << "\"";
    }
    return out;
}

namespace {

// The detail, filter and default extension stay empty; callers whose dialog has them fill them in
// afterwards.
ShownDialog box(DialogKind kind, std::string title, std::string text) {
    ShownDialog shown;
    shown.kind = kind;
    shown.title = std::move(title);
    shown.text = std::move(text);
    return shown;
}

}  // namespace

ShownDialog question_box(std::string title, std::string text) {
    return box(DialogKind::question, std::move(title), std::move(text));
}
ShownDialog info_box(std::string title, std::string text) {
    return box(DialogKind::info, std::move(title), std::move(text));
}
ShownDialog warning_box(std::string title, std::string text) {
    return box(DialogKind::warning, std::move(title), std::move(text));
}
ShownDialog critical_box(std::string title, std::string text) {
    return box(DialogKind::critical, std::move(title), std::move(text));
}

// The text stays empty, as it does in open_file(), so an expected dialog built here can equal a
// recorded one.
ShownDialog open_dialog(std::string title, std::string label, std::string pattern) {
    ShownDialog shown = box(DialogKind::open_file, std::move(title), {});
    shown.filter = {std::move(label), std::move(pattern)};
    return shown;
}

ShownDialog save_dialog(std::string title, std::string label, std::string pattern,
                        std::string default_extension) {
    ShownDialog shown = box(DialogKind::save_file, std::move(title), {});
    shown.filter = {std::move(label), std::move(pattern)};
    shown.default_extension = std::move(default_extension);
    return shown;
}

ScriptedDialogs::ScriptedDialogs(FailureHandler fail) : fail_(std::move(fail)) {
    // Calling an empty std::function throws, so a missing handler is replaced here. ADD_FAILURE
    // does not stop the test, which is why take() must still give its caller an answer after a
    // report.
    if (!fail_) {
        fail_ = [](const std::string& message) { ADD_FAILURE() << message; };
    }
}

ScriptedDialogs::~ScriptedDialogs() {
    // A mismatch leaves its step queued, so steps blocked behind it are counted here too. The
    // handler runs inside a destructor and so must not throw.
    if (!steps_.empty()) {
        std::ostringstream message;
        message << steps_.size()
                << " scripted dialog(s) never came; the first: " << to_string(steps_.front().kind)
                << " \"" << steps_.front().title << "\"";
        fail_(message.str());
    }
}

ScriptedDialogs& ScriptedDialogs::answer_question(std::string title, bool yes) {
    // The braces fill Step in member order: kind, title, yes, path. Fields that a kind does not
    // use get false or an empty path.
    steps_.push_back({DialogKind::question, std::move(title), yes, {}});
    return *this;
}
ScriptedDialogs& ScriptedDialogs::expect_info(std::string title) {
    steps_.push_back({DialogKind::info, std::move(title), false, {}});
    return *this;
}
ScriptedDialogs& ScriptedDialogs::expect_warning(std::string title) {
    steps_.push_back({DialogKind::warning, std::move(title), false, {}});
    return *this;
}
ScriptedDialogs& ScriptedDialogs::expect_critical(std::string title) {
    steps_.push_back({DialogKind::critical, std::move(title), false, {}});
    return *this;
}
ScriptedDialogs& ScriptedDialogs::choose_open_file(std::string title, std::string path) {
    steps_.push_back({DialogKind::open_file, std::move(title), false, std::move(path)});
    return *this;
}
ScriptedDialogs& ScriptedDialogs::choose_save_file(std::string title, std::string path) {
    steps_.push_back({DialogKind::save_file, std::move(title), false, std::move(path)});
    return *this;
}

// The pointer refers to current_ and holds good until the next dialog that matches. On a mismatch
// the step stays at the front: with A and B scripted, an extra X is reported once and A and B
// still match, but if A is skipped, B is reported and both remain.
const ScriptedDialogs::Step* ScriptedDialogs::take(const ShownDialog& shown) {
    // Recorded before the check, so shown() includes unexpected dialogs.
    shown_.push_back(shown);
    // Emptiness is tested first because front() on an empty deque is undefined. Text, detail and
    // filter take no part in the match; a test checks them through shown().
    if (steps_.empty() || steps_.front().kind != shown.kind ||
        steps_.front().title != shown.title) {
        std::ostringstream message;
        message << "unexpected dialog: " << shown << "; the script expected ";
        if (steps_.empty()) {
            message << "no more dialogs";
        } else {
            message << to_string(steps_.front().kind) << " \"" << steps_.front().title << "\"";
        }
        fail_(message.str());
        return nullptr;
    }
    // The step is moved out before pop_front() destroys it, so the caller can still read it.
    current_ = std::move(steps_.front());
    steps_.pop_front();
    return &current_;
}

bool ScriptedDialogs::question(const std::string& title, const std::string& text) {
    const Step* step = take(box(DialogKind::question, title, text));
    return step && step->yes;
}

void ScriptedDialogs::info(const std::string& title, const std::string& text) {
    take(box(DialogKind::info, title, text));
}

void ScriptedDialogs::warning(const std::string& title, const std::string& text) {
    take(box(DialogKind::warning, title, text));
}

void ScriptedDialogs::detailed_warning(const std::string& title, const std::string& text,
                                       const std::string& detail) {
    // Has the kind of a plain warning, so a warning_box() with the same title and text compares
    // equal to it.
    ShownDialog shown = box(DialogKind::warning, title, text);
    shown.detail = detail;
    take(shown);
}

void ScriptedDialogs::critical(const std::string& title, const std::string& text) {
    take(box(DialogKind::critical, title, text));
}

std::string ScriptedDialogs::open_file(const std::string& title, const FileFilter& filter) {
    ShownDialog shown = box(DialogKind::open_file, title, {});
    shown.filter = filter;
    const Step* step = take(shown);
    // An unexpected dialog and a scripted cancel both give an empty path; the failure report tells
    // them apart.
    return step ? step->path : std::string();
}

std::string ScriptedDialogs::save_file(const std::string& title, const FileFilter& filter,
                                       const std::string& default_extension) {
    ShownDialog shown = box(DialogKind::save_file, title, {});
    shown.filter = filter;
    shown.default_extension = default_extension;
    const Step* step = take(shown);
    // The scripted path comes back as it is: the default extension is recorded but not appended,
    // so "/tmp/new" stays "/tmp/new".
    return step ? step->path : std::string();
}
