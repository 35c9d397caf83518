// The vault window as a keyboard and screen-reader user meets it: finding stored sites in the
// site field, a copied password that is forgotten, the focus mark and accessible names.
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCompleter>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include "common/ui/look.h"
#include "tests/support/vault_window_fixture.h"
#include "vault/ui/site_finder.h"

namespace {

using namespace std::chrono_literals;

QStringList popup_rows(const App& app) {
    QStringList rows;
    QAbstractItemModel* model = app.site_finder->completer()->completionModel();
    for (int row = 0; row < model->rowCount(); ++row) {
        rows << model->index(row, 0).data().toString();
    }
    return rows;
}

// The colour of a button's border, from what it draws.
QColor border_colour(QPushButton* button) {
    const QImage image = button->grab().toImage();
    return image.pixelColor(1, image.height() / 2);
}

class AppUsability : public AppTest {
  protected:
    void save(const char* site) {
        fill(site, "pw");
        press(app->save_button,
              {info_box("Success", std::string("Password for ") + site + " saved successfully!")});
    }
};

TEST_F(AppUsability, TheSiteFieldOffersWhatIsStoredAfterEverySaveAndDelete) {
    save("Mail");
    save("Gmail work");
    save("bank");
    type(app->site_entry, "MA");
    EXPECT_TRUE(app->site_finder->completer()->popup()->isVisible());
    EXPECT_EQ(popup_rows(*app), (QStringList{"Gmail work", "Mail"}));

    fill("Mail", "");
    press(app->delete_button, {info_box("Success", "Password for Mail deleted successfully!")});
    EXPECT_EQ(app->site_finder->sites(), (QStringList{"bank", "Gmail work"}));
}

TEST_F(AppUsability, ChoosingAStoredSiteFillsOnlyTheSiteField) {
    save("Gmail work");
    fill("", "typed pw");
    type(app->site_entry, "wo");
    QWidget* popup = app->site_finder->completer()->popup();
    ASSERT_TRUE(popup->isVisible());
    const std::size_t boxes = dialogs.shown().size();
    QTest::keyClick(popup, Qt::Key_Down);
    QTest::keyClick(popup, Qt::Key_Return);
    expect_fields("Gmail work", "typed pw");
    EXPECT_EQ(dialogs.shown().size(), boxes) << "choosing shows no box";
    EXPECT_EQ(file_entries(), (Entries{{"Gmail work", "pw"}}));
}

// With the list of stored sites open, the next click belongs to whatever it lands on: one press
// of Load loads, and a click into the password field takes the keys that follow there (typed
// through the window, as the keyboard sends them), never into the site field.
TEST_F(AppUsability, TheOpenSiteListTakesNoClickOrKeyMeantForAnotherControl) {
    save("Mail");
    fill("", "");
    for (QWidget* target : std::initializer_list<QWidget*>{app->load_button, app->password_entry}) {
        SCOPED_TRACE(target->objectName().toStdString());
        fill("", "");
        app->site_entry->setFocus();
        type(app->site_entry, "Mail");
        QWidget* popup = app->site_finder->completer()->popup();
        ASSERT_TRUE(popup->isVisible());
        // The list's opening is done, as it is before any person's next click.
        QCoreApplication::processEvents();
        const QPoint centre = target->mapToGlobal(target->rect().center());
        ASSERT_FALSE(popup->geometry().contains(centre)) << "the click lands beside the list";

        const std::size_t boxes = dialogs.shown().size();
        // Through the window, as the pointer sends it, so an open list sees it first.
        QTest::mouseClick(master.windowHandle(), Qt::LeftButton, {},
                          target->mapTo(&master, target->rect().center()));
        EXPECT_FALSE(popup->isVisible());
        EXPECT_EQ(dialogs.shown().size(), boxes) << "no box: the site is stored";
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), target) << "focus goes with the click";
        EXPECT_EQ(master.focusWidget(), target) << "and the window keeps it there";
        if (target == app->load_button) {
            expect_fields("Mail", "pw");
        } else {
            for (const char key : std::string("s3cret")) {
                QTest::keyClick(master.windowHandle(), key);
            }
            expect_fields("Mail", "s3cret");
        }
    }
}

