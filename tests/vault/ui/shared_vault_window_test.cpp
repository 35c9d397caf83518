// The vault window on a file that others change while it is open: another window's store, and
// Python's `cryptography` writing a password far longer than a text field's default limit.
#include <QClipboard>
#include <QGuiApplication>
#include <nlohmann/json.hpp>

#include "common/files/atomic_write.h"
#include "tests/support/app_fixture.h"
#include "tests/support/fernet_peer.h"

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

}  // namespace
