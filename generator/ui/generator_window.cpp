#include "generator/ui/generator_window.h"

#include <QCheckBox>
#include <QFont>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <exception>

#include "common/text/diagnostic_line.h"
#include "common/ui/accessible_text.h"
#include "common/ui/column.h"
#include "common/ui/logo_header.h"
#include "common/ui/look.h"
#include "common/ui/secret_clipboard.h"
#include "common/ui/standard_button.h"
#include "generator/core/draw_password.h"
#include "generator/core/parse_length.h"
#include "generator/core/password_strength.h"
#include "generator/ui/click_player.h"
#include "generator/ui/disclaimer_window.h"
#include "generator/ui/generator_look.h"
#include "generator/ui/length_check.h"

namespace {

constexpr int frame_side_margin = 20;
constexpr int length_field_width = 60;
constexpr int password_entry_width = 200;
constexpr int bar_width = 200;
constexpr int bar_height = 10;
// Widest a line of the history may be before it is shortened with an ellipsis: the window's
// width less a small margin on each side.
constexpr int history_side_margin = 8;
constexpr int history_line_width = GeneratorWindow::width - 2 * history_side_margin;

constexpr QChar bullet(0x2022);

const char* const length_tool_tip = "A whole number up to 4096";
static_assert(max_password_length == 4096, "the length field's tool tip names the limit");

// Text sizes are pixel sizes, so that a full analysis and a full history fit the fixed window
// height.
QFont arial(int pixel_size) {
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(pixel_size);
    return font;
}

// Light text through the label's own palette, which the application's style sheet leaves alone
// (it has no rule for labels): the same pixels as a style sheet of the label's own, without one
// to parse and apply for each label before the window can show (0.8 ms of its start).
template <typename Label = QLabel>
Label* light_label(const QString& text, QWidget* parent) {
    auto* label = new Label(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, QColor(look::light_text));
    label->setPalette(palette);
    return label;
}

// The fields' own fill and text colours on the theme's field look (border, rounding).
QString dark_field_style() {
    return QStringLiteral("QLineEdit { background-color: %1; color: %2; border-width: 2px; }")
        .arg(QLatin1String(look::dark_fill), QLatin1String(look::field_text));
}

QString strength_bar_style(const QColor& fill) {
    return QStringLiteral(
               "QProgressBar { background-color: %1; border: none; border-radius: 5px; }"
               "QProgressBar::chunk { background-color: %2; border-radius: 5px; }")
        .arg(QLatin1String(look::dark_fill), fill.name());
}

QPushButton* main_button(const QString& text, QWidget* parent) {
    QPushButton* button = standard_button(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// At the header's size the program's name is wider than the fixed window: it wraps beside the
// logo, as wide as its longest line, instead of being cut off.
void fit_header_name(LogoHeader* header) {
    QLabel* name = header->text_label();
    name->ensurePolished();
    const int available =
        GeneratorWindow::width - LogoHeader::image_size - header->layout()->spacing();
    const QRect wrapped = name->fontMetrics().boundingRect(QRect(0, 0, available, 10000),
                                                           Qt::TextWordWrap, name->text());
    name->setWordWrap(true);
    name->setFixedWidth(std::min(available, wrapped.width() + 1));
}

// What screen readers say for each control: the name contains the visible text (so voice
// control finds it), the description what it does or shows.
void describe_window(GeneratorWindow& window) {
    describe_controls({
        AccessibleText{window.length_var, "Password Length", length_tool_tip},
        AccessibleText{window.upper_var, "Include Uppercase Letters",
                       "Draws from the upper-case letters A to Z too"},
        AccessibleText{window.digit_var, "Include Digits", "Draws from the digits 0 to 9 too"},
        AccessibleText{window.special_var, "Include Special Characters",
                       "Draws from the 32 ASCII punctuation characters too"},
        AccessibleText{window.generate_button, "Generate Password",
                       "Draws a new password of the chosen length and rates it; Enter in the "
                       "length field does the same"},
        AccessibleText{window.password_entry, "Generated password", "The password drawn last"},
        AccessibleText{window.copy_button, "Copy to Clipboard",
                       "Copies the password; the clipboard is cleared again after 30 seconds"},
        AccessibleText{window.strength_label, "Strength", "The rating of the password"},
        AccessibleText{window.strength_bar, "Strength bar",
                       "A third full for Weak, two thirds for Moderate, full for Strong"},
        AccessibleText{window.strength_analysis_label, "Strength analysis",
                       "What the rating found, line by line"},
        AccessibleText{window.history_label, "Password History",
                       "The last five passwords of this run, oldest first"},
        AccessibleText{window.toggle_button, "Show Password",
                       "Hides the password with bullets, or shows it again"},
        AccessibleText{window.disclaimer_button, "Disclaimer",
                       "Opens the code of conduct in a new window"},
    });
}

}  // namespace

GeneratorWindow::GeneratorWindow(GeneratorSetup setup)
    : click_sound_path(std::move(setup.click_sound_path)),
      click_player(setup.click_player),
      clipboard(setup.clipboard_countdown ? std::move(setup.clipboard_countdown)
                                          : event_loop_countdown()),
      strength_bar_colour_(look::button_fill) {
    root.setObjectName(QStringLiteral("root"));
    root.setWindowTitle(QString::fromLatin1(title));
    root.setFixedSize(width, height);

    QVBoxLayout* column = make_column(&root);
    // The header's place at the top is kept while the logo is on its way and filled when it
    // arrives, so nothing moves once shown; a failure known before the first paint gives the
    // place up, and the controls then start at the top.
    logo_fetch = create_label_with_image(
        &root, QString::fromLatin1(title), setup.logo_url, QColor(look::accent), setup.logo_options,
        [this](LogoHeader* header) {
            logo_header = header;
            if (header != nullptr) {
                fit_header_name(header);
            }
        },
        FetchStart::at_once, std::move(setup.logo_lines));
    build_controls();
    // Whatever height is left over stays below the last button.
    column->addStretch(1);
}

GeneratorWindow::~GeneratorWindow() = default;

void GeneratorWindow::build_controls() {
    auto* column = static_cast<QVBoxLayout*>(root.layout());
    QWidget* parent = &root;

    options_frame = new QFrame(parent);
    options_frame->setObjectName(QStringLiteral("options_frame"));
    auto* frame_row = new QHBoxLayout;
    frame_row->setContentsMargins(frame_side_margin, 0, frame_side_margin, 0);
    frame_row->addWidget(options_frame);
    column->addSpacing(10);
    column->addLayout(frame_row);
    column->addSpacing(20);

    QVBoxLayout* options = make_column(options_frame);
    auto* length_label = light_label(QStringLiteral("Password Length:"), options_frame);
    length_label->setObjectName(QStringLiteral("length_label"));
    add_spaced(options, length_label, 5, 5);

    length_var = new QLineEdit(QStringLiteral("12"), options_frame);
    length_var->setObjectName(QStringLiteral("length_var"));
    length_var->setFixedWidth(length_field_width);
    length_var->setStyleSheet(dark_field_style());
    length_var->setToolTip(QString::fromLatin1(length_tool_tip));
    length_check = new LengthCheck(*length_var, QString::fromLatin1(length_tool_tip));
    add_spaced(options, length_var, 0, 0);

    upper_var = new QCheckBox(QStringLiteral("Include Uppercase Letters"), options_frame);
    upper_var->setObjectName(QStringLiteral("upper_var"));
    digit_var = new QCheckBox(QStringLiteral("Include Digits"), options_frame);
    digit_var->setObjectName(QStringLiteral("digit_var"));
    special_var = new QCheckBox(QStringLiteral("Include Special Characters"), options_frame);
    special_var->setObjectName(QStringLiteral("special_var"));
    for (QCheckBox* box : {upper_var, digit_var, special_var}) {
        box->setChecked(true);
        add_spaced(options, box, 0, 0);
    }

    generate_button = main_button(QStringLiteral("Generate Password"), parent);
    generate_button->setObjectName(QStringLiteral("generate_button"));
    QObject::connect(generate_button, &QPushButton::clicked, &root,
                     [this] { generate_password(); });
    add_spaced(column, generate_button, 10, 10);

    password_entry = new QLineEdit(parent);
    password_entry->setObjectName(QStringLiteral("password_entry"));
    password_entry->setFixedWidth(password_entry_width);
    password_entry->setFont(arial(14));
    password_entry->setStyleSheet(dark_field_style());
    add_spaced(column, password_entry, 0, 0);

    copy_button = main_button(QStringLiteral("Copy to Clipboard"), parent);
    copy_button->setObjectName(QStringLiteral("copy_button"));
    QObject::connect(copy_button, &QPushButton::clicked, &root, [this] { copy_to_clipboard(); });
    add_spaced(column, copy_button, 10, 10);

    strength_label = light_label(QStringLiteral("Strength: "), parent);
    strength_label->setObjectName(QStringLiteral("strength_label"));
    strength_label->setFont(arial(12));
    add_spaced(column, strength_label, 5, 5);

    strength_bar = new QProgressBar(parent);
    strength_bar->setObjectName(QStringLiteral("strength_bar"));
    strength_bar->setRange(0, bar_maximum);
    // Empty before the first password: only the dark track shows.
    strength_bar->setValue(0);
    strength_bar->setTextVisible(false);
    strength_bar->setFixedSize(bar_width, bar_height);
    set_strength_bar_colour(strength_bar_colour_);
    add_spaced(column, strength_bar, 5, 5);

    strength_analysis_label = light_label<PitchedLabel>(QString(), parent);
    strength_analysis_label->setObjectName(QStringLiteral("strength_analysis_label"));
    strength_analysis_label->setFont(arial(10));
    add_spaced(column, strength_analysis_label, 5, 5);

    history_label = light_label<PitchedLabel>(QStringLiteral("Password History:\n"), parent);
    history_label->setObjectName(QStringLiteral("history_label"));
    history_label->setFont(arial(12));
    history_label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    add_spaced(column, history_label, 10, 10);
    fit_history_height();

    toggle_button = main_button(QStringLiteral("Show Password"), parent);
    toggle_button->setObjectName(QStringLiteral("toggle_button"));
    QObject::connect(toggle_button, &QPushButton::clicked, &root, [this] { toggle_password(); });
    add_spaced(column, toggle_button, 10, 10);

    disclaimer_button = main_button(QStringLiteral("Disclaimer"), parent);
    disclaimer_button->setObjectName(QStringLiteral("disclaimer_button"));
    QObject::connect(disclaimer_button, &QPushButton::clicked, &root,
                     [this] { show_disclaimer(); });
    add_spaced(column, disclaimer_button, 10, 10);

    // Enter in the length field generates, as the button does.
    QObject::connect(length_var, &QLineEdit::returnPressed, &root, [this] { generate_password(); });
    describe_window(*this);
}

void GeneratorWindow::generate_password() {
    const std::optional<int> length = parse_length(length_var->text().toStdString());
    if (!length) {
        // Nothing else changes; the field says again why.
        length_check->remind();
        return;
    }
    std::string password;
    try {
        password = draw_password(*length, upper_var->isChecked(), digit_var->isChecked(),
                                 special_var->isChecked());
    } catch (const std::exception& error) {
        // Only the random source can fail; the window keeps what it showed.
        write_diagnostic_line(std::string("Failed to generate password: ") + error.what());
        return;
    }
    password_entry->setText(QString::fromStdString(password));
    if (click_sound_path && click_player != nullptr) {
        click_player->play();
    }
    const PasswordStrength strength = check_password_strength(password);
    strength_label->setText(
        QStringLiteral("Strength: ") +
        QString::fromUtf8(strength.word().data(), static_cast<qsizetype>(strength.word().size())));
    strength_analysis_label->setText(QString::fromStdString(strength.analysis));
    update_strength_bar(strength.rating);
    password_history.push_back(std::move(password));
    update_password_history();
}

void GeneratorWindow::update_strength_bar(std::string_view rating) {
    // Any other word fills the bar as "Strong" does.
    update_strength_bar(rating_of_word(rating).value_or(Rating::Strong));
}

void GeneratorWindow::update_strength_bar(Rating rating) {
    const look::StrengthBarLook bar = look::strength_bar_look(rating);
    strength_bar->setValue(bar_maximum * bar.percent / 100);
    set_strength_bar_colour(QColor(bar.fill));
}

void GeneratorWindow::update_password_history() {
    // A long password is shortened with an ellipsis so that the label never outgrows the
    // fixed-size window; the history itself keeps every password whole.
    // The font the label draws with, once its style sheets have been applied.
    history_label->ensurePolished();
    const QFontMetrics metrics(history_label->font());
    QStringList lines{QStringLiteral("Password History:")};
    const std::size_t shown = std::min(password_history.size(), std::size_t(history_size));
    for (auto entry = password_history.end() - std::ptrdiff_t(shown);
         entry != password_history.end(); ++entry) {
        lines << metrics.elidedText(QString::fromStdString(*entry), Qt::ElideRight,
                                    history_line_width);
    }
    history_label->setText(lines.join(QLatin1Char('\n')) +
                           (shown == 0 ? QStringLiteral("\n") : QString()));
    fit_history_height();
}

void GeneratorWindow::fit_history_height() {
    // Every line of the text takes a line's height, an empty one too (a password of length 0,
    // or the line left empty under the heading at start), which QLabel would leave out at the
    // end of its text.
    history_label->ensurePolished();
    const int lines = int(history_label->text().count(QLatin1Char('\n'))) + 1;
    history_label->setFixedHeight(lines * history_label->line_pitch() +
                                  2 * history_label->margin());
}

void GeneratorWindow::copy_to_clipboard() {
    if (const std::optional<QString> failure = clipboard.copy(password_entry->text())) {
        // The button keeps its text: nothing was copied.
        write_diagnostic_line("Error copying the password to the clipboard: " +
                              failure->toStdString());
        return;
    }
    copy_button->setText(QStringLiteral("Copied!"));
    copy_button->setStyleSheet(
        look::standard_button_style() +
        QStringLiteral("QPushButton { color: %1; }").arg(QLatin1String(look::copied_text)));
}

void GeneratorWindow::toggle_password() {
    password_entry->setEchoMode(password_mask().isEmpty() ? QLineEdit::Password
                                                          : QLineEdit::Normal);
}

void GeneratorWindow::show_disclaimer() {
    open_disclaimer_window(&root);
}

QString GeneratorWindow::password_mask() const {
    return password_entry->echoMode() == QLineEdit::Normal ? QString() : QString(bullet);
}

void GeneratorWindow::set_strength_bar_colour(const QColor& colour) {
    strength_bar_colour_ = colour;
    strength_bar->setStyleSheet(strength_bar_style(colour));
}
