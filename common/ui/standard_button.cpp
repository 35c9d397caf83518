/*
 * Builds a push button with the shared style sheet and keyboard focus marking.
 */
#include "common/ui/standard_button.h"

#include <QPushButton>
#include <QString>

#include "common/ui/keyboard_focus.h"
#include "common/ui/look.h"

QPushButton* standard_button(const QString& text, QWidget* parent) {
    // With a null `parent`, the caller must delete the button.
    auto* button = new QPushButton(text, parent);
    button->setStyleSheet(look::standard_button_style());
    mark_keyboard_focus(button);
    return button;
}
