#pragma once

// A real vault window on real key and password files in a temporary folder, for widget tests.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/ui/logo_header.h"
#include "tests/support/https_server.h"
#include "tests/support/manual_countdown.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/site_entries.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/vault_files.h"
#include "vault/format/fernet.h"
#include "vault/format/password_file.h"
#include "vault/ui/vault_window.h"

using Boxes = std::vector<ShownDialog>;

// A logo that cannot be fetched: nothing listens on the port, so the window has no header. Its
// fetch starts with the window, as if a first question on screen had started it (the scripted
// questions show nothing), so that it ends before the window is shown.
inline LogoSource unreachable_logo() {
    LogoSource logo;
    logo.url = "https://127.0.0.1:" + std::to_string(closed_local_port()) + "/logo.png";
    logo.start = FetchStart::at_once;
    return logo;
}

// Builds the window and lets its logo's fetch end; the fetch's diagnostic lines are kept out of
// the test output. A test that makes the clipboard's time pass gives the countdown.
inline std::unique_ptr<App> open_app(QWidget& master, Dialogs& dialogs,
                                     const LogoSource& logo = unreachable_logo(),
                                     std::unique_ptr<Countdown> clipboard_countdown = nullptr) {
    StdoutCapture quiet;
    auto app = std::make_unique<App>(
        master, dialogs, logo,
        clipboard_countdown ? std::move(clipboard_countdown) : event_loop_countdown());
    const auto* fetch = master.findChild<LogoFetch*>();
    if (fetch != nullptr && !QTest::qWaitFor([fetch] { return fetch->finished(); }, 60000)) {
        ADD_FAILURE() << "the logo's fetch did not end";
    }
    return app;
}

// A first start: "no" to both questions, new files in vault/ of a temporary folder, and the
// window shown.
class AppTest : public ::testing::Test {
  protected:
    QTemporaryDir dir;
    std::string folder = dir.filePath(QStringLiteral("vault")).toStdString();
    std::string key_path = folder + "/vault.key";
    std::string file_path = folder + "/vault.json";
    QWidget master;
    ScriptedDialogs dialogs;
    // The clipboard's time, passed by the test.
    ManualCountdown::Clock clipboard_clock;
    std::unique_ptr<App> app;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        std::filesystem::create_directory(folder);
        script_new_files(dialogs, key_path, file_path);
        app = open_app(master, dialogs, unreachable_logo(), manual_countdown(clipboard_clock));
        master.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&master));
    }

    void TearDown() override { app.reset(); }

    Entries file_entries() const { return entries_in(file_path, key_path); }

    // Types into the two fields as a user would, replacing what they held.
    void fill(const QString& site, const QString& password) {
        for (auto [field, text] :
             {std::pair{app->site_entry, site}, std::pair{app->password_entry, password}}) {
            field->selectAll();
            QTest::keyClick(field, Qt::Key_Backspace);
            type(field, text);
        }
    }

    // Key presses for each character; QTest's own keyClicks knows ASCII only.
    static void type(QLineEdit* field, const QString& text) {
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(field, c.toLatin1());
            } else {
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(c),
                                    Qt::NoModifier);
            }
        }
    }

    // Clicks `button`; exactly `boxes` must come up, in this order.
    void press(QPushButton* button, const Boxes& boxes) {
        for (const ShownDialog& box : boxes) {
            if (box.kind == DialogKind::info) {
                dialogs.expect_info(box.title);
            } else {
                dialogs.expect_warning(box.title);
            }
        }
        const std::size_t before = dialogs.shown().size();
        QTest::mouseClick(button, Qt::LeftButton);
        const Boxes seen(dialogs.shown().begin() + static_cast<std::ptrdiff_t>(before),
                         dialogs.shown().end());
        EXPECT_EQ(seen, boxes) << "after a press on " << button->text().toStdString();
    }

    void expect_fields(const QString& site, const QString& password) const {
        EXPECT_EQ(app->site_entry->text(), site);
        EXPECT_EQ(app->password_entry->text(), password);
    }
};
