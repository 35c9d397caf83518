// The vault window's buttons and fields, driven as a user would, on real files.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "tests/support/site_entries.h"
#include "tests/support/vault_window_fixture.h"

namespace {

// The mask draws one star for each QChar, so the expected count is the text's length: "s3cret!"
// gives seven.
QString stars(qsizetype count) {
    return QString(count, u'*');
}

TEST_F(AppTest, SaveStoresTheEntryAndClearsBothFields) {
    // The password mixes a space, a backslash, which JSON must escape, and a non-ASCII letter, so
    // a slip in escaping or encoding changes what is read back.
    fill("Mail", "pa$$ w0rd\\~\u00e9");
    press(app->save_button, {info_box("Success", "Password for Mail saved successfully!")});
    expect_fields("", "");
    EXPECT_EQ(file_entries(), (Entries{{"Mail", "pa$$ w0rd\\~\u00e9"}}));
    // Memory and file are compared separately; a save that reached only one of them would fail
    // here.
    EXPECT_EQ(entries_of(app->manager.passwords), file_entries());
}

TEST_F(AppTest, LoadFillsThePasswordFieldMaskedUnlessShown) {
    fill("Mail", "s3cret!");
    press(app->save_button, {info_box("Success", "Password for Mail saved successfully!")});

    // Stale text in the password field shows that a load replaces what is there instead of adding
    // to it.
    fill("Mail", "old text");
    press(app->load_button, {});
    expect_fields("Mail", "s3cret!");
    EXPECT_EQ(app->password_entry->echoMode(), QLineEdit::Password);
    EXPECT_EQ(app->password_entry->displayText(), stars(7));

    press(app->show_password_button, {});
    EXPECT_EQ(app->show_password_button->text(), "Hide");
    EXPECT_EQ(app->password_entry->displayText(), "s3cret!");
    // Emptied first, so the text seen after the next load can only have come from that load.
    app->password_entry->clear();
    press(app->load_button, {});
    EXPECT_EQ(app->password_entry->displayText(), "s3cret!") << "a shown field stays shown";

    press(app->show_password_button, {});
    EXPECT_EQ(app->show_password_button->text(), "Show");
    EXPECT_EQ(app->password_entry->displayText(), stars(7));
}

TEST_F(AppTest, SitesDifferingInCaseAreTwoEntriesAndReloadTheSame) {
    // The third round saves "Mail" again with a new password. It overwrites the first round's
    // value and leaves "mail" alone, so three saves end as two entries.
    for (const auto& [site, password] :
         {std::pair{"Mail", "upper"}, std::pair{"mail", "lower"}, std::pair{"Mail", "changed"}}) {
        fill(site, password);
        press(app->save_button,
              {info_box("Success", std::string("Password for ") + site + " saved successfully!")});
    }
    const Entries expected{{"Mail", "changed"}, {"mail", "lower"}};
    EXPECT_EQ(entries_of(app->manager.passwords), expected);
    EXPECT_EQ(file_entries(), expected);

    // A second start on the same files: the same entries, found through its window.
    QWidget second_master;
    ScriptedDialogs second_dialogs;
    script_existing_files(second_dialogs, key_path, file_path);
    // Declared after its window and dialogs, so it is destroyed before them.
    const std::unique_ptr<App> second = open_app(second_master, second_dialogs);
    EXPECT_EQ(entries_of(second->manager.passwords), expected);
    second->site_entry->setText("mail");
    QTest::mouseClick(second->load_button, Qt::LeftButton);
    EXPECT_EQ(second->password_entry->text(), "lower");
    // A failed lookup would have added a fifth box.
    EXPECT_EQ(second_dialogs.shown().size(), 4u) << "no box but the opening questions";
}

TEST_F(AppTest, CopyPutsExactlyTheFieldsTextOnTheClipboardAsASecret) {
    // Any text, stored or not, masked or not, blanks and all.
    const QString password = QString::fromUtf8("  Zx9-\u00e9 \"q\" ");
    // The site stays empty because copying needs only the password field. The outer blanks, the
    // quotes and the accented letter would show up any trimming or re-encoding.
    fill("", password);
    press(app->copy_button, {info_box("Copied", "Password copied to clipboard!")});
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), password);
    // Clipboard managers that honour this format, such as KDE's, keep the text out of their
    // history.
    EXPECT_EQ(data->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
    expect_fields("", password);
    EXPECT_EQ(app->password_entry->displayText(), stars(password.size()));
}

TEST_F(AppTest, DeleteRemovesTheEntryAndClearsBothFields) {
    for (const char* site : {"a", "b"}) {
        fill(site, "pw");
        press(app->save_button,
              {info_box("Success", std::string("Password for ") + site + " saved successfully!")});
    }
    // The typed password differs from the stored "pw": a delete goes by the site alone. The second
    // entry, "b", shows that nothing else is removed.
    fill("a", "anything");
    press(app->delete_button, {info_box("Success", "Password for a deleted successfully!")});
    expect_fields("", "");
    EXPECT_EQ(file_entries(), (Entries{{"b", "pw"}}));
    EXPECT_EQ(entries_of(app->manager.passwords), file_entries());
}

