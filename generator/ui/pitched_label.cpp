#include "generator/ui/pitched_label.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Arial's line spacing (ascent, descent and gap: 2355 of its 2048 units) per pixel of size.
constexpr double arial_pitch_per_pixel = 2355.0 / 2048.0;

}  // namespace

PitchedLabel::PitchedLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

int PitchedLabel::line_pitch() const {
    const int face_pitch = fontMetrics().lineSpacing();
    const int pixel_size = font().pixelSize();
    if (pixel_size <= 0) {
        return face_pitch;
    }
    return std::min(face_pitch, int(std::ceil(pixel_size * arial_pitch_per_pixel)));
}

bool PitchedLabel::tightened() const {
    return line_pitch() < fontMetrics().lineSpacing();
}

QSize PitchedLabel::sizeHint() const {
    QSize hint = QLabel::sizeHint();
    if (tightened()) {
        const int lines = int(text().count(QLatin1Char('\n'))) + 1;
        hint.setHeight(lines * line_pitch() + 2 * margin());
    }
    return hint;
}

QSize PitchedLabel::minimumSizeHint() const {
    if (!tightened()) {
        return QLabel::minimumSizeHint();
    }
    return sizeHint();
}

void PitchedLabel::paintEvent(QPaintEvent* event) {
    if (!tightened()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(foregroundRole()));
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    const int pitch = line_pitch();
    const int horizontal = int(alignment() & Qt::AlignHorizontal_Mask);
    const QStringList lines = text().split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Each line centred on its own pitch; a taller face's empty room above and below its
        // letters may reach into the neighbours' without touching their letters.
        const QRect line(area.left(), area.top() + int(i) * pitch, area.width(), pitch);
        painter.drawText(line, horizontal | Qt::AlignVCenter | Qt::TextDontClip, lines[i]);
    }
}
