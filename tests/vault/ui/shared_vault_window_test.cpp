// The vault window on a file that others change while it is open: another window's store,
// Python's `cryptography` writing a password far longer than a text field's default limit, a
// file deleted under the window, and another process holding the file's lock.
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "common/files/atomic_write.h"
#include "tests/support/fernet_peer.h"
#include "tests/support/vault_window_fixture.h"

namespace {

// The peer writes a password file with `entries` under the key already in `key_path`.
void peer_writes(const std::string& key_path, const std::string& file_path,
                 const Entries& entries) {
    fernet_peer_make_files(key_path, file_path, nlohmann::json(entries).dump(), true);
}

using SharedVaultWindow = AppTest;

TEST_F(SharedVaultWindow, AFortyThousandCharacterPasswordLoadsShowsCopiesAndSavesWhole) {
    QString long_password;
    for (int i = 0; long_password.size() < 40000; ++i) {
        long_password += QChar(u'a' + i % 26);
    }
    peer_writes(key_path, file_path, {{"long", long_password.toStdString()}});

    fill("long", "");
    press(app->load_button, {});
    EXPECT_EQ(app->password_entry->text(), long_password);
    press(app->show_password_button, {});
    EXPECT_EQ(app->password_entry->displayText(), long_password);
    press(app->copy_button, {info_box("Copied", "Password copied to clipboard!")});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), long_password);

    // Pasted back whole, and saved whole under another site.
    app->password_entry->clear();
    app->password_entry->paste();
    EXPECT_EQ(app->password_entry->text(), long_password);
    app->site_entry->setText("again");
    press(app->save_button, {info_box("Success", "Password for again saved successfully!")});
    EXPECT_EQ(file_entries(), (Entries{{"long", long_password.toStdString()},
                                       {"again", long_password.toStdString()}}));
}

TEST_F(SharedVaultWindow, LoadAndDeleteSeeWhatAnotherWindowSaved) {
    fill("mine", "1");
    press(app->save_button, {info_box("Success", "Password for mine saved successfully!")});

    ScriptedDialogs other_dialogs;
    script_existing_files(other_dialogs, key_path, file_path);
    PasswordManager other(other_dialogs);
    ASSERT_TRUE(other.save_password("theirs", "2"));

    fill("theirs", "");
    press(app->load_button, {});
    expect_fields("theirs", "2");
    press(app->delete_button, {info_box("Success", "Password for theirs deleted successfully!")});
    EXPECT_EQ(file_entries(), (Entries{{"mine", "1"}}));

    // The other window deleted it meanwhile: not found here either.
    ASSERT_TRUE(other.delete_password("mine"));
    fill("mine", "kept in the field");
    press(app->delete_button, {warning_box("Not Found", "No password found for mine.")});
    press(app->load_button, {warning_box("Not Found", "No password found for mine.")});
    expect_fields("mine", "kept in the field");
}

TEST_F(SharedVaultWindow, AFileThatNoLongerOpensIsReportedAndNothingChanges) {
    fill("mine", "1");
    press(app->save_button, {info_box("Success", "Password for mine saved successfully!")});
    write_file_atomically(file_path, "not json");

    for (QPushButton* button : {app->load_button, app->delete_button}) {
        fill("mine", "typed");
        const std::string title = button == app->load_button ? "Read Failed" : "Save Failed";
        dialogs.expect_warning(title);
        const std::size_t before = dialogs.shown().size();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(dialogs.shown().size(), before + 1) << title;
        EXPECT_NE(dialogs.shown().back().text.find(file_path + " is not a valid password file"),
                  std::string::npos)
            << dialogs.shown().back().text;
        expect_fields("mine", "typed");
    }
    EXPECT_EQ(file_bytes(file_path), "not json");
}

// Deleted while the window is open (a sync tool, a user tidying up): the entries it holds stay
// usable, and the next save writes them all back, saying so once.
TEST_F(SharedVaultWindow, AVanishedFileIsWrittenAgainByTheNextSave) {
    fill("mine", "1");
    press(app->save_button, {info_box("Success", "Password for mine saved successfully!")});
    std::filesystem::remove(file_path);

    fill("mine", "");
    press(app->load_button, {});
    expect_fields("mine", "1");
    press(app->show_password_button, {});
    EXPECT_EQ(app->password_entry->displayText(), "1");
    press(app->copy_button, {info_box("Copied", "Password copied to clipboard!")});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "1");

    fill("new", "2");
    press(app->save_button,
          {warning_box("Password File Written Again",
                       "The password file " + file_path +
                           " was gone: it was moved or deleted while Brindlock was open. It has "
                           "been written again at the same place, with the 2 entries this window "
                           "holds."),
           info_box("Success", "Password for new saved successfully!")});
    EXPECT_EQ(file_entries(), (Entries{{"mine", "1"}, {"new", "2"}}));
#ifndef _WIN32
    EXPECT_EQ(file_mode(file_path), 0600u);
