// The vault window as built: size, column, logo header, keyboard use, the password mask and
// the disclaimer windows.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdlib>

#include "common/ui/logo_header.h"
#include "tests/support/vault_window_fixture.h"

namespace {

struct Control {
    const char* name;
    QWidget* widget;
    int spacing;  // above and below
    const char* text;
    QSize size;  // width, or width and height, where fixed
};

// The text a label or button shows: a button's "&&" is one ampersand, a single "&" only marks
// the shortcut key.
QString shown_text(const QWidget& widget) {
    QString text = widget.property("text").toString();
    if (qobject_cast<const QPushButton*>(&widget) != nullptr) {
        text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
    }
    return text;
}

// Checks the column from its first control down; `top` is where the first control's space
// starts (0, or the bottom of the logo header).
void expect_column(QWidget& master, App& app, int top) {
    const std::vector<Control> column = {
        {"site_label", app.site_label, 10, "Site:", {}},
        {"site_entry", app.site_entry, 5, "", {300, 0}},
        {"password_label", app.password_label, 10, "Password:", {}},
        {"password_entry", app.password_entry, 5, "", {300, 0}},
        {"show_password_button", app.show_password_button, 10, "Show", {200, 28}},
        {"save_button", app.save_button, 10, "Save Password", {200, 28}},
        {"load_button", app.load_button, 10, "Load Password", {200, 28}},
        {"copy_button", app.copy_button, 10, "Copy to Clipboard", {200, 28}},
        {"delete_button", app.delete_button, 10, "Delete Password", {200, 28}},
        {"disclaimer_button", app.disclaimer_button, 10, "Disclaimer & Code of Conduct", {200, 28}},
    };
    int below_previous = 0;
    for (const Control& c : column) {
        SCOPED_TRACE(c.name);
        QWidget* widget = c.widget;
        EXPECT_EQ(master.findChild<QWidget*>(QString::fromLatin1(c.name)), widget);
        EXPECT_EQ(shown_text(*widget), QString::fromUtf8(c.text));
        const QRect at = widget->geometry();
        EXPECT_EQ(at.top(), top + below_previous + c.spacing);
        EXPECT_LE(std::abs(at.center().x() - master.width() / 2), 1) << "centred";
        if (c.size.width() > 0) {
            EXPECT_EQ(at.width(), c.size.width());
        }
        if (c.size.height() > 0) {
            EXPECT_EQ(at.height(), c.size.height());
        }
        top = at.bottom() + 1;
        below_previous = c.spacing;
    }
    EXPECT_LE(top + below_previous, master.height()) << "the column fits the window";
}

TEST_F(AppTest, WindowIsTitledAndOfFixedSize) {
    EXPECT_EQ(master.windowTitle(), "Brindlock");
    EXPECT_EQ(master.size(), QSize(400, 580));
    EXPECT_EQ(master.minimumSize(), QSize(400, 580));
    EXPECT_EQ(master.maximumSize(), QSize(400, 580));
}

TEST_F(AppTest, WithoutALogoTheColumnStartsAtTheTop) {
    EXPECT_EQ(master.findChild<LogoHeader*>(), nullptr);
    expect_column(master, *app, 0);
}

TEST(AppHeader, TheLogoHeaderComesFirstWithThirtyPixelsAbove) {
    QTemporaryDir dir;
    HttpsTestServer server;
    const std::string path = "/Pernwick/Morvishware-Logo/main/MorvishwareLogo.png";
    server.put(path, file_bytes(SOURCE_DIR "/assets" + path));
    LogoSource logo;
    logo.url = server.url(path);
    logo.options.ca_file = server.ca_file();
    // As if the first question on screen had started it: the scripted ones show nothing.
    logo.start = FetchStart::at_once;

    QWidget master;
    ScriptedDialogs dialogs;
    script_new_files(dialogs, dir.filePath("v.key").toStdString(),
                     dir.filePath("v.json").toStdString());
    std::string output;
    std::unique_ptr<App> app;
    {
        StdoutCapture out;
        app = std::make_unique<App>(master, dialogs, logo);
        // The logo comes in beside the opening; the header takes its place when it is here.
        auto* fetch = master.findChild<LogoFetch*>();
        ASSERT_NE(fetch, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([fetch] { return fetch->finished(); }, 60000));
        output = out.text();
    }
    EXPECT_EQ(output, "");
    master.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&master));

    auto* header = master.findChild<LogoHeader*>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text_label()->text(), "Brindlock");
    EXPECT_EQ(header->text_label()->palette().color(QPalette::WindowText), QColor("#993cda"));
    EXPECT_EQ(static_cast<QVBoxLayout*>(master.layout())->indexOf(header), 1)
        << "after its space, before every control";
    EXPECT_EQ(header->geometry().top(), 30);
    EXPECT_LE(std::abs(header->geometry().center().x() - 200), 1);
    expect_column(master, *app, header->geometry().bottom() + 1);
}

