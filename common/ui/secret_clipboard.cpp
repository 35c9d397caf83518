#include "common/ui/secret_clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <utility>

std::vector<SecretMark> secret_clipboard_marks() {
    std::vector<SecretMark> marks{
        {QString::fromLatin1(password_manager_hint_type), QByteArray(password_manager_hint_value)}};
#ifdef _WIN32
    // Registered clipboard formats, reached through Qt's raw Windows format names.
    const auto windows_format = [](const char* name) {
        return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"")
            .arg(QString::fromLatin1(name));
    };
    const QByteArray dword_zero(4, '\0');
    marks.push_back(
        {windows_format("ExcludeClipboardContentFromMonitorProcessing"), QByteArray(1, '\0')});
    marks.push_back({windows_format("CanIncludeInClipboardHistory"), dword_zero});
    marks.push_back({windows_format("CanUploadToCloudClipboard"), dword_zero});
#endif
    return marks;
}

std::unique_ptr<QMimeData> secret_clipboard_data(const QString& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    for (const SecretMark& mark : secret_clipboard_marks()) {
        data->setData(mark.type, mark.data);
    }
    return data;
}

void copy_secret_to_clipboard(const QString& text) {
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(secret_clipboard_data(text).release(),
                                              QClipboard::Clipboard);
}

bool clipboard_holds_secret(const QString& text) {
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

void SecretClipboard::copy(const QString& text) {
    copy_secret_to_clipboard(text);
    copied_ = text;
    countdown_->start(forget_after, [this] { forget(); });
}

void SecretClipboard::forget() {
    countdown_->stop();
    if (copied_ && clipboard_holds_secret(*copied_)) {
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
    }
    copied_.reset();
}
