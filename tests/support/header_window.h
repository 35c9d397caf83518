#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <string>

// A PNG of the given size in one colour, as a logo host would serve it.
inline std::string png_of_size(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(65, 88, 208));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// A window built the way both programs build theirs: one column, no spacing of its own,
// with a first control already in it.
struct HeaderWindow {
    QWidget widget;
    QVBoxLayout* column = new QVBoxLayout(&widget);
    QPushButton* first = new QPushButton(QStringLiteral("First control"));

    HeaderWindow() {
        widget.resize(400, 580);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(first, 0, Qt::AlignHCenter);
        column->addStretch(1);
    }
};
