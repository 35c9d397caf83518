// The generator window's handlers, driven through its real widgets on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <fstream>
#include <iterator>
#include <memory>

#include "generator/core/character_pool.h"
#include "generator/core/password_strength.h"
#include "generator/ui/click_player.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/table_rows.h"
#include "tests/support/window_test_support.h"

namespace {

// Drives a generator window through its own widgets and checks what the user would then see. A
// test gets a fresh window from the suite's assets, sets the length text or the checkboxes, and
// then presses a button, because a press works from the values the widgets hold at that moment.
// Results are read back from the entry, the labels, the bar and the window's password_history.
// Passwords are random, so expectations are computed from the drawn password, or use settings
// whose outcome does not depend on the draw. The parameterised tests take their cases from row
// structs.
void press(QPushButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// Everything a press of "Generate Password" may change.
struct Shown {
    QString password;
    QString strength;
    QString analysis;
    int bar_value;
    QColor bar_colour;
    QString history;
    // Needed besides the label text: a first entry that is empty leaves the label at "Password
    // History:\n", just as with no entries, and only the count tells the two apart.
    std::size_t history_size;

    // Copies the values out of the widgets, so a snapshot taken before a press keeps the old state
    // while the window moves on.
    explicit Shown(const GeneratorWindow& w)
        : password(w.password_entry->text()),
          strength(w.strength_label->text()),
          analysis(w.strength_analysis_label->text()),
          bar_value(w.strength_bar->value()),
          bar_colour(w.strength_bar_colour()),
          history(w.history_label->text()),
          history_size(w.password_history.size()) {}

    // The defaulted comparison covers each field, so a field added to the struct is compared
    // without further work.
    bool operator==(const Shown&) const = default;
};

// Builds the label text expected for the given entries. Newlines go between entries and not after
// the last one, so {"a", ""} gives "Password History:\na\n": a trailing newline there means that
// the last entry is empty. An empty list gives the heading alone, with its own newline.
QString history_text(const std::vector<std::string>& entries) {
    QString text = QStringLiteral("Password History:\n");
    for (std::size_t i = 0; i < entries.size(); ++i) {
        text += QString::fromStdString(entries[i]);
        if (i + 1 < entries.size()) {
            text += QLatin1Char('\n');
        }
    }
    return text;
}

// Value and colour belong together: a rating decides both at once.
struct BarLook {
    int value;
    QColor colour;
};

// Words other than "Weak" and "Moderate" fall through to the full green bar, which matches the
// "any other word" row of StrengthBarShowsTheRating.
BarLook expected_bar(const std::string& rating) {
    if (rating == "Weak") {
        return {330, QColor("#D03535")};
    }
    if (rating == "Moderate") {
        return {660, QColor("#FFFF00")};
    }
    return {1000, QColor("#00FF00")};
}

// The colour the bar shows at `x`, halfway down.
QColor bar_pixel(QProgressBar* bar, int x) {
    const QImage image = bar->grab().toImage();
    // The grabbed image is measured in device pixels while x and height() are logical. At a ratio
    // of 2, x = 10 on a bar 20 high reads the pixel (20, 20); without the factor the sample would
    // land too far left and too high.
    const qreal ratio = bar->devicePixelRatioF();
    return image.pixelColor(int(x * ratio), int(bar->height() / 2 * ratio));
}

// Adds nothing to the suite but a name of its own, and serves as the base of the parameterised
// fixtures below.
class GeneratorWindowTest : public GeneratorWindowSuite {};

TEST_F(GeneratorWindowTest, StartsWithItsInitialState) {
    auto w = assets->make_window();
    EXPECT_EQ(w->length_var->text(), QStringLiteral("12"));
    EXPECT_TRUE(w->length_var->toolTip().contains(QStringLiteral("4096")));
    EXPECT_TRUE(w->upper_var->isChecked());
    EXPECT_TRUE(w->digit_var->isChecked());
    EXPECT_TRUE(w->special_var->isChecked());
    EXPECT_EQ(w->generate_button->text(), QStringLiteral("Generate Password"));
    EXPECT_EQ(w->password_entry->text(), QString());
    EXPECT_EQ(w->password_mask(), QString());
    EXPECT_EQ(w->copy_button->text(), QStringLiteral("Copy to Clipboard"));
    EXPECT_EQ(w->strength_label->text(), QStringLiteral("Strength: "));
    EXPECT_EQ(w->strength_bar->value(), 0);
    EXPECT_EQ(w->strength_analysis_label->text(), QString());
    EXPECT_TRUE(w->password_history.empty());
    // The heading keeps its newline even with no entries, so the first password can be appended
    // directly after it.
    EXPECT_EQ(w->history_label->text(), QStringLiteral("Password History:\n"));
    EXPECT_EQ(w->toggle_button->text(), QStringLiteral("Show Password"));
    EXPECT_EQ(w->disclaimer_button->text(), QStringLiteral("Disclaimer"));
}

TEST_F(GeneratorWindowTest, FirstPressDrawsTwelveFromTheFullPoolAndRatesIt) {
    auto w = assets->make_window();
    const QString pool = QString::fromStdString(character_pool(true, true, true));
    // Checked before the draw, since the membership loop below means little if the pool itself has
    // grown or shrunk.
    ASSERT_EQ(pool.size(), 94);
    std::string output;
    {
        // Only the press runs inside the block. The text is read while the capture still exists,
        // and the checks come after it has ended.
        StdoutCapture out;
        press(w->generate_button);
        output = out.text();
    }
    // The password never reaches standard output.
    EXPECT_EQ(output, std::string());
    const QString password = w->password_entry->text();
    ASSERT_EQ(password.size(), 12);
    for (const QChar c : password) {
        EXPECT_TRUE(pool.contains(c)) << qPrintable(QString(c));
    }
    // Twelve random characters may miss a class, so the rating is not known beforehand. It is
    // computed from the password that was drawn, and the label, analysis and bar must agree with
    // it.
    const PasswordStrength strength = check_password_strength(password.toStdString());
    EXPECT_EQ(w->strength_label->text(),
              QStringLiteral("Strength: ") + QString::fromStdString(std::string(strength.word())));
    EXPECT_EQ(w->strength_analysis_label->text(), QString::fromStdString(strength.analysis));
    EXPECT_EQ(w->strength_bar->value(), expected_bar(std::string(strength.word())).value);
    EXPECT_EQ(w->strength_bar_colour(), expected_bar(std::string(strength.word())).colour);
    EXPECT_EQ(w->password_history, std::vector<std::string>{password.toStdString()});
    EXPECT_EQ(w->history_label->text(), QStringLiteral("Password History:\n") + password);
}

struct FlagsChooseThePoolRow {
    const char* name;
    bool upper;
    bool digits;
    bool special;

    // GoogleTest finds this friend by argument-dependent lookup and prints the row's name in
    // messages instead of the raw bytes of the struct.
    friend void PrintTo(const FlagsChooseThePoolRow& row, std::ostream* out) { *out << row.name; }
};

// Joins the window fixture with the row parameter, so a case can use both assets and GetParam().
class FlagsChooseThePool : public GeneratorWindowTest,
                           public ::testing::WithParamInterface<FlagsChooseThePoolRow> {};

TEST_P(FlagsChooseThePool, Case) {
    const bool upper = GetParam().upper;
    const bool digits = GetParam().digits;
    const bool special = GetParam().special;
    auto w = assets->make_window();
    w->upper_var->setChecked(upper);
    w->digit_var->setChecked(digits);
    w->special_var->setChecked(special);
    // A long password makes a stray class show up. If ten digits slipped into a pool of 26
    // letters, the chance that 300 even draws all miss them is (26/36)^300, about 1e-42.
    w->length_var->setText(QStringLiteral("300"));
    press(w->generate_button);
    const QString pool = QString::fromStdString(character_pool(upper, digits, special));
    const QString password = w->password_entry->text();
    ASSERT_EQ(password.size(), 300);
    for (const QChar c : password) {
        EXPECT_TRUE(pool.contains(c)) << qPrintable(QString(c));
    }
}
INSTANTIATE_TEST_SUITE_P(GeneratorWindowTest, FlagsChooseThePool,
                         ::testing::Values(FlagsChooseThePoolRow{"lower only", false, false, false},
                                           FlagsChooseThePoolRow{"upper", true, false, false},
                                           FlagsChooseThePoolRow{"digits", false, true, false},
                                           FlagsChooseThePoolRow{"special", false, false, true},
                                           FlagsChooseThePoolRow{"digits and special", false, true,
                                                                 true}),
                         RowName());

struct RefusedLengthChangesNothingRow {
    const char* name;
    QString length;

    friend void PrintTo(const RefusedLengthChangesNothingRow& row, std::ostream* out) {
        *out << row.name;
    }
};

class RefusedLengthChangesNothing
    : public GeneratorWindowTest,
      public ::testing::WithParamInterface<RefusedLengthChangesNothingRow> {};

TEST_P(RefusedLengthChangesNothing, Case) {
    const QString length = GetParam().length;
    auto w = assets->make_window();
    // Before any password and after one: the press leaves everything as it was.
    for (int round = 0; round < 2; ++round) {
        // Taken before the length is typed. Round 0 compares against the untouched window, round 1
        // against the one holding the password made at the end of round 0.
        const Shown before(*w);
        w->length_var->setText(length);
        press(w->generate_button);
        EXPECT_TRUE(Shown(*w) == before);
        // The refused text stays in the field for the user to correct; Shown does not cover the
        // length field, so it is checked separately.
        EXPECT_EQ(w->length_var->text(), length);
        // An accepted length and a press give the next round a password, a rating and a history
        // entry that a refused press could disturb.
        w->length_var->setText(QStringLiteral("12"));
        press(w->generate_button);
    }
}
// Surrounding blanks are accepted elsewhere, but blanks alone are not a number. Only decimal whole
// numbers count, so "0x10" is refused. 4097 is the first value past the limit of 4096, and the
// twenty nines exceed even a 64-bit integer, so a conversion that overflows must be refused and
// not wrapped.
INSTANTIATE_TEST_SUITE_P(
    GeneratorWindowTest, RefusedLengthChangesNothing,
    ::testing::Values(RefusedLengthChangesNothingRow{"empty", QString()},
                      RefusedLengthChangesNothingRow{"blank", QStringLiteral("   ")},
                      RefusedLengthChangesNothingRow{"word", QStringLiteral("twelve")},
                      RefusedLengthChangesNothingRow{"fraction", QStringLiteral("12.5")},
                      RefusedLengthChangesNothingRow{"hexadecimal", QStringLiteral("0x10")},
                      RefusedLengthChangesNothingRow{"above the limit", QStringLiteral("4097")},
                      RefusedLengthChangesNothingRow{"far above the limit",
                                                     QStringLiteral("99999999999999999999")}),
    RowName());

struct AcceptedLengthTextsRow {
    const char* name;
    QString length;
    // The number of characters expected in the entry, which differs from the typed number for a
    // negative length.
    int size;

    friend void PrintTo(const AcceptedLengthTextsRow& row, std::ostream* out) { *out << row.name; }
};

class AcceptedLengthTexts : public GeneratorWindowTest,
                            public ::testing::WithParamInterface<AcceptedLengthTextsRow> {};

TEST_P(AcceptedLengthTexts, Case) {
    const QString length = GetParam().length;
    const int size = GetParam().size;
    auto w = assets->make_window();
    w->length_var->setText(length);
    press(w->generate_button);
    ASSERT_EQ(w->password_entry->text().size(), size);
    // The entry alone cannot prove that "-3" was accepted, because it is empty after a refused
    // press too. The new history entry can.
    ASSERT_EQ(w->password_history.size(), std::size_t(1));
}
// A negative number is not refused like a malformed one: it counts as zero and gives an empty
// password.
INSTANTIATE_TEST_SUITE_P(
    GeneratorWindowTest, AcceptedLengthTexts,
    ::testing::Values(AcceptedLengthTextsRow{"blanks around", QStringLiteral(" 16 "), 16},
                      AcceptedLengthTextsRow{"plus sign", QStringLiteral("+8"), 8},
                      AcceptedLengthTextsRow{"the limit", QStringLiteral("4096"), 4096},
                      AcceptedLengthTextsRow{"negative", QStringLiteral("-3"), 0}),
    RowName());

TEST_F(GeneratorWindowTest, LengthZeroEmptiesTheFieldAndRatesWeak) {
    auto w = assets->make_window();
    // Fills the field, rating and history first, so the second press has something to replace.
    press(w->generate_button);
    w->length_var->setText(QStringLiteral("0"));
    press(w->generate_button);
    EXPECT_EQ(w->password_entry->text(), QString());
    EXPECT_EQ(w->strength_label->text(), QStringLiteral("Strength: Weak"));
    // An empty password fails each check, so the analysis has all five lines, in this order.
    EXPECT_EQ(w->strength_analysis_label->text(),
              QStringLiteral("✗ Length: Too short (min 8 characters)\n"
                             "✗ No uppercase letters\n"
                             "✗ No lowercase letters\n"
                             "✗ No digits\n"
                             "✗ No special characters"));
    EXPECT_EQ(w->strength_bar->value(), 330);
    EXPECT_EQ(w->strength_bar_colour(), QColor("#D03535"));
    ASSERT_EQ(w->password_history.size(), std::size_t(2));
    EXPECT_EQ(w->password_history.back(), std::string());
    EXPECT_EQ(w->history_label->text(), history_text(w->password_history));
    // The last entry is empty, so the text ends with the separator that follows the first
    // password.
    EXPECT_TRUE(w->history_label->text().endsWith(QLatin1Char('\n')));
}

TEST_F(GeneratorWindowTest, HistoryShowsTheLastFiveOldestFirst) {
    auto w = assets->make_window();
    std::vector<std::string> drawn;
    for (int i = 1; i <= 7; ++i) {
        press(w->generate_button);
        drawn.push_back(w->password_entry->text().toStdString());
        // Index of the oldest entry still shown. After seven presses it is 2, so the third to the
        // seventh password are listed. The size test keeps the unsigned subtraction from wrapping
        // while there are fewer than five.
        const std::size_t first = drawn.size() > 5 ? drawn.size() - 5 : 0;
        EXPECT_EQ(w->history_label->text(),
                  history_text({drawn.begin() + std::ptrdiff_t(first), drawn.end()}));
    }
    // Only the label is limited to five; the window's own list keeps all seven.
    EXPECT_EQ(w->password_history, drawn);
}

TEST_F(GeneratorWindowTest, SamePasswordTwiceIsListedTwice) {
    auto w = assets->make_window();
    // Length zero is the sure way to get the same password twice, as two random draws would hardly
    // repeat.
    w->length_var->setText(QStringLiteral("0"));
    press(w->generate_button);
    press(w->generate_button);
    // The first newline ends the heading and the second separates the two empty entries.
    EXPECT_EQ(w->history_label->text(), QStringLiteral("Password History:\n\n"));
}

// An empty password is a line of the history like any other: it takes a line's height, at the
// end of the list as in its middle.
TEST_F(GeneratorWindowTest, AnEmptyHistoryLineTakesALinesHeight) {
    auto w = assets->make_window();
    w->root.show();
    // Heights mean something only once the window is on screen and its layout has run.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w->root));
    const int line = w->history_label->fontMetrics().lineSpacing();
    std::vector<int> heights;
    // Four presses stay within the five entries shown, so each adds one line. The empty password
    // comes last after the second press, moves to the middle with the third, and is last again
    // after the fourth.
    for (const char* length : {"12", "0", "12", "0"}) {
        w->length_var->setText(QString::fromLatin1(length));
        press(w->generate_button);
        // Qt defers layout changes to the event loop; without this the label could still report
        // the height from before the press.
        QCoreApplication::processEvents();
        heights.push_back(w->history_label->height());
    }
    // Starts at 1 because the first height is only the baseline; each later press is compared with
    // the one before it.
    for (std::size_t i = 1; i < heights.size(); ++i) {
        EXPECT_EQ(heights[i] - heights[i - 1], line) << "after press " << i + 1;
    }
}

TEST_F(GeneratorWindowTest, LongPasswordIsShortenedOnScreenOnly) {
    auto w = assets->make_window();
    w->length_var->setText(QStringLiteral("4096"));
    press(w->generate_button);
    const std::string password = w->password_history.back();
    ASSERT_EQ(password.size(), std::size_t(4096));
    EXPECT_EQ(w->password_entry->text().toStdString(), password);
    const QStringList lines = w->history_label->text().split(QLatin1Char('\n'));
    // One line for the heading and one for the password: the long text is shortened, not wrapped
    // with newlines.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[1].endsWith(QChar(0x2026)));
    // Without its closing ellipsis the line must be the beginning of the real password, so nothing
    // is dropped from the front or middle.
    EXPECT_TRUE(password.starts_with(lines[1].chopped(1).toStdString()));
    // Cut only at the window's edge, less a small margin: the line uses the room there is.
    const int used = w->history_label->fontMetrics().horizontalAdvance(lines[1]);
    EXPECT_LE(used, GeneratorWindow::width - 16);
    // Where the cut falls depends on the widths of the characters drawn, so up to four times the
    // widest character may stay unused. A line cut much earlier fails here.
    EXPECT_GT(used, GeneratorWindow::width - 16 - 4 * w->history_label->fontMetrics().maxWidth());
    // The window keeps its size and every control stays inside it.
    QCoreApplication::processEvents();
    EXPECT_EQ(w->root.size(), QSize(470, 730));
    // The casts give the list a single element type; the widgets have different classes, from
    // which none could be deduced.
    for (QWidget* control :
         {static_cast<QWidget*>(w->password_entry), static_cast<QWidget*>(w->history_label),
          static_cast<QWidget*>(w->disclaimer_button)}) {
        EXPECT_TRUE(w->root.rect().contains(rect_in_window(control)));
    }
}

TEST_F(GeneratorWindowTest, TogglePasswordMasksWithBulletsThenShows) {
    auto w = assets->make_window();
    press(w->generate_button);
    const QString password = w->password_entry->text();
    press(w->toggle_button);
    EXPECT_EQ(w->password_mask(), QString(QChar(0x2022)));
    // displayText() is what the field paints and text() what it holds. The mask changes only the
    // first, so copying and rating still work from the real password.
    EXPECT_EQ(w->password_entry->displayText(), QString(password.size(), QChar(0x2022)));
    EXPECT_EQ(w->password_entry->text(), password);
    // The caption is the same whether the password is masked or shown; it does not follow the
    // state.
    EXPECT_EQ(w->toggle_button->text(), QStringLiteral("Show Password"));
    // A new password is masked too while the mask is set.
    press(w->generate_button);
    EXPECT_EQ(w->password_entry->displayText(), QString(12, QChar(0x2022)));
    press(w->toggle_button);
    EXPECT_EQ(w->password_mask(), QString());
    EXPECT_EQ(w->password_entry->displayText(), w->password_entry->text());
    EXPECT_EQ(w->toggle_button->text(), QStringLiteral("Show Password"));
}

TEST_F(GeneratorWindowTest, CopyPutsTheSecretOnTheClipboardAndTurnsGreen) {
    auto w = assets->make_window();
    QClipboard* clipboard = QGuiApplication::clipboard();
    press(w->generate_button);
    const QString first = w->password_entry->text();
    press(w->copy_button);
    EXPECT_EQ(clipboard->text(), first);
    const QMimeData* data = clipboard->mimeData();
    ASSERT_TRUE(data != nullptr);
    // Clipboard managers that know this hint, such as KDE's Klipper, leave the entry out of their
    // history.
    EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    EXPECT_EQ(w->copy_button->text(), QStringLiteral("Copied!"));
    // Qt applies a widget's style when it is polished, usually on first show. This forces it now,
    // so that the palette read next has the style's colour.
    w->copy_button->ensurePolished();
    EXPECT_EQ(w->copy_button->palette().color(QPalette::ButtonText), QColor("#00FF00"));

    // Later presses copy again; the button stays as it is.
    press(w->generate_button);
    const QString second = w->password_entry->text();
    press(w->copy_button);
    EXPECT_EQ(clipboard->text(), second);
    EXPECT_EQ(w->copy_button->text(), QStringLiteral("Copied!"));
    EXPECT_EQ(w->copy_button->palette().color(QPalette::ButtonText), QColor("#00FF00"));
}

TEST_F(GeneratorWindowTest, CopyOfAnEmptyFieldEmptiesTheClipboard) {
    auto w = assets->make_window();
    // The clipboard is shared by the whole application, so it is given known text first; its being
    // empty afterwards is then due to the copy.
    QGuiApplication::clipboard()->setText(QStringLiteral("left from before"));
    press(w->copy_button);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
    EXPECT_EQ(
        QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")),
        QByteArray("secret"));
    EXPECT_EQ(w->copy_button->text(), QStringLiteral("Copied!"));
}

struct StrengthBarShowsTheRatingRow {
    const char* name;
    QString rating;
    int value;
    QColor colour;

    friend void PrintTo(const StrengthBarShowsTheRatingRow& row, std::ostream* out) {
        *out << row.name;
    }
};

class StrengthBarShowsTheRating
    : public GeneratorWindowTest,
      public ::testing::WithParamInterface<StrengthBarShowsTheRatingRow> {};

// Calls update_strength_bar directly instead of pressing the button, so a word of the test's
// choosing can be given, including one that is not a rating.
TEST_P(StrengthBarShowsTheRating, Case) {
    const QString rating = GetParam().rating;
    const int value = GetParam().value;
    const QColor colour = GetParam().colour;
    auto w = assets->make_window();
    w->update_strength_bar(rating.toStdString());
    EXPECT_EQ(w->strength_bar->value(), value);
    EXPECT_EQ(w->strength_bar->maximum(), GeneratorWindow::bar_maximum);
    EXPECT_EQ(w->strength_bar_colour(), colour);
    // On screen: the rating's colour at the start, the dark track past its share.
    QProgressBar* bar = w->strength_bar;
    // A tenth of the way in lies within the filled part even for the lowest value, 330.
    EXPECT_EQ(bar_pixel(bar, bar->width() / 10), colour);
    // A full bar leaves no track to sample.
    if (value < GeneratorWindow::bar_maximum) {
        // Ten pixels beyond the end of the fill, clear of its edge. With a width of 400 and a
        // maximum of 1000, "Weak" gives 400 * 330 / 1000 + 10 = 142. The multiplication comes
        // first because 330 / 1000 would be zero in integers.
        const int past = bar->width() * value / GeneratorWindow::bar_maximum + 10;
        EXPECT_EQ(bar_pixel(bar, past), QColor("#444444"));
    }
}
INSTANTIATE_TEST_SUITE_P(
    GeneratorWindowTest, StrengthBarShowsTheRating,
    ::testing::Values(
        StrengthBarShowsTheRatingRow{"Weak", QStringLiteral("Weak"), 330, QColor("#D03535")},
        StrengthBarShowsTheRatingRow{"Moderate", QStringLiteral("Moderate"), 660,
                                     QColor("#FFFF00")},
        StrengthBarShowsTheRatingRow{"Strong", QStringLiteral("Strong"), 1000, QColor("#00FF00")},
        StrengthBarShowsTheRatingRow{"any other word", QStringLiteral("Unheard of"), 1000,
                                     QColor("#00FF00")}),
    RowName());

TEST_F(GeneratorWindowTest, StrengthBarBeforeTheFirstPasswordIsEmpty) {
    auto w = assets->make_window();
    QProgressBar* bar = w->strength_bar;
    // Near the start, in the middle and near the end, so a partial fill at any rating's share
    // would be noticed.
    for (int x : {bar->width() / 10, bar->width() / 2, bar->width() * 9 / 10}) {
        EXPECT_EQ(bar_pixel(bar, x), QColor("#444444"));
    }
}

struct GeneratedRatingDrivesTheBarRow {
    const char* name;
    QString length;
    // Sets the three checkboxes together. Lower-case letters have no box and stay in the pool when
    // it is false.
    bool all_classes;
    QString rating;

    friend void PrintTo(const GeneratedRatingDrivesTheBarRow& row, std::ostream* out) {
        *out << row.name;
    }
};

class GeneratedRatingDrivesTheBar
    : public GeneratorWindowTest,
      public ::testing::WithParamInterface<GeneratedRatingDrivesTheBarRow> {};

TEST_P(GeneratedRatingDrivesTheBar, Case) {
    const QString length = GetParam().length;
    const bool all_classes = GetParam().all_classes;
    const QString rating = GetParam().rating;
    auto w = assets->make_window();
    for (QCheckBox* box : {w->upper_var, w->digit_var, w->special_var}) {
        box->setChecked(all_classes);
    }
    w->length_var->setText(length);
    press(w->generate_button);
    EXPECT_EQ(w->strength_label->text(), QStringLiteral("Strength: ") + rating);
    EXPECT_EQ(w->strength_bar->value(), expected_bar(rating.toStdString()).value);
    EXPECT_EQ(w->strength_bar_colour(), expected_bar(rating.toStdString()).colour);
    EXPECT_EQ(bar_pixel(w->strength_bar, 10), expected_bar(rating.toStdString()).colour);
}
// With the boxes off, each password is lower-case only, so its length settles the rating whatever
// is drawn: 8 letters are weak and 12 moderate.
INSTANTIATE_TEST_SUITE_P(
    GeneratorWindowTest, GeneratedRatingDrivesTheBar,
    ::testing::Values(GeneratedRatingDrivesTheBarRow{"8 lower-case letters", QStringLiteral("8"),
                                                     false, QStringLiteral("Weak")},
                      GeneratedRatingDrivesTheBarRow{"12 lower-case letters", QStringLiteral("12"),
                                                     false, QStringLiteral("Moderate")},
                      // Missing more than one class among 200 characters of the full pool is
                      // practically impossible (below 1e-30).
                      GeneratedRatingDrivesTheBarRow{"200 of the full pool", QStringLiteral("200"),
                                                     true, QStringLiteral("Strong")}),
    RowName());

TEST_F(GeneratorWindowTest, PressWithTheClickPlaysItEachTime) {
    // Declared before the window, which gets a pointer to it, and therefore destroyed after it.
    // The other sound tests keep the same order.
    ClickPlayer player;
    ASSERT_TRUE(player.open());
    std::ifstream click(
        std::string(SOURCE_DIR) + "/assets/Pernwick/Morvishware-Logo/main/button_click.mp3",
        std::ios::binary);
    // The empty braces make the default iterator, which marks the end of the stream, so the whole
    // file is read.
    player.set_click(std::string(std::istreambuf_iterator<char>(click), {}));
    auto w = assets->make_window("button_click.mp3", &player);
    StdoutCapture out;
    press(w->generate_button);
    press(w->generate_button);
    // Each press starts the sound anew, even when the second follows at once.
    EXPECT_EQ(player.clicks_started(), 2);
    ASSERT_EQ(w->password_history.size(), std::size_t(2));
    EXPECT_EQ(out.text(), std::string());
}

TEST_F(GeneratorWindowTest, PressWithoutAClickIsSilent) {
    ClickPlayer player;
    ASSERT_TRUE(player.open());
    // The player is open and able to play, so a count of zero comes from the missing sound name
    // and not from a missing device.
    auto w = assets->make_window(std::nullopt, &player);
    StdoutCapture out;
    press(w->generate_button);
    EXPECT_EQ(player.clicks_started(), 0);
    ASSERT_EQ(w->password_entry->text().size(), 12);
    EXPECT_EQ(out.text(), std::string());
}

TEST_F(GeneratorWindowTest, ClickThatCannotPlayStillGenerates) {
    ClickPlayer player;
    ASSERT_TRUE(player.open());
    // Text in place of sound data, such as an error page saved under the sound's name, cannot be
    // decoded.
    player.set_click("404 Not Found\n");
    auto w = assets->make_window("button_click.mp3", &player);
    std::string output;
    {
        StdoutCapture out;
        press(w->generate_button);
        output = out.text();
    }
    ASSERT_EQ(w->password_entry->text().size(), 12);
    // Longer than the bare prefix means that a rating word follows it, so the steps after the
    // failed sound still ran.
    EXPECT_TRUE(w->strength_label->text().size() > QStringLiteral("Strength: ").size());
    ASSERT_EQ(w->password_history.size(), std::size_t(1));
    EXPECT_TRUE(output.starts_with("Failed to load sound: ")) << output.c_str();
    // One newline means one message for the one press.
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1);
    // The password is not part of the line.
    EXPECT_TRUE(output.find(w->password_history.back()) == std::string::npos);
}

}  // namespace
