#pragma once

#include <QString>

class QMimeData;

// MIME type and value with which KDE's and other clipboard managers recognise a secret and
// keep it out of their history.
inline constexpr const char* password_manager_hint_type = "x-kde-passwordManagerHint";
inline constexpr const char* password_manager_hint_secret = "secret";

// Clipboard content for `text`: the plain text, marked as a secret for clipboard managers
// (on Windows also excluded from clipboard monitoring). What is pasted is `text` unchanged.
QMimeData* secret_mime_data(const QString& text);

// Puts `text` on the system clipboard as secret_mime_data(text), also when it is empty.
void copy_secret_to_clipboard(const QString& text);
