// The generator's copy on the real Windows clipboard, with Qt on its Windows platform, while
// another program holds the clipboard open: one diagnostic line, and the button unchanged.
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTest>
#include <string>

#include "tests/support/clipboard_holder_windows.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/window_test_support.h"

namespace {

class GeneratorCopyFailureTest : public GeneratorWindowSuite {};

TEST_F(GeneratorCopyFailureTest, ACopyTheClipboardRefusesIsOneLineAndLeavesTheButton) {
    auto w = assets->make_window();
    QTest::mouseClick(w->generate_button, Qt::LeftButton);
    const QString password = w->password_entry->text();
    const QColor colour_before = w->copy_button->palette().color(QPalette::ButtonText);
    {
        ClipboardHolder holder;
        ASSERT_TRUE(holder.holds());
        StdoutCapture output;
        QTest::mouseClick(w->copy_button, Qt::LeftButton);
        const std::string text = output.text();
        const std::string start =
            "Error copying the password to the clipboard: another program is using the "
            "clipboard (";
        EXPECT_EQ(text.substr(0, start.size()), start) << text;
        EXPECT_EQ(text.find('\n'), text.size() - 1) << "one line: " << text;
        EXPECT_EQ(text.find(password.toStdString()), std::string::npos);
    }
    EXPECT_EQ(w->copy_button->text(), QStringLiteral("Copy to Clipboard"));
    w->copy_button->ensurePolished();
    EXPECT_EQ(w->copy_button->palette().color(QPalette::ButtonText), colour_before);

    // Once the clipboard is free, the same press copies as always.
    QTest::mouseClick(w->copy_button, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), password);
    EXPECT_EQ(w->copy_button->text(), QStringLiteral("Copied!"));
}

}  // namespace
