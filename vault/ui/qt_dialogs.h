#pragma once

#include "vault/store/dialogs.h"

class QWidget;

// Dialogs as Qt message boxes and file dialogs, modal and owned by the main window. A box's
// text wraps within a sensible width; a window not yet shown is first moved to the middle of
// its screen, so that the dialogs over it appear there.
class QtDialogs : public Dialogs {
  public:
    explicit QtDialogs(QWidget& parent) : parent_(parent) {}

    bool question(const std::string& title, const std::string& text) override;
    void info(const std::string& title, const std::string& text) override;
    void warning(const std::string& title, const std::string& text) override;
    void detailed_warning(const std::string& title, const std::string& text,
                          const std::string& detail) override;
    void critical(const std::string& title, const std::string& text) override;
    std::string open_file(const std::string& title, const FileFilter& filter) override;
    std::string save_file(const std::string& title, const FileFilter& filter,
                          const std::string& default_extension) override;

  private:
    QWidget& parent_;
};
