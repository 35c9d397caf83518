#pragma once

#include <QString>
#include <memory>

class QMimeData;

// With this MIME type and value, clipboard managers (KDE's Klipper and others that follow it)
// recognise a secret and keep it out of their history.
inline constexpr const char* password_manager_hint_type = "x-kde-passwordManagerHint";
inline constexpr const char* password_manager_hint_value = "secret";

// Clipboard content that pastes as exactly `text`, marked as a secret for clipboard managers
// (on Windows also excluded from clipboard history and monitoring).
std::unique_ptr<QMimeData> secret_clipboard_data(const QString& text);

// Replaces the system clipboard's content with secret_clipboard_data(text).
void copy_secret_to_clipboard(const QString& text);
