#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/net/http_get.h"
#include "common/ui/countdown.h"
#include "common/ui/logo_header.h"
#include "common/ui/secret_clipboard.h"
#include "generator/core/password_strength.h"
#include "generator/ui/pitched_label.h"

class ClickPlayer;
class LengthCheck;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

// What the window is built from: the click (when it was fetched) and where the logo comes from.
struct GeneratorSetup {
    std::optional<std::string> click_sound_path;
    ClickPlayer* click_player = nullptr;  // may be null: no click (yet)
    std::string logo_url;
    HttpOptions logo_options;
    // Times the clearing of a copied password; null for the event loop's timer.
    std::unique_ptr<Countdown> clipboard_countdown = nullptr;
    // Where the logo's failure lines go; empty for standard output.
    LineWriter logo_lines = {};
};

// The generator's main window, its controls and the state its handlers share. Every widget
// carries its member's name as object name. The controls belong to `root` through Qt's
// parent-child ownership; none is deleted by hand.
struct GeneratorWindow {
    static constexpr const char* title = "Morvish's Password Generator";
    static constexpr int width = 470;
    static constexpr int height = 730;
    // The strength bar's range; a rating's share of it is value / bar_maximum.
    static constexpr int bar_maximum = 1000;
    static constexpr int history_size = 5;

    // Builds the main window (not yet shown): fixed size and the controls, and starts the logo's
    // fetch; the header goes at the top when the logo arrives.
    explicit GeneratorWindow(GeneratorSetup setup);
    ~GeneratorWindow();
    GeneratorWindow(const GeneratorWindow&) = delete;
    GeneratorWindow& operator=(const GeneratorWindow&) = delete;

    // Button handlers.
    void generate_password();
    void copy_to_clipboard();
    void toggle_password();
    void show_disclaimer();

    // Display updates. The strength bar takes the rating word; any other word fills the bar.
    void update_strength_bar(std::string_view rating);
    void update_strength_bar(Rating rating);
    void update_password_history();

    // The mask of password_entry: empty while the password is shown, else the bullet U+2022.
    QString password_mask() const;
    // The strength bar's fill colour.
    QColor strength_bar_colour() const { return strength_bar_colour_; }

    std::optional<std::string> click_sound_path;
    ClickPlayer* click_player;
    LogoFetch* logo_fetch = nullptr;    // the logo's fetch, a child of root
    LogoHeader* logo_header = nullptr;  // null until the logo arrives, and when it cannot
    QFrame* options_frame = nullptr;
    QLineEdit* length_var = nullptr;
    QCheckBox* upper_var = nullptr;
    QCheckBox* digit_var = nullptr;
    QCheckBox* special_var = nullptr;
    QPushButton* generate_button = nullptr;
    QLineEdit* password_entry = nullptr;
    QPushButton* copy_button = nullptr;
    QLabel* strength_label = nullptr;
    QProgressBar* strength_bar = nullptr;
    PitchedLabel* strength_analysis_label = nullptr;
    std::vector<std::string> password_history;  // every password of the run, oldest first
    PitchedLabel* history_label = nullptr;
    QPushButton* toggle_button = nullptr;
    QPushButton* disclaimer_button = nullptr;
    // Marks a refused length at the length field.
    LengthCheck* length_check = nullptr;
    // Copies the password as a secret and forgets it; clears its copy when the window goes.
    SecretClipboard clipboard;

  private:
    void build_controls();
    // Gives the history label one line's height for each line of its text.
    void fit_history_height();
    void set_strength_bar_colour(const QColor& colour);

    QColor strength_bar_colour_;

  public:
    // The main window; every control is its child, and every connection is made in its
    // context. Declared last so that it goes first: its controls and their connections are
    // gone before the state their handlers use.
    QWidget root;
};
