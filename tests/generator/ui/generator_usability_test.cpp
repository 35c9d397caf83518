// The generator window as a keyboard and screen-reader user meets it: Enter in the length
// field, a refused length marked at the field, the copy forgotten after 30 seconds, the focus
// mark and accessible names. Real widgets on the offscreen platform.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <memory>

#include "common/ui/look.h"
#include "generator/ui/generator_window.h"
#include "generator/ui/length_check.h"
#include "tests/support/https_server.h"
#include "tests/support/manual_countdown.h"
#include "tests/support/stdout_capture.h"

namespace {

using namespace std::chrono_literals;

// Everything a press of "Generate Password" may change.
struct Shown {
    QString password;
    QString strength;
    QString analysis;
    int bar_value;
    QString history;

    // Copies the values out of the widgets at the moment of construction, so a Shown taken before
    // a press can be compared with one taken after it. The text of the length field is not part of
    // it, as the tests change that themselves.
    explicit Shown(const GeneratorWindow& w)
        : password(w.password_entry->text()),
          strength(w.strength_label->text()),
          analysis(w.strength_analysis_label->text()),
          bar_value(w.strength_bar->value()),
          history(w.history_label->text()) {}

    bool operator==(const Shown&) const = default;
};

// Renders the widget off screen and reads one pixel inside its left edge, halfway down, where the
// left border runs and no text reaches. A look with a border thinner than two pixels would need
// another column.
QColor border_colour(QWidget* widget) {
    const QImage image = widget->grab().toImage();
    return image.pixelColor(1, image.height() / 2);
}

class GeneratorUsability : public ::testing::Test {
  protected:
    // Declared before the window, so it is destroyed after it: the countdown handed to the window
    // works on this clock and must not outlive it.
    ManualCountdown::Clock clipboard_clock;
    std::unique_ptr<GeneratorWindow> window;

    void SetUp() override {
        {
            // Without a logo host: the header is left out, with its diagnostic line.
            StdoutCapture quiet;
            GeneratorSetup setup;
            setup.logo_url =
                "https://127.0.0.1:" + std::to_string(closed_local_port()) + "/logo.png";
            setup.clipboard_countdown = manual_countdown(clipboard_clock);
            window = std::make_unique<GeneratorWindow>(std::move(setup));
        }
        window->root.show();
        // Key events and focus styling need an active window, so being exposed would not be enough
        // here.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window->root));
    }

    // Replaces the field's text through key events, as a user would, instead of setText().
    // Backspace removes the selection first, so an empty `text` leaves the field empty, which the
    // refused case "" depends on.
    void type_length(const QString& text) {
        window->length_var->setFocus();
        window->length_var->selectAll();
        QTest::keyClick(window->length_var, Qt::Key_Backspace);
        QTest::keyClicks(window->length_var, text);
    }

    const QLabel& note() const { return window->length_check->note(); }

    // A property that was never set reads as an invalid QVariant, which toBool() turns into false,
    // so an untouched field counts as unmarked.
    bool marked() const {
        return window->length_var->property(LengthCheck::invalid_property).toBool();
    }
};

TEST_F(GeneratorUsability, EnterInTheLengthFieldGenerates) {
    type_length("20");
    QTest::keyClick(window->length_var, Qt::Key_Return);
    EXPECT_EQ(window->password_entry->text().size(), 20);
    EXPECT_EQ(window->password_history.size(), 1u);
    EXPECT_TRUE(window->strength_label->text().startsWith("Strength: "));
}

// A refused length: the red border, the accessible description and the rule beside the field at
// once, covering no control; a press (or Enter) changes nothing; correcting the text takes them
// away.
TEST_F(GeneratorUsability, ARefusedLengthIsMarkedAtTheFieldUntilCorrected) {
    window->length_var->setFocus();
    // Taken with the focus in the field because type_length() focuses it too; a border read
    // without focus could differ from the one compared after the correction.
    const QColor normal_border = border_colour(window->length_var);
    // A fraction, one above the limit of 4096, a negative number too large for 32 bits, and no
    // text. A small negative such as -3 is not in this list: it is accepted and gives an empty
    // password.
    for (const char* refused : {"12.0", "4097", "-99999999999", ""}) {
        SCOPED_TRACE(refused);
        type_length(QString::fromLatin1(refused));
        EXPECT_TRUE(marked());
        EXPECT_EQ(border_colour(window->length_var), QColor(LengthCheck::invalid_border));
        EXPECT_TRUE(
            window->length_var->accessibleDescription().startsWith("The length typed is refused."));
        EXPECT_TRUE(note().isVisible());
#ifndef _WIN32
        // wine's stand-in for the system font is wider: there the note is cut with "…".
        EXPECT_EQ(note().text(), "A whole number up to 4096");
        EXPECT_EQ(note().text(), window->length_var->toolTip());
#endif
        const QRect field = window->length_var->geometry();
        EXPECT_GT(note().geometry().left(), field.right()) << "beside the field";
        EXPECT_EQ(note().geometry().top(), field.top());

        // No control under the note, in the window's own coordinates.
        const QRect note_area(note().mapTo(&window->root, QPoint(0, 0)), note().size());
        // The note's ancestors are skipped because they contain it and would intersect it by
        // nature. Of the rest, those directly in the window or in the options frame are compared;
        // deeper children are inner parts of these.
        for (QWidget* control : window->root.findChildren<QWidget*>()) {
            if (control == &note() || !control->isVisible() || control->isAncestorOf(&note()) ||
                (control->parentWidget() != &window->root &&
                 control->parentWidget() != window->options_frame)) {
                continue;
            }
            SCOPED_TRACE(control->objectName().toStdString());
            EXPECT_FALSE(QRect(control->mapTo(&window->root, QPoint(0, 0)), control->size())
                             .intersects(note_area));
        }

        const Shown before(*window);
        window->root.move(window->root.pos() + QPoint(10, 0));
        // QRect::right() is left + width - 1, hence the + 1, and 8 is the gap. A field at x = 100
        // with a width of 50 has right() = 149, so the note starts at 158.
        EXPECT_EQ(note().geometry().left(), window->length_var->geometry().right() + 1 + 8)
            << "moves with the window";
        QTest::mouseClick(window->generate_button, Qt::LeftButton);
        EXPECT_TRUE(note().isVisible());
        QTest::keyClick(window->length_var, Qt::Key_Return);
        EXPECT_EQ(Shown(*window), before);

        type_length("16");
        EXPECT_FALSE(marked());
        EXPECT_EQ(border_colour(window->length_var), normal_border);
        EXPECT_FALSE(note().isVisible());
        EXPECT_FALSE(window->length_var->accessibleDescription().contains("refused"));
    }
}

TEST_F(GeneratorUsability, ACopiedPasswordIsClearedThirtySecondsLater) {
    QTest::mouseClick(window->generate_button, Qt::LeftButton);
    QTest::mouseClick(window->copy_button, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), window->password_entry->text());
    // The manual clock records the delay asked for, and elapse() runs the countdown out at once,
    // so the test does not wait 30 real seconds.
    EXPECT_EQ(clipboard_clock.delay, 30s);
    clipboard_clock.elapse();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
    EXPECT_EQ(window->copy_button->text(), "Copied!") << "the button keeps its look";