// Every refusal: only its warning, the fields as typed, the vault, its file and the clipboard
// unchanged.
TEST_F(AppTest, RefusalsShowTheirWarningAndChangeNothing) {
    fill("kept", "kept pw");
    press(app->save_button, {info_box("Success", "Password for kept saved successfully!")});
    // Raw bytes are kept besides the entries because Fernet uses a random IV for each token:
    // saving the same passwords again with fresh tokens would change the file but not the entries.
    const std::string file_before = file_bytes(file_path);
    const Entries held = entries_of(app->manager.passwords);

    const ShownDialog both = warning_box("Input Error", "Please enter both site and password.");
    const ShownDialog invalid =
        warning_box("Input Error", "Site or password contains invalid characters.");
    // The button is a pointer to a member of App, so the table names a button without touching the
    // window; the loop applies it to the live app.
    struct Case {
        const char* site;
        const char* password;
        QPushButton* App::*button;
        ShownDialog box;
    };
    // Sites are matched exactly: "Kept" differs from the stored "kept" in case and "kept " by a
    // trailing blank, and neither is found. An empty site is looked up by Load, hence the message
    // with nothing before its full stop, while Delete refuses it as an input error.
    const std::vector<Case> cases = {
        {"", "pw", &App::save_button, both},
        {"site", "", &App::save_button, both},
        {"", "", &App::save_button, both},
        {"site", "pw`d", &App::save_button, invalid},
        {"si`te", "pw", &App::save_button, invalid},
        {"", "pw", &App::load_button, warning_box("Not Found", "No password found for .")},
        {"Kept", "pw", &App::load_button, warning_box("Not Found", "No password found for Kept.")},
        {"site", "", &App::copy_button,
         warning_box("Input Error", "Please enter a password to copy.")},
        {"", "pw", &App::delete_button,
         warning_box("Input Error", "Please enter a site to delete.")},
        {"kept ", "pw", &App::delete_button,
         warning_box("Not Found", "No password found for kept .")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.site) + " / " + c.password);
        // Set anew in each round, so a refusal that wrote to the clipboard is caught in its own
        // case.
        QGuiApplication::clipboard()->setText(QStringLiteral("on the clipboard before"));
        fill(QString::fromUtf8(c.site), QString::fromUtf8(c.password));
        press((*app).*c.button, {c.box});
        expect_fields(QString::fromUtf8(c.site), QString::fromUtf8(c.password));
        EXPECT_EQ(QGuiApplication::clipboard()->text(), "on the clipboard before");
        EXPECT_EQ(entries_of(app->manager.passwords), held);
        EXPECT_EQ(file_bytes(file_path), file_before);
    }
}

// The password file's folder is replaced by a plain file (this works for root too), so the
// next write fails: only the store's "Save Failed" warning, no success and no "Not Found",
// the fields kept, and the vault as its file still holds it. Once the folder is back, the
// same press goes through.
TEST_F(AppTest, AFailedWriteKeepsTheFieldsAndTheVaultAsTheFileHoldsIt) {
    fill("a", "1");
    press(app->save_button, {info_box("Success", "Password for a saved successfully!")});
    const Entries held{{"a", "1"}};

    const std::string moved = folder + ".moved";
    // The vault and its key move along with the folder and stay readable there, while file_path
    // now leads through a plain file and cannot be written.
    std::filesystem::rename(folder, moved);
    { std::ofstream(folder) << "not a folder"; }

    // The warning is scripted before the click, since the box comes up during the click. Both the
    // entries in memory and those in the moved file must equal `held`, so a change that could not
    // be written has to be undone in memory too. A failed ASSERT leaves only this lambda, not the
    // test.
    const auto expect_save_failed = [&](QPushButton* button) {
        dialogs.expect_warning("Save Failed");
        const std::size_t before = dialogs.shown().size();
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(dialogs.shown().size(), before + 1) << "one box only";
        const ShownDialog& box = dialogs.shown().back();
        EXPECT_EQ(box.kind, DialogKind::warning);
        EXPECT_NE(box.text.find(file_path), std::string::npos) << box.text;
        EXPECT_EQ(entries_of(app->manager.passwords), held);
        EXPECT_EQ(entries_in(moved + "/vault.json", moved + "/vault.key"), held);
    };
    // A new entry: after the failure "b" must be gone from memory again, though it stays in the
    // fields.
    fill("b", "2");
    expect_save_failed(app->save_button);
    expect_fields("b", "2");
    // The opposite case: the delete fails, so "a" must still be held in memory with its password.
    fill("a", "1");
    expect_save_failed(app->delete_button);
    expect_fields("a", "1");

    // The plain file has to go first, because a directory cannot be renamed onto an existing file.
    std::filesystem::remove(folder);
    std::filesystem::rename(moved, folder);
    // The fields still hold "a" from the failed attempt, so nothing is typed again. Success also
    // shows that the entry had stayed in the vault; otherwise this press would end in "Not Found".
    press(app->delete_button, {info_box("Success", "Password for a deleted successfully!")});
    EXPECT_EQ(file_entries(), Entries{});
}

}  // namespace
