// The vault's copy on the real Windows clipboard, with Qt on its Windows platform, while
// another program holds the clipboard open: a warning that says why, instead of "Copied".
#include <QClipboard>
#include <QGuiApplication>

#include "tests/support/clipboard_holder_windows.h"
#include "tests/support/vault_window_fixture.h"

namespace {

TEST_F(AppTest, ACopyTheClipboardRefusesIsAWarningNotCopied) {
    fill("", "s3cret!");
    {
        ClipboardHolder holder;
        ASSERT_TRUE(holder.holds());
        dialogs.expect_warning("Copy Failed");
        QTest::mouseClick(app->copy_button, Qt::LeftButton);
        ASSERT_FALSE(dialogs.shown().empty());
        const ShownDialog& box = dialogs.shown().back();
        EXPECT_EQ(box.kind, DialogKind::warning);
        EXPECT_EQ(box.title, "Copy Failed");
        const std::string start =
            "The password could not be copied to the clipboard: "
            "another program is using the clipboard (";
        EXPECT_EQ(box.text.substr(0, start.size()), start) << box.text;
        EXPECT_EQ(box.text.back(), '.');
        EXPECT_EQ(box.text.find("s3cret!"), std::string::npos);
    }
    expect_fields("", "s3cret!");
    // Once the clipboard is free, the same press copies as always.
    press(app->copy_button, {info_box("Copied", "Password copied to clipboard!")});
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("s3cret!"));
}

}  // namespace
