// A copied secret on the real Windows clipboard, with Qt on its Windows platform, read back
// through Win32 alone: the format names as Windows lists them, their data, and how many
// changes a listener saw.
#include <windows.h>

#include <gtest/gtest.h>

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <map>
#include <optional>
#include <string>

#include "common/ui/secret_clipboard.h"
#include "tests/support/clipboard_holder_windows.h"
#include "tests/support/manual_countdown.h"

namespace {

// Every format on the clipboard with its bytes, registered ones under their names, the text
// under "CF_UNICODETEXT".
std::map<std::wstring, QByteArray> clipboard_formats() {
    std::map<std::wstring, QByteArray> formats;
    if (OpenClipboard(nullptr) == 0) {
        ADD_FAILURE() << "the clipboard does not open";
        return formats;
    }
    for (UINT format = EnumClipboardFormats(0); format != 0;
         format = EnumClipboardFormats(format)) {
        std::wstring name;
        if (format == CF_UNICODETEXT) {
            name = L"CF_UNICODETEXT";
        } else {
            wchar_t buffer[256];
            const int length = GetClipboardFormatNameW(format, buffer, 256);
            if (length == 0) {
                continue;  // a predefined format (wine adds CF_TEXT and CF_LOCALE)
            }
            name.assign(buffer, static_cast<std::size_t>(length));
        }
        QByteArray bytes;
        if (HANDLE data = GetClipboardData(format); data != nullptr) {
            if (const void* locked = GlobalLock(data); locked != nullptr) {
                bytes = QByteArray(static_cast<const char*>(locked),
                                   static_cast<qsizetype>(GlobalSize(data)));
                GlobalUnlock(data);
            }
        }
        formats[name] = bytes;
    }
    CloseClipboard();
    return formats;
}

QByteArray utf16_with_nul(const QString& text) {
    return QByteArray(reinterpret_cast<const char*>(text.utf16()),
                      (text.size() + 1) * static_cast<qsizetype>(sizeof(char16_t)));
}

// Another program's copy, through Win32.
void copy_elsewhere(const QString& text) {
    ASSERT_NE(OpenClipboard(nullptr), 0);
    EmptyClipboard();
    const QByteArray bytes = utf16_with_nul(text);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes.size()));
    memcpy(GlobalLock(memory), bytes.constData(), static_cast<std::size_t>(bytes.size()));
    GlobalUnlock(memory);
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

int updates_seen = 0;

LRESULT CALLBACK count_updates(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_CLIPBOARDUPDATE) {
        ++updates_seen;
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Delivers the messages posted to this thread for `milliseconds`.
void pump_messages(int milliseconds) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
}

class WindowsClipboardTest : public ::testing::Test {
  protected:
    ManualCountdown::Clock clock;
    std::optional<SecretClipboard> secrets{std::in_place, manual_countdown(clock)};
};

TEST_F(WindowsClipboardTest, QtRunsOnTheWindowsPlatform) {
    EXPECT_EQ(QGuiApplication::platformName(), QStringLiteral("windows"));
}

// Each mark under the exact name Windows looks for, with its data, beside the text; nothing
// under Qt's MIME spelling; and the text pastes unchanged where Qt reads it.
TEST_F(WindowsClipboardTest, ACopyCarriesEachMarkUnderItsWindowsName) {
    const QString secret = QStringLiteral("p\u00e4ss w\u00f6rd");
    EXPECT_EQ(secrets->copy(secret), std::nullopt);
    const std::map<std::wstring, QByteArray> formats = clipboard_formats();
    const std::map<std::wstring, QByteArray> expected = {
        {L"CF_UNICODETEXT", utf16_with_nul(secret)},
        {L"ExcludeClipboardContentFromMonitorProcessing", QByteArray(1, '\0')},
        {L"CanIncludeInClipboardHistory", QByteArray(4, '\0')},
        {L"CanUploadToCloudClipboard", QByteArray(4, '\0')},
    };
    for (const auto& [name, data] : expected) {
        SCOPED_TRACE(QString::fromStdWString(name).toStdString());
        ASSERT_EQ(formats.count(name), 1u);
        // The block may be rounded up; what counts is its start.
        EXPECT_EQ(formats.at(name).left(data.size()), data);
    }
    EXPECT_EQ(formats.size(), expected.size());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), secret);
}