    // The user's own copy made since stays, also when the window closes.
    QTest::mouseClick(window->copy_button, Qt::LeftButton);
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's"));
    clipboard_clock.elapse();
    window.reset();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "the user's");
}

TEST_F(GeneratorUsability, ClosingTheWindowClearsItsCopy) {
    QTest::mouseClick(window->generate_button, Qt::LeftButton);
    QTest::mouseClick(window->copy_button, Qt::LeftButton);
    // The clock has not elapsed here, so it is the window's destruction that has to empty the
    // clipboard.
    window.reset();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
}

// The orange mark is for keyboard users: Tab and Backtab bring it; a mouse click leaves the
// standard light border, also on a button that wore the mark.
TEST_F(GeneratorUsability, OnlyAFocusFromTheKeyboardWearsTheFocusMark) {
    const std::vector<QPushButton*> buttons = {window->generate_button, window->copy_button,
                                               window->toggle_button, window->disclaimer_button};
    auto expect_marked = [&](const QPushButton* marked) {
        for (QPushButton* button : buttons) {
            SCOPED_TRACE(button->objectName().toStdString());
            EXPECT_EQ(border_colour(button),
                      QColor(button == marked ? look::focus_mark : look::light_text));
        }
    };
    // The disclaimer's button opens a window, which would take the focus.
    for (QPushButton* clicked : {window->generate_button, window->copy_button,
                                 window->toggle_button, window->generate_button}) {
        QTest::mouseClick(clicked, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), clicked);
        expect_marked(nullptr);
    }
    QTest::mouseClick(window->length_var, Qt::LeftButton);
    for (QPushButton* next : buttons) {
        for (int tabs = 0; QApplication::focusWidget() != next; ++tabs) {
            ASSERT_LT(tabs, 5);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        expect_marked(next);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    ASSERT_EQ(QApplication::focusWidget(), window->toggle_button);
    expect_marked(window->toggle_button);
    QTest::mouseClick(window->toggle_button, Qt::LeftButton);
    expect_marked(nullptr);
}

TEST_F(GeneratorUsability, EveryControlHasAnAccessibleNameAndDescription) {
    // These take no keyboard focus, so the search by focus policy below would miss them, yet a
    // screen reader has to announce them.
    const std::vector<QWidget*> shown_only = {window->strength_label, window->strength_bar,
                                              window->strength_analysis_label,
                                              window->history_label};
    std::vector<QWidget*> controls = shown_only;
    for (QWidget* child : window->root.findChildren<QWidget*>()) {
        // Children that are windows of their own are left out, as they are not controls of this
        // window.
        if ((child->focusPolicy() & Qt::TabFocus) != 0 && !child->isWindow()) {
            controls.push_back(child);
        }
    }
    // Guards the loop below against passing on too short a list: 4 + 9 = 13 at least.
    EXPECT_GE(controls.size(), shown_only.size() + 9) << "4 buttons, 2 fields, 3 boxes";
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
        EXPECT_FALSE(accessible->text(QAccessible::Description).isEmpty());
    }
}

}  // namespace
