#include "common/ui/secret_clipboard.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

std::unique_ptr<QMimeData> secret_clipboard_data(const QString& text) {
    auto data = std::make_unique<QMimeData>();
    data->setText(text);
    data->setData(QString::fromLatin1(password_manager_hint_type),
                  QByteArray(password_manager_hint_value));
#ifdef _WIN32
    // A registered clipboard format whose mere presence keeps the content out of Windows'
    // clipboard history, cloud clipboard and clipboard monitors; its data is not read.
    data->setData(QStringLiteral("application/x-qt-windows-mime;value=\""
                                 "ExcludeClipboardContentFromMonitorProcessing\""),
                  QByteArray(1, '\0'));
#endif
    return data;
}

void copy_secret_to_clipboard(const QString& text) {
    // The clipboard takes ownership of the data.
    QGuiApplication::clipboard()->setMimeData(secret_clipboard_data(text).release(),
                                              QClipboard::Clipboard);
}
