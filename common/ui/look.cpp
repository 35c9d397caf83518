#include "common/ui/look.h"

namespace look {

QString standard_button_style() {
    // The size is given inside the border, which the style sheet draws within the button.
    const QString inner_width = QString::number(button_width - 2 * button_border);
    const QString inner_height = QString::number(button_height - 2 * button_border);
    const QString fill = QLatin1String(button_fill);
    const QString text = QLatin1String(button_text);
    const QString hover = QLatin1String(accent);
    return QStringLiteral("QPushButton {") +
           QStringLiteral(" background-color: %1; color: %2;").arg(fill, text) +
           QStringLiteral(" border: %1px solid %2; border-radius: %3px;")
               .arg(QString::number(button_border), QLatin1String(light_text),
                    QString::number(button_radius)) +
           QStringLiteral(" min-width: %1px; max-width: %1px; min-height: %2px; max-height: %2px;")
               .arg(inner_width, inner_height) +
           QStringLiteral(" padding: 0px; }") +
           QStringLiteral("QPushButton:hover { background-color: %1; }").arg(hover) +
           QStringLiteral("QPushButton:pressed { background-color: %1; border-color: %2; }")
               .arg(hover, text) +
           // Listed last, so that the focus mark shows also under the mouse and when pressed;
           // only the border's colour changes, never the button's size. Only for a focus that
           // came from the keyboard (see mark_keyboard_focus): a click leaves the light border.
           QStringLiteral("QPushButton[keyboard_focus=\"true\"] { border-color: %1; }")
               .arg(QLatin1String(focus_mark));
}

}  // namespace look
