/*
 * Builds the dark look from three layers that apply_dark_theme installs on the application: a
 * proxy style over Fusion, a palette and a style sheet. The style sheet decides the look of
 * frames, fields, buttons and tool tips. What it has no rule for falls through to the style and
 * the palette, and the check box indicator is one such part, so DarkStyle paints it by hand. The
 * colours come from dark_theme and look, so a change there reaches the layers together.
 */
#include "generator/ui/dark_theme.h"

#include <QApplication>
#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>

#include "common/ui/look.h"

namespace {

// Fusion, with bullets in password fields and check boxes drawn as rounded boxes: a light border
// when clear, filled blue with a light check mark when set, and the accent colour under the mouse.
class DarkStyle : public QProxyStyle {
  public:
    // The proxy takes ownership of the Fusion style it wraps.
    DarkStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    // Layouts reserve this size for the indicator, and drawPrimitive paints into the rectangle it
    // is handed, so both follow check_box_size. Any other metric stays Fusion's.
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        if (metric == PM_IndicatorWidth || metric == PM_IndicatorHeight) {
            return dark_theme::check_box_size;
        }
        if (metric == PM_CheckBoxLabelSpacing) {
            return 8;
        }
        return QProxyStyle::pixelMetric(metric, option, widget);
    }

    // The mask of password fields is the bullet U+2022. A line edit reads this hint when it
    // is polished; the style-sheet property for it is ignored under an application style sheet.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* result) const override {
        if (hint == SH_LineEdit_PasswordCharacter) {
            return 0x2022;
        }
        return QProxyStyle::styleHint(hint, option, widget, result);
    }

    // Only the check box indicator is painted here; everything else goes on to Fusion. The colours
    // depend on the checked, hovered and enabled flags of the option alone, so the style keeps no
    // state between calls.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element != PE_IndicatorCheckBox) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const bool checked = (option->state & State_On) != 0;
        const bool hovered = (option->state & State_MouseOver) != 0;
        const bool enabled = (option->state & State_Enabled) != 0;
        const QColor accent(look::accent);
        const QColor fill(look::button_fill);
        const QColor border(look::light_text);
        constexpr qreal pen_width = 2.0;

        // Pen, brush and render hint are all changed below, and the painter belongs to the caller,
        // so each path from here must reach the restore at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        // A stroke is centred on its outline, so the box is drawn half a pen width inside the
        // rectangle and nothing is clipped. For a 22 pixel indicator the outline runs from 1 to
        // 21, and the 2 pixel pen covers 0 to 22.
        const QRectF box =
            QRectF(option->rect)
                .adjusted(pen_width / 2, pen_width / 2, -pen_width / 2, -pen_width / 2);
        if (checked) {
            // A disabled box can still lie under the mouse, so hovering counts only together with
            // enabled; otherwise the box would look clickable.
            const QColor colour = hovered && enabled ? accent : fill;
            painter->setPen(QPen(colour, pen_width));
            painter->setBrush(colour);
            painter->drawRoundedRect(box, dark_theme::check_box_radius,
                                     dark_theme::check_box_radius);
            QPainterPath mark;
            // The mark's three corners are fractions of the box, so it scales with the indicator.
            // In a box of 20 pixels starting at 1 they are (6, 11.4), (9.6, 15) and (16.2, 7.4):
            // down to the low point, then up to the right.
            mark.moveTo(box.left() + box.width() * 0.25, box.top() + box.height() * 0.52);
            mark.lineTo(box.left() + box.width() * 0.43, box.top() + box.height() * 0.70);
            mark.lineTo(box.left() + box.width() * 0.76, box.top() + box.height() * 0.32);
            painter->setPen(
                QPen(QColor(dark_theme::text), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // Without this the brush of the box would still be set, and drawPath would also fill
            // the area enclosed by the open mark.
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(mark);
        } else {
            // The clear box has no fill, so the background behind it shows through.
            painter->setPen(QPen(hovered && enabled ? accent : border, pen_width));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(box, dark_theme::check_box_radius,
                                     dark_theme::check_box_radius);
        }
        painter->restore();
    }
};

// Colours for what is painted from the palette rather than by a style sheet rule. Roles not named
// here keep the values of a default QPalette.
QPalette dark_palette() {
    const QColor window(dark_theme::window);
    const QColor text(dark_theme::text);
    const QColor field(dark_theme::field);
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, field);
    palette.setColor(QPalette::AlternateBase, QColor(dark_theme::frame));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::PlaceholderText, QColor(0x9e, 0xa3, 0xa8));
    palette.setColor(QPalette::Button, QColor(look::button_fill));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, QColor(look::field_text));
    palette.setColor(QPalette::Highlight, QColor(look::button_fill));
    palette.setColor(QPalette::HighlightedText, QColor(look::field_text));
    palette.setColor(QPalette::ToolTipBase, QColor(dark_theme::frame));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::Link, QColor(look::accent));
    // A colour set without a group applies to the active, inactive and disabled groups alike, so
    // these grey overrides must come after the general ones or they would be overwritten.
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    return palette;
}

// Plain frames (not labels, which derive from QFrame) are dark panels; fields, buttons and
// tool tips follow the theme unless a control sets its own look.
QString dark_style_sheet() {
    // The numbered markers are filled by a single arg call in the order of its arguments, and one
    // may be used several times: %1 is both the frame and the tool tip background. A new colour
    // therefore goes at the end as %8, or the existing numbers shift. QCheckBox gets no indicator
    // rule, because that would take the drawing away from DarkStyle.
    return QStringLiteral(
               ".QFrame { background-color: %1; border-radius: 6px; }"
               "QLineEdit { background-color: %2; color: %3; border: 2px solid %4;"
               " border-radius: 6px; padding: 1px 4px; selection-background-color: %5; }"
               "QPushButton { background-color: %5; color: %3; border: none;"
               " border-radius: 6px; padding: 5px 18px; }"
               "QPushButton:hover { background-color: %6; }"
               "QCheckBox { color: %7; background: transparent; }"
               "QToolTip { background-color: %1; color: %3; border: 1px solid %4; }")
        .arg(QLatin1String(dark_theme::frame), QLatin1String(dark_theme::field),
             QLatin1String(dark_theme::text), QLatin1String(dark_theme::field_border),
             QLatin1String(look::button_fill), QLatin1String(dark_theme::default_button_hover),
             QLatin1String(look::light_text));
}

}  // namespace

// The application takes ownership of the style. The style goes in first, so the palette set here
// is laid over it and not the other way round, and the style sheet then works on top of both.
void apply_dark_theme(QApplication& app) {
    app.setStyle(new DarkStyle);
    app.setPalette(dark_palette());
    app.setStyleSheet(dark_style_sheet());
}
