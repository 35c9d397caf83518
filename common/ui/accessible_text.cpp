/*
 * Decodes both texts from UTF-8 and sets them entry by entry; each entry needs a non-null control.
 */
#include "common/ui/accessible_text.h"

#include <QString>
#include <QWidget>

void describe_controls(std::initializer_list<AccessibleText> texts) {
    for (const AccessibleText& text : texts) {
        text.control->setAccessibleName(QString::fromUtf8(text.name));
        text.control->setAccessibleDescription(QString::fromUtf8(text.description));
    }
}
