#include "common/ui/windows_clipboard.h"

#include <windows.h>

#include <cstring>
#include <optional>

#include "common/text/windows_error.h"

namespace {

// The clipboard's owner while it is written: after EmptyClipboard, SetClipboardData fails
// for a clipboard opened without a window. A message-only window needs no showing.
HWND owner_window() {
    static const HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                               nullptr, GetModuleHandleW(nullptr), nullptr);
    return window;
}

// Another program may hold the clipboard for a moment (a clipboard manager reading the last
// change): a few short tries, never a wait the user would notice.
class OpenClipboardSession {
  public:
    OpenClipboardSession() {
        for (int attempt = 0; attempt < 10 && !open_; ++attempt) {
            open_ = OpenClipboard(owner_window()) != 0;
            if (!open_) {
                error_ = GetLastError();
                Sleep(5);
            }
        }
    }
    ~OpenClipboardSession() {
        if (open_) {
            CloseClipboard();
        }
    }
    OpenClipboardSession(const OpenClipboardSession&) = delete;
    OpenClipboardSession& operator=(const OpenClipboardSession&) = delete;

    bool is_open() const { return open_; }
    // Why the last try to open failed; meaningful while the clipboard is not open.
    DWORD error() const { return error_; }

  private:
    bool open_ = false;
    DWORD error_ = ERROR_SUCCESS;
};

// Hands `size` bytes, followed by `zeros` zero bytes, to the clipboard under `format`; the
// clipboard owns them from then on.
bool set_clipboard_bytes(UINT format, const void* bytes, std::size_t size, std::size_t zeros = 0) {
    const std::size_t allocated = size + zeros == 0 ? 1 : size + zeros;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, allocated);
    if (memory == nullptr) {
        return false;
    }
    void* target = GlobalLock(memory);
    if (target == nullptr) {
        GlobalFree(memory);
        return false;
    }
    std::memcpy(target, bytes, size);
    GlobalUnlock(memory);
    if (SetClipboardData(format, memory) == nullptr) {
        const DWORD error = GetLastError();
        GlobalFree(memory);
        SetLastError(error);
        return false;
    }
    return true;
}

QString writing_failure() {
    const DWORD error = GetLastError();
    EmptyClipboard();
    return QStringLiteral("the clipboard could not be written: ") +
           QString::fromStdString(windows_error_text(error));
}

UINT registered_format(const wchar_t* name) {
    return RegisterClipboardFormatW(name);
}

std::optional<QString> clipboard_text() {
    HANDLE data = GetClipboardData(CF_UNICODETEXT);
    if (data == nullptr) {
        return std::nullopt;
    }
    const auto* chars = static_cast<const wchar_t*>(GlobalLock(data));
    if (chars == nullptr) {
        return std::nullopt;
    }
    // The text ends at its first NUL, within the block's size.
    const std::size_t capacity = GlobalSize(data) / sizeof(wchar_t);
    std::size_t length = 0;
    while (length < capacity && chars[length] != L'\0') {
        ++length;
    }
    QString text = QString::fromWCharArray(chars, static_cast<qsizetype>(length));
    GlobalUnlock(data);
    return text;
}

}  // namespace

std::vector<WindowsClipboardMark> windows_secret_marks() {
    const QByteArray dword_zero(sizeof(DWORD), '\0');
    return {
        {L"ExcludeClipboardContentFromMonitorProcessing", QByteArray(1, '\0')},
        {L"CanIncludeInClipboardHistory", dword_zero},
        {L"CanUploadToCloudClipboard", dword_zero},
    };
}

std::optional<QString> windows_clipboard_put_secret(const QString& text) {
    OpenClipboardSession session;
    if (!session.is_open()) {
        return QStringLiteral("another program is using the clipboard (") +
               QString::fromStdString(windows_error_text(session.error())) + QLatin1Char(')');
    }
    if (EmptyClipboard() == 0) {
        return writing_failure();
    }
    // The marks first, so that nothing ever sees the text without them.
    for (const WindowsClipboardMark& mark : windows_secret_marks()) {
        const UINT format = registered_format(mark.name);
        if (format == 0 || !set_clipboard_bytes(format, mark.data.constData(),
                                                static_cast<std::size_t>(mark.data.size()))) {
            return writing_failure();
        }
    }
    // Straight from the text's own UTF-16, so that no further copy of the secret is left.
    if (!set_clipboard_bytes(CF_UNICODETEXT, text.utf16(),
                             static_cast<std::size_t>(text.size()) * sizeof(char16_t),
                             sizeof(wchar_t))) {
        return writing_failure();
    }
    return std::nullopt;
}

bool windows_clipboard_holds_secret(const QString& text) {
    const UINT monitors_mark = registered_format(windows_secret_marks().front().name);
    if (monitors_mark == 0 || IsClipboardFormatAvailable(monitors_mark) == 0) {
        return false;
    }
    OpenClipboardSession session;
    return session.is_open() && clipboard_text() == text;
}

void windows_clipboard_clear() {
    OpenClipboardSession session;
    if (session.is_open()) {
        EmptyClipboard();
    }
}
