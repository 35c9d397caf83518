#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

// Windows only: the system clipboard through Win32, for a copy that must carry registered
// formats beside its text. Qt can name such a format only under its own MIME spelling, and
// it sets the text and the formats through OLE; Windows looks for the exact names below, and
// its history and cloud clipboard see each change once, when the clipboard is closed, so the
// text and the marks are put there together, in one opening.

// One registered clipboard format, under its exact name, with its data.
struct WindowsClipboardMark {
    const wchar_t* name;
    QByteArray data;
};

// The formats that keep a copy out of clipboard monitors
// ("ExcludeClipboardContentFromMonitorProcessing", present with any data), out of the
// clipboard history ("CanIncludeInClipboardHistory", a DWORD 0) and out of the cloud clipboard
// ("CanUploadToCloudClipboard", a DWORD 0).
std::vector<WindowsClipboardMark> windows_secret_marks();

// Replaces the clipboard's content with `text` (CF_UNICODETEXT) and every secret mark, in one
// opening of the clipboard. Gives the reason when the clipboard could not be opened or
// written (then it holds none of the copy); nothing when it holds the copy.
std::optional<QString> windows_clipboard_put_secret(const QString& text);

// True when the clipboard holds exactly `text` and the monitors' mark: a copy of a secret.
bool windows_clipboard_holds_secret(const QString& text);

// Empties the clipboard.
void windows_clipboard_clear();
