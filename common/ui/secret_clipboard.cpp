#include "common/ui/secret_clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <memory>
#include <optional>
#include <utility>

#ifdef _WIN32
#include "common/ui/windows_clipboard.h"
#endif

namespace {

#ifdef _WIN32
// Qt's own Windows platform writes the system clipboard; any other (offscreen in tests) keeps
// a clipboard of its own, which only Qt reaches.
bool system_clipboard_is_windows() {
    return QGuiApplication::platformName() == QLatin1String("windows");
}
#endif

void clear_clipboard() {
#ifdef _WIN32
    if (system_clipboard_is_windows()) {
        windows_clipboard_clear();
        return;
    }
#endif
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

}  // namespace

std::vector<SecretMark> secret_clipboard_marks() {
    return {
        {QString::fromLatin1(password_manager_hint_type), QByteArray(password_manager_hint_value)}};
}

std::optional<QString> copy_secret_to_clipboard(const QString& text) {
#ifdef _WIN32
    if (system_clipboard_is_windows()) {
        return windows_clipboard_put_secret(text);
    }
#endif
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    for (const SecretMark& mark : secret_clipboard_marks()) {
        data->setData(mark.type, mark.data);
    }
    // The clipboard takes ownership of the data.
    // Qt reports no failure to set it.
    QGuiApplication::clipboard()->setMimeData(data.release(), QClipboard::Clipboard);
    return std::nullopt;
}

bool clipboard_holds_secret(const QString& text) {
#ifdef _WIN32
    if (system_clipboard_is_windows()) {
        return windows_clipboard_holds_secret(text);
    }
#endif
    const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    // The same text copied from elsewhere lacks the hint: it is the user's, not ours.
    return data != nullptr && data->hasText() && data->text() == text &&
           data->data(QString::fromLatin1(password_manager_hint_type)) ==
               QByteArray(password_manager_hint_value);
}

SecretClipboard::SecretClipboard(std::unique_ptr<Countdown> countdown)
    : countdown_(std::move(countdown)) {}

SecretClipboard::~SecretClipboard() {
    // A password must not outlive the program on the clipboard: on Windows the data would
    // stay there after exit, and on X11 a clipboard manager may be handed it.
    forget();
}

std::optional<QString> SecretClipboard::copy(const QString& text) {
    if (std::optional<QString> failure = copy_secret_to_clipboard(text)) {
        return failure;
    }
    copied_ = text;
    countdown_->start(forget_after, [this] { forget(); });
    return std::nullopt;
}

void SecretClipboard::forget() {
    countdown_->stop();
    if (copied_ && clipboard_holds_secret(*copied_)) {
        clear_clipboard();
    }
    copied_.reset();
}
