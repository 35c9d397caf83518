/*
 * Sets the application's desktop file name and builds one window icon from the embedded PNG files.
 */
#include "common/ui/program_identity.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QString>

void identify_program(std::string_view desktop_file_name, std::string_view icon_name) {
    QGuiApplication::setDesktopFileName(QString::fromUtf8(
        desktop_file_name.data(), static_cast<qsizetype>(desktop_file_name.size())));
    const QString name =
        QString::fromUtf8(icon_name.data(), static_cast<qsizetype>(icon_name.size()));
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        // Size 16 gives ":/icons/16x16/" and then the name; a size without a file is skipped, and
        // with none found the window icon stays untouched.
        const QString file = QStringLiteral(":/icons/%1x%1/%2.png").arg(size).arg(name);
        if (QFile::exists(file)) {
            icon.addFile(file, QSize(size, size));
        }
    }
    if (!icon.isNull()) {
        QApplication::setWindowIcon(icon);
    }
}