TEST_F(AppTest, PasswordFieldShowsOnlyStarsFromTheFirstKeystroke) {
    QLineEdit* field = app->password_entry;
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    EXPECT_EQ(app->show_password_button->text(), "Show");
    QTest::keyClick(field, 'a');
    EXPECT_EQ(field->displayText(), "*");
    QTest::keyClicks(field, "bc d");
    EXPECT_EQ(field->text(), "abc d");
    EXPECT_EQ(field->displayText(), "*****");
    EXPECT_EQ(field->style()->styleHint(QStyle::SH_LineEdit_PasswordMaskDelay, nullptr, field), 0);
}

TEST_F(AppTest, KeyboardFollowsTheColumn) {
    master.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&master));
    EXPECT_EQ(QApplication::focusWidget(), app->site_entry) << "the site field starts";

    const std::vector<QWidget*> order = {
        app->password_entry, app->show_password_button, app->save_button,       app->load_button,
        app->copy_button,    app->delete_button,        app->disclaimer_button, app->site_entry};
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }

    // Enter in the site field moves on; Enter in the password field saves.
    QTest::keyClicks(app->site_entry, "Mail");
    QTest::keyClick(app->site_entry, Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), app->password_entry);
    QTest::keyClicks(app->password_entry, "pw");
    dialogs.expect_info("Success");
    QTest::keyClick(app->password_entry, Qt::Key_Return);
    EXPECT_EQ(dialogs.shown().back(), info_box("Success", "Password for Mail saved successfully!"));
    expect_fields("", "");
    EXPECT_EQ(QApplication::focusWidget(), app->site_entry) << "ready for the next entry";
    EXPECT_EQ(file_entries(), (Entries{{"Mail", "pw"}}));

    // Enter presses a focused button, as Space does.
    QTest::keyClicks(app->site_entry, "Mail");
    app->load_button->setFocus();
    QTest::keyClick(app->load_button, Qt::Key_Return);
    EXPECT_EQ(app->password_entry->text(), "pw");

    // After the toggle, typing goes on in the password field.
    QTest::mouseClick(app->show_password_button, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), app->password_entry);
}

const QString disclaimer_lines = QStringLiteral(
    "Disclaimer:\n"
    "This application is intended for password management purposes only.\n"
    "Use it at your own risk. The developers are not responsible for any data "
    "loss.\n"
    "\n"
    "Code of Conduct:\n"
    "- Be respectful to all users.\n"
    "- Do not share inappropriate content.\n"
    "- Report any bugs or issues.");

// Each press opens one more window of the main window; black on light grey even under a dark
// desktop palette; the label fills the window as it grows; closing one leaves the others.
TEST_F(AppTest, DisclaimerOpensAnotherPlainWindowOnEveryPress) {
    const QPalette before = QApplication::palette();
    QPalette dark = before;
    dark.setColor(QPalette::Window, QColor(0x20, 0x20, 0x20));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    QApplication::setPalette(dark);

    QTest::mouseClick(app->disclaimer_button, Qt::LeftButton);
    QTest::mouseClick(app->disclaimer_button, Qt::LeftButton);
    const QList<QWidget*> windows =
        master.findChildren<QWidget*>(QStringLiteral("disclaimer_window"));
    ASSERT_EQ(windows.size(), 2);
    for (QWidget* window : windows) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        EXPECT_TRUE(window->isWindow());
        EXPECT_EQ(window->parentWidget(), &master);
        EXPECT_EQ(window->windowTitle(), "Disclaimer & Code of Conduct");
        EXPECT_EQ(window->size(), QSize(450, 300));
        EXPECT_TRUE(window->findChildren<QPushButton*>().isEmpty());

        auto* label = window->findChild<QLabel*>(QStringLiteral("disclaimer_label"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), disclaimer_lines);
        EXPECT_EQ(label->alignment(), Qt::AlignLeft | Qt::AlignTop);
        EXPECT_EQ(label->margin(), 10);
        EXPECT_EQ(label->geometry(), window->rect());
#ifndef _WIN32
        // Each of the eight lines on one line of its own: none wraps at the window's width.
        // (wine's stand-in for the system font is wider, and wraps one.)
        EXPECT_EQ(label->heightForWidth(450), 8 * label->fontMetrics().lineSpacing() + 2 * 10);
#endif

        const QImage shot = window->grab().toImage();
        EXPECT_GT(qGray(shot.pixel(3, 3)), 220) << "light background";
        int darkest = 255;
        for (int y = 10; y < 30; ++y) {
            for (int x = 10; x < 80; ++x) {
                darkest = std::min(darkest, qGray(shot.pixel(x, y)));
            }
        }
        EXPECT_LT(darkest, 60) << "dark text where the first line starts";
    }
    QApplication::setPalette(before);

    windows[0]->resize(600, 400);
    QTest::qWait(0);
    EXPECT_EQ(windows[0]->findChild<QLabel*>()->geometry(), QRect(0, 0, 600, 400));

    const QPointer<QWidget> closed = windows[0];
    closed->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(closed.isNull()) << "a closed disclaimer is gone";
    EXPECT_EQ(master.findChildren<QWidget*>(QStringLiteral("disclaimer_window")).size(), 1);
}

}  // namespace
