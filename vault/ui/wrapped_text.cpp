/*
 * Measuring and painting share one layout routine, so the height reported for a width matches the
 * lines drawn at it. Nothing is cached: a fresh layout is built from the stored text and the
 * current font for every measurement and paint.
 */
#include "vault/ui/wrapped_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>
#include <algorithm>
#include <cmath>

WrappedText::WrappedText(const QString& text, int max_width, QWidget* parent)
    : QWidget(parent), text_(text), max_width_(max_width) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

qreal WrappedText::lay_out(QTextLayout& layout, int width) const {
    // The text's own line feeds break lines; a line feed in a QTextLayout must be U+2028.
    QString text = text_;
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    layout.setText(text);
    layout.setFont(font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal leading = QFontMetricsF(font()).leading();
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        height += leading;
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

int WrappedText::heightForWidth(int width) const {
    QTextLayout layout;
    return static_cast<int>(std::ceil(lay_out(layout, width)));
}

QSize WrappedText::sizeHint() const {
    // As wide as the longest line needs, up to the limit.
    QTextLayout layout;
    lay_out(layout, max_width_);
    // Rounding up plus one spare pixel keeps the longest line from wrapping again: 120.3 gives
    // 122, unless the limit is smaller. The height is then measured anew for that width.
    const int width = std::min(max_width_, static_cast<int>(std::ceil(layout.maximumWidth())) + 1);
    return {width, heightForWidth(width)};
}

QSize WrappedText::minimumSizeHint() const {
    return sizeHint();
}

void WrappedText::paintEvent(QPaintEvent*) {
    QTextLayout layout;
    lay_out(layout, width());
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    layout.draw(&painter, QPointF(0, 0));
}
