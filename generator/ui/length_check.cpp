#include "generator/ui/length_check.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolTip>

#include "generator/core/parse_length.h"

LengthCheck::LengthCheck(QLineEdit& field, const QString& rule)
    : QObject(&field), field_(field), rule_(rule), note_(new QLabel(rule, &field)) {
    field_.setProperty(invalid_property, false);
    // Only the border's colour changes; its width, and with it the field's size, stay.
    field_.setStyleSheet(field_.styleSheet() +
                         QStringLiteral("QLineEdit[%1=\"true\"] { border: 2px solid %2; }")
                             .arg(QLatin1String(invalid_property), QLatin1String(invalid_border)));
    connect(&field_, &QLineEdit::textChanged, this, &LengthCheck::update_mark);

    // Looks like a tooltip, but shows and hides when told to, not after the tooltip delays.
    note_->setObjectName(QStringLiteral("length_note"));
    note_->setWindowFlags(Qt::ToolTip);
    note_->setPalette(QToolTip::palette());
    note_->setFont(QToolTip::font());
    note_->setForegroundRole(QPalette::ToolTipText);
    note_->setBackgroundRole(QPalette::ToolTipBase);
    note_->setAutoFillBackground(true);
    note_->setMargin(4);
    note_->setFrameStyle(QFrame::Box | QFrame::Plain);
    note_->setAttribute(Qt::WA_ShowWithoutActivating);
    note_->hide();
    field_.window()->installEventFilter(this);
}

LengthCheck::~LengthCheck() = default;

bool LengthCheck::valid() const {
    return parse_length(field_.text().toStdString()).has_value();
}

void LengthCheck::remind() {
    if (valid() || !field_.isVisible()) {
        return;
    }
    note_->adjustSize();
    note_->move(field_.mapToGlobal(QPoint(0, field_.height() + 2)));
    note_->show();
}

bool LengthCheck::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Hide:
        case QEvent::WindowDeactivate:
            // The note would float away from the field: it comes back with the next keystroke
            // or press.
            note_->hide();
            break;
        default:
            break;
    }
    return QObject::eventFilter(watched, event);
}

void LengthCheck::update_mark() {
    const bool invalid = !valid();
    if (field_.property(invalid_property).toBool() != invalid) {
        field_.setProperty(invalid_property, invalid);
        // A style sheet reads dynamic properties when the widget is polished.
        field_.style()->unpolish(&field_);
        field_.style()->polish(&field_);
        field_.update();
    }
    // Screen readers hear the rule with the field, and whether the length is refused.
    field_.setAccessibleDescription(
        invalid ? QStringLiteral("The length typed is refused. ") + rule_ : rule_);
    if (invalid) {
        remind();
    } else {
        note_->hide();
    }
}
