// The clipboard that forgets a copied password, on the real (offscreen) system clipboard, with
// the time driven by the test.
#include "common/ui/secret_clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <functional>
#include <optional>
#include <vector>

#include "tests/support/manual_countdown.h"

namespace {

using namespace std::chrono_literals;

QClipboard& clipboard() {
    return *QGuiApplication::clipboard();
}

QString clipboard_text() {
    return clipboard().text(QClipboard::Clipboard);
}

class SecretClipboardTest : public ::testing::Test {
  protected:
    ManualCountdown::Clock clock;
    std::optional<SecretClipboard> secrets{std::in_place, manual_countdown(clock)};

    void SetUp() override { clipboard().clear(); }
};

TEST_F(SecretClipboardTest, ThirtySecondsAfterACopyTheClipboardIsCleared) {
    EXPECT_EQ(secrets->copy(QStringLiteral("s3cret!")), std::nullopt);
    EXPECT_TRUE(clipboard_holds_secret(QStringLiteral("s3cret!")));
    ASSERT_TRUE(clock.pending());
    EXPECT_EQ(clock.delay, 30s);

    clock.elapse();
    EXPECT_EQ(clipboard_text(), "");
    const QMimeData* left = clipboard().mimeData();
    EXPECT_TRUE(left == nullptr || !left->hasFormat(password_manager_hint_type));
}

// Whatever the user put on the clipboard since the copy stays there, even the same text when
// it came from elsewhere (no secret hint).
TEST_F(SecretClipboardTest, WhatWasCopiedSinceIsLeftAlone) {
    const std::vector<std::function<void()>> later_copies = {
        [] { clipboard().setText(QStringLiteral("a note")); },
        [] { clipboard().setText(QStringLiteral("s3cret!")); },
        [] {
            auto* data = new QMimeData;
            data->setText(QStringLiteral("s3cret!x"));
            data->setData(password_manager_hint_type, password_manager_hint_value);
            clipboard().setMimeData(data);
        },
    };
    for (std::size_t i = 0; i < later_copies.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(secrets->copy(QStringLiteral("s3cret!")), std::nullopt);
        later_copies[i]();
        const QString before = clipboard_text();
        clock.elapse();
        EXPECT_EQ(clipboard_text(), before);
    }
}

TEST_F(SecretClipboardTest, ANewCopyStartsTheCountdownAgain) {
    EXPECT_EQ(secrets->copy(QStringLiteral("first")), std::nullopt);
    EXPECT_EQ(secrets->copy(QStringLiteral("second")), std::nullopt);
    EXPECT_EQ(clock.starts, 2);
    EXPECT_EQ(clock.delay, 30s);
    EXPECT_EQ(clipboard_text(), "second");
    clock.elapse();
    EXPECT_EQ(clipboard_text(), "");
    EXPECT_FALSE(clock.pending());
}

// The program closing: the copy goes with it, unless the user copied something else since.
TEST_F(SecretClipboardTest, ClosingClearsOnlyTheProgramsOwnCopy) {
    EXPECT_EQ(secrets->copy(QStringLiteral("s3cret!")), std::nullopt);
    secrets.reset();
    EXPECT_EQ(clipboard_text(), "");

    secrets.emplace(manual_countdown(clock));
    EXPECT_EQ(secrets->copy(QStringLiteral("s3cret!")), std::nullopt);
    clipboard().setText(QStringLiteral("the user's"));
    secrets.reset();
    EXPECT_EQ(clipboard_text(), "the user's");
}

// Every mark that keeps a copy out of clipboard managers, history and sync is on the system
// clipboard, each under its exact name with its exact data, and the text pastes unchanged.
TEST_F(SecretClipboardTest, ACopyCarriesEveryMarkOfASecret) {
    struct Mark {
        const char* type;
        QByteArray data;
    };
    const std::vector<Mark> expected = {
        {"x-kde-passwordManagerHint", QByteArray("secret")},
    };
    EXPECT_EQ(secrets->copy(QStringLiteral("p\u00e4ss w\u00f6rd")), std::nullopt);
    const QMimeData* data = clipboard().mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->text(), QStringLiteral("p\u00e4ss w\u00f6rd"));
    for (const Mark& mark : expected) {
        SCOPED_TRACE(mark.type);
        EXPECT_TRUE(data->hasFormat(QString::fromLatin1(mark.type)));
        EXPECT_EQ(data->data(QString::fromLatin1(mark.type)), mark.data);
    }
    // No mark beyond these: each one is a promise to the platform.
    EXPECT_EQ(secret_clipboard_marks().size(), expected.size());
}

}  // namespace
