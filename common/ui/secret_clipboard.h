#pragma once

#include <QByteArray>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "common/ui/countdown.h"

// With this MIME type and value, clipboard managers (KDE's Klipper and others that follow it)
// recognise a secret and keep it out of their history.
inline constexpr const char* password_manager_hint_type = "x-kde-passwordManagerHint";
inline constexpr const char* password_manager_hint_value = "secret";

// One format that marks clipboard content as a secret: its MIME type and its data.
struct SecretMark {
    QString type;
    QByteArray data;
};

// The marks set through Qt's clipboard: the hint above. Where the system clipboard is the
// Windows one, a copy carries the Windows formats of windows_clipboard.h instead, set through
// Win32 (Qt cannot name them).
std::vector<SecretMark> secret_clipboard_marks();

// Replaces the system clipboard's content with `text`, marked as a secret. Gives the reason
// when the clipboard did not take it (on Windows another program may hold it open); nothing
// when it holds the copy.
[[nodiscard]] std::optional<QString> copy_secret_to_clipboard(const QString& text);

// True when the system clipboard holds exactly `text`, marked as a secret.
bool clipboard_holds_secret(const QString& text);

// The program's way to the clipboard for passwords: a copy is marked as a secret and
// forgotten again. `forget_after` a copy, and when this object goes (the program closing),
// the clipboard is cleared, but only while it still holds exactly that copy: whatever the
// user copied since, here or in another program, is left alone.
class SecretClipboard {
  public:
    static constexpr std::chrono::seconds forget_after{30};

    explicit SecretClipboard(std::unique_ptr<Countdown> countdown = event_loop_countdown());
    ~SecretClipboard();
    SecretClipboard(const SecretClipboard&) = delete;
    SecretClipboard& operator=(const SecretClipboard&) = delete;

    // Replaces the clipboard's content with `text` as a secret; the countdown starts anew.
    // Gives the reason when the copy failed; then the last copy, if any, is still the one
    // to forget, on its own countdown.
    [[nodiscard]] std::optional<QString> copy(const QString& text);
    // Clears the clipboard if it still holds the last copy; in any case the copy is
    // forgotten and the countdown stopped.
    void forget();

  private:
    std::unique_ptr<Countdown> countdown_;
    // The last copy, until it is forgotten.
    std::optional<QString> copied_;
};