#endif
    fill("mine", "");
    press(app->delete_button, {info_box("Success", "Password for mine deleted successfully!")});
    EXPECT_EQ(file_entries(), (Entries{{"new", "2"}}));
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Another process holds the vault's lock: a save waits with the window alive (it repaints, runs
// its timers, shows a busy cursor and why it waits), gives up after its patience, and goes
// through once the holder is gone.
TEST_F(SharedVaultWindow, WaitingForAnotherProcesssLockKeepsTheWindowAlive) {
    const QString ready = dir.filePath(QStringLiteral("holder-ready"));
    QProcess holder;
    holder.start(QStringLiteral(HOLD_LOCK), {QString::fromStdString(file_path), ready});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(ready); }, 30000));
    const std::string before = file_bytes(file_path);

    PaintCounter counter;
    master.installEventFilter(&counter);
    struct Seen {
        bool busy_cursor = false;
        QString note;
        int paints = -1;
    };
    // Looks at the window 300 ms into the wait and again 200 ms later, after asking for a
    // repaint; `then` runs after the second look.
    auto look_during_the_wait = [&](Seen& seen, std::function<void()> then) {
        QTimer::singleShot(300, &master, [&, then] {
            const QCursor* cursor = QApplication::overrideCursor();
            seen.busy_cursor = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
            seen.note = app->wait_label->text();
            const int paints_before = counter.paints;
            master.update();
            QTimer::singleShot(200, &master, [&, paints_before, then] {
                seen.paints = counter.paints - paints_before;
                then();
            });
        });
    };

    // Held for longer than the save's patience: it gives up with a reason.
    app->manager.lock_patience = std::chrono::milliseconds(4000);
    Seen giving_up;
    look_during_the_wait(giving_up, [] {});
    fill("site", "pw");
    dialogs.expect_warning("Save Failed");
    QTest::mouseClick(app->save_button, Qt::LeftButton);
    ASSERT_FALSE(dialogs.shown().empty());
    EXPECT_EQ(dialogs.shown().back().title, "Save Failed");
    EXPECT_NE(dialogs.shown().back().text.find("locked for too long"), std::string::npos)
        << dialogs.shown().back().text;
    EXPECT_TRUE(giving_up.busy_cursor);
    EXPECT_TRUE(giving_up.note.contains(QString::fromStdString(file_path)))
        << giving_up.note.toStdString();
    EXPECT_GT(giving_up.paints, 0) << "the window did not repaint while it waited";
    EXPECT_EQ(file_bytes(file_path), before);
    expect_fields("site", "pw");

    // The holder goes during the wait: the save goes through.
    app->manager.lock_patience = std::chrono::seconds(60);
    Seen going_through;
    look_during_the_wait(going_through, [&] { holder.kill(); });
    press(app->save_button, {info_box("Success", "Password for site saved successfully!")});
    EXPECT_TRUE(going_through.busy_cursor);
    EXPECT_GT(going_through.paints, 0);
    EXPECT_EQ(file_entries(), (Entries{{"site", "pw"}}));

    // Afterwards nothing says it waits.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(app->wait_label->text().isEmpty());
    holder.waitForFinished();
}

// Another window deletes the site while this one waits for the lock to delete it: "Not Found",
// and the fields keep their text.
TEST_F(SharedVaultWindow, ADeleteWhoseSiteWentWhileItWaitedSaysNotFound) {
    fill("mine", "1");
    press(app->save_button, {info_box("Success", "Password for mine saved successfully!")});
    const QString ready = dir.filePath(QStringLiteral("holder-ready"));
    QProcess holder;
    holder.start(QStringLiteral(HOLD_LOCK), {QString::fromStdString(file_path), ready});
    ASSERT_TRUE(holder.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo::exists(ready); }, 30000));
    app->manager.lock_patience = std::chrono::seconds(60);
    QTimer::singleShot(300, &master, [&] {
        peer_writes(key_path, file_path, {{"theirs", "2"}});
        holder.kill();
    });
    fill("mine", "typed");
    press(app->delete_button, {warning_box("Not Found", "No password found for mine.")});
    expect_fields("mine", "typed");
    EXPECT_EQ(file_entries(), (Entries{{"theirs", "2"}}));
    holder.waitForFinished();
}

// The file is replaced but its flush to disk fails: the window says the change is in the file
// but may not survive a power cut, and keeps it, as the file does.
TEST_F(SharedVaultWindow, AFlushThatFailsAfterTheReplaceKeepsTheChangeAndSaysSo) {
    fill("kept", "0");
    press(app->save_button, {info_box("Success", "Password for kept saved successfully!")});
    app->manager.save_options.flushed_after_rename = [] { return false; };
    struct Case {
        QPushButton* button;
        QString site;
        std::string success;
        Entries after;
    };
    const std::vector<Case> cases = {
        {app->save_button,
         "mail",
         "Password for mail saved successfully!",
         {{"kept", "0"}, {"mail", "pw"}}},
        {app->delete_button, "kept", "Password for kept deleted successfully!", {{"mail", "pw"}}},
    };
    for (const Case& c : cases) {
        fill(c.site, "pw");
        dialogs.expect_warning("Saved Without Flush").expect_info("Success");
        const std::size_t before = dialogs.shown().size();
        QTest::mouseClick(c.button, Qt::LeftButton);
        ASSERT_EQ(dialogs.shown().size(), before + 2) << c.success;
        const ShownDialog& warned = dialogs.shown()[before];
        EXPECT_EQ(warned.title, "Saved Without Flush");
        EXPECT_NE(warned.text.find("is in the password file, but it may not survive a power cut"),
                  std::string::npos)
            << warned.text;
        EXPECT_EQ(dialogs.shown().back(), info_box("Success", c.success));
        EXPECT_EQ(file_entries(), c.after) << c.success;
        EXPECT_EQ(entries_of(app->manager.passwords), c.after) << c.success;
    }
}

}  // namespace
