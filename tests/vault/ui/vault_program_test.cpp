// The vault window's run: the store is opened through the dialogs, then the window shows until
// it is closed; a vault that cannot be opened ends in a critical box and status 1 without a
// window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "common/files/atomic_write.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/vault_files.h"
#include "tests/support/vault_window_fixture.h"
#include "vault/format/fernet.h"
#include "vault/ui/vault_program.h"

namespace {

// Each test gets a fresh fixture, so no test sees another's vault. Neither file exists until a
// test or the run itself writes it, and the folder goes with the fixture.
class VaultWindow : public ::testing::Test {
  protected:
    // Must stay declared ahead of the two paths: members are initialised in declaration order, and
    // both paths call dir.filePath.
    QTemporaryDir dir;
    std::string key_path = dir.filePath("vault.key").toStdString();
    std::string file_path = dir.filePath("vault.json").toStdString();
};

TEST_F(VaultWindow, ShowsTheWindowAfterTheOpeningSequence) {
    QWidget master;
    ScriptedDialogs dialogs;
    script_new_files(dialogs, key_path, file_path);
    bool was_visible = false;
    QString title;
    QSize size;
    // Queued before the blocking call and fired from its event loop. The checks are recorded here
    // because the window is on screen only during the run; the close is what lets run_vault_window
    // return.
    QTimer::singleShot(0, &master, [&] {
        was_visible = master.isVisible();
        title = master.windowTitle();
        size = master.size();
        master.close();
    });
    EXPECT_EQ(run_vault_window(master, dialogs, unreachable_logo()), 0);
    EXPECT_TRUE(was_visible);
    EXPECT_EQ(title, "Brindlock");
    EXPECT_EQ(size, QSize(400, 580));
    EXPECT_EQ(master.minimumSize(), master.maximumSize()) << "not resizable";
    EXPECT_EQ(dialogs.shown().size(), 4u);
    // Nothing is saved in this test, so the empty JSON object comes from the opening itself.
    EXPECT_EQ(file_bytes(file_path), "{}");
}

// Disclaimer windows belong to the main window: closing it ends the run with them still open.
TEST_F(VaultWindow, ClosingTheMainWindowEndsTheRunWithDisclaimersOpen) {
    QWidget master;
    ScriptedDialogs dialogs;
    script_new_files(dialogs, key_path, file_path);
    int disclaimers = 0;
    QTimer::singleShot(0, &master, [&] {
        auto* button = master.findChild<QPushButton*>(QStringLiteral("disclaimer_button"));
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton);
        // Counted before the close, while both windows are still open, and found by object name
        // among the main window's children.
        disclaimers = static_cast<int>(
            master.findChildren<QWidget*>(QStringLiteral("disclaimer_window")).size());
        master.close();
    });
    EXPECT_EQ(run_vault_window(master, dialogs, unreachable_logo()), 0);
    EXPECT_EQ(disclaimers, 2);
}

TEST_F(VaultWindow, AVaultThatCannotBeOpenedEndsWithACriticalBoxAndStatusOne) {
    // The entry is encrypted under a key that is never written to disk. The key file and the JSON
    // are both well formed, so the opening fails only when it decrypts "mail".
    const Fernet other(Fernet::generate_key());
    const std::string key = Fernet::generate_key();
    const std::string content = "{\"mail\": \"" + other.encrypt("pw") + "\"}";
    write_file_atomically(key_path, key);
    write_file_atomically(file_path, content);

    QWidget master;
    ScriptedDialogs dialogs;
    script_existing_files(dialogs, key_path, file_path).expect_critical("Cannot Open Vault");
    EXPECT_EQ(run_vault_window(master, dialogs, unreachable_logo()), 1);
    EXPECT_FALSE(master.isVisible());
    const ShownDialog& box = dialogs.shown().back();
    EXPECT_EQ(box.kind, DialogKind::critical);
    EXPECT_NE(box.text.find(file_path), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("\"mail\" cannot be decrypted"), std::string::npos) << box.text;
    // A failed opening leaves both files byte for byte as they were, so the vault can still be
    // opened with the right key.
    EXPECT_EQ(file_bytes(key_path), key);
    EXPECT_EQ(file_bytes(file_path), content);
}

}  // namespace