// A clipboard listener (the history is one) sees one change, which already has the marks.
TEST_F(WindowsClipboardTest, TheTextAndTheMarksArriveAsOneChange) {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = count_updates;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"ClipboardUpdateCounter";
    ASSERT_NE(RegisterClassW(&window_class), 0);
    HWND listener = CreateWindowExW(0, window_class.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, window_class.hInstance, nullptr);
    ASSERT_NE(listener, nullptr);
    ASSERT_NE(AddClipboardFormatListener(listener), 0);
    pump_messages(200);
    updates_seen = 0;

    EXPECT_EQ(secrets->copy(QStringLiteral("s3cret!")), std::nullopt);
    pump_messages(1000);
    EXPECT_EQ(updates_seen, 1);

    RemoveClipboardFormatListener(listener);
    DestroyWindow(listener);
}

// Forgetting empties the clipboard, but leaves another program's copy alone, the same text
// without the marks included.
TEST_F(WindowsClipboardTest, ForgettingClearsOnlyTheProgramsOwnCopy) {
    EXPECT_EQ(secrets->copy(QStringLiteral("s3cret!")), std::nullopt);
    clock.elapse();
    EXPECT_TRUE(clipboard_formats().empty());

    for (const QString& later : {QStringLiteral("the user's"), QStringLiteral("s3cret!")}) {
        SCOPED_TRACE(later.toStdString());
        EXPECT_EQ(secrets->copy(QStringLiteral("s3cret!")), std::nullopt);
        copy_elsewhere(later);
        clock.elapse();
        const std::map<std::wstring, QByteArray> formats = clipboard_formats();
        ASSERT_EQ(formats.count(L"CF_UNICODETEXT"), 1u);
        EXPECT_EQ(formats.at(L"CF_UNICODETEXT").left(utf16_with_nul(later).size()),
                  utf16_with_nul(later));
    }
}

// While another program holds the clipboard, a copy fails, says why, and leaves the clipboard
// as it was; the copy before it is still the one forgotten, and a later copy works again.
TEST_F(WindowsClipboardTest, ACopyWhileAnotherProgramHoldsTheClipboardFailsAndSaysWhy) {
    EXPECT_EQ(secrets->copy(QStringLiteral("first")), std::nullopt);
    {
        ClipboardHolder holder;
        ASSERT_TRUE(holder.holds());
        const std::optional<QString> failure = secrets->copy(QStringLiteral("second"));
        ASSERT_TRUE(failure.has_value());
        EXPECT_TRUE(failure->startsWith(QStringLiteral("another program is using the clipboard (")))
            << failure->toStdString();
        EXPECT_FALSE(failure->contains(QStringLiteral("second")));
    }
    std::map<std::wstring, QByteArray> formats = clipboard_formats();
    ASSERT_EQ(formats.count(L"CF_UNICODETEXT"), 1u);
    EXPECT_EQ(formats.at(L"CF_UNICODETEXT").left(utf16_with_nul(QStringLiteral("first")).size()),
              utf16_with_nul(QStringLiteral("first")));
    clock.elapse();
    EXPECT_TRUE(clipboard_formats().empty());

    EXPECT_EQ(secrets->copy(QStringLiteral("third")), std::nullopt);
    formats = clipboard_formats();
    ASSERT_EQ(formats.count(L"CF_UNICODETEXT"), 1u);
    EXPECT_EQ(formats.at(L"CF_UNICODETEXT").left(utf16_with_nul(QStringLiteral("third")).size()),
              utf16_with_nul(QStringLiteral("third")));
}

}  // namespace