TEST_F(AppUsability, ACopiedPasswordIsClearedThirtySecondsLater) {
    fill("", "s3cret!");
    press(app->copy_button, {info_box("Copied", "Password copied to clipboard!")});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "s3cret!");
    EXPECT_EQ(clipboard_clock.delay, 30s);
    clipboard_clock.elapse();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");

    // Something the user copied since stays, also when the window closes.
    press(app->copy_button, {info_box("Copied", "Password copied to clipboard!")});
    QGuiApplication::clipboard()->setText(QStringLiteral("the user's"));
    clipboard_clock.elapse();
    app.reset();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "the user's");
}

TEST_F(AppUsability, ClosingTheWindowClearsItsCopy) {
    fill("", "s3cret!");
    press(app->copy_button, {info_box("Copied", "Password copied to clipboard!")});
    app.reset();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "");
}

// Tab to each button in turn: the focused one has the orange border, the others their light
// one, and the size does not change. A mouse click leaves the light border, also on a button
// that wore the mark.
TEST_F(AppUsability, OnlyAFocusFromTheKeyboardWearsTheFocusMark) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(&master));
    const std::vector<QPushButton*> buttons = {app->show_password_button, app->save_button,
                                               app->load_button,          app->copy_button,
                                               app->delete_button,        app->disclaimer_button};
    const QSize size = app->save_button->size();
    auto expect_marked = [&](const QPushButton* marked) {
        for (QPushButton* button : buttons) {
            SCOPED_TRACE(button->objectName().toStdString());
            EXPECT_EQ(border_colour(button),
                      QColor(button == marked ? look::focus_mark : look::light_text));
            EXPECT_EQ(button->size(), size);
        }
    };
    // A copy keeps the focus on its button.
    fill("", "pw");
    press(app->copy_button, {info_box("Copied", "Password copied to clipboard!")});
    ASSERT_EQ(QApplication::focusWidget(), app->copy_button);
    expect_marked(nullptr);

    app->password_entry->setFocus();
    for (QPushButton* focused : buttons) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), focused);
        expect_marked(focused);
    }
    for (auto back = buttons.rbegin() + 1; back != buttons.rend(); ++back) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        ASSERT_EQ(QApplication::focusWidget(), *back);
        expect_marked(*back);
    }
    // Backtab has come to the first button; now the mouse.
    press(app->copy_button, {info_box("Copied", "Password copied to clipboard!")});
    expect_marked(nullptr);
}

TEST_F(AppUsability, EveryControlHasAnAccessibleNameAndDescription) {
    for (QWidget* control : master.findChildren<QWidget*>()) {
        if ((control->focusPolicy() & Qt::TabFocus) == 0 || control->isWindow()) {
            continue;
        }
        SCOPED_TRACE(control->objectName().toStdString());
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
        ASSERT_NE(accessible, nullptr);
        EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty());
        EXPECT_FALSE(accessible->text(QAccessible::Description).isEmpty());
    }
    // The toggle's name says what a press does now.
    auto name = [this] {
        return QAccessible::queryAccessibleInterface(app->show_password_button)
            ->text(QAccessible::Name);
    };
    EXPECT_EQ(name(), "Show password");
    press(app->show_password_button, {});
    EXPECT_EQ(name(), "Hide password");
}

// The refused character is named in the box's detail, the box's text as always.
TEST_F(AppUsability, ARefusedPasswordsBoxNamesTheCharacter) {
    fill("site", "pass`word");
    press(app->save_button,
          {warning_box("Input Error", "Site or password contains invalid characters.")});
    EXPECT_EQ(dialogs.shown().back().detail,
              "The password contains U+0060 GRAVE ACCENT, which is not allowed.");
}

}  // namespace
