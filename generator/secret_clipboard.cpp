#include "secret_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

QMimeData* secret_mime_data(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QString::fromLatin1(password_manager_hint_type),
                  QByteArray(password_manager_hint_secret));
#ifdef Q_OS_WIN
    // The registered clipboard format Windows' clipboard history and cloud sync skip.
    data->setData(QStringLiteral("application/x-qt-windows-mime;value=\""
                                 "ExcludeClipboardContentFromMonitorProcessing\""),
                  QByteArray(1, '\0'));
#endif
    return data;
}

void copy_secret_to_clipboard(const QString& text) {
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(secret_mime_data(text), QClipboard::Clipboard);
}
