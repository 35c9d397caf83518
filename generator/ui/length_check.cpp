#include "generator/ui/length_check.h"

#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <algorithm>

#include "generator/core/parse_length.h"

namespace {

constexpr int note_gap = 8;  // between the field and the note, and the note and the edge

}  // namespace

LengthCheck::LengthCheck(QLineEdit& field, const QString& rule)
    : QObject(&field), field_(field), rule_(rule), note_(new QLabel(rule, field.parentWidget())) {
    field_.setProperty(invalid_property, false);
    // Only the border's colour changes; its width, and with it the field's size, stay.
    field_.setStyleSheet(field_.styleSheet() +
                         QStringLiteral("QLineEdit[%1=\"true\"] { border: 2px solid %2; }")
                             .arg(QLatin1String(invalid_property), QLatin1String(invalid_border)));
    connect(&field_, &QLineEdit::textChanged, this, &LengthCheck::update_mark);

    // A plain line of text in the empty room to the right of the field, outside any layout:
    // it moves nothing when it comes and goes, and covers nothing.
    note_->setObjectName(QStringLiteral("length_note"));
    note_->setStyleSheet(
        QStringLiteral("QLabel { color: %1; }").arg(QLatin1String(invalid_border)));
    note_->setAttribute(Qt::WA_TransparentForMouseEvents);
    note_->hide();
}

LengthCheck::~LengthCheck() = default;

bool LengthCheck::valid() const {
    return parse_length(field_.text().toStdString()).has_value();
}

void LengthCheck::remind() {
    if (valid() || !field_.isVisible()) {
        return;
    }
    // Beside the field, as tall as it, cut to the room left before the parent's edge.
    const QRect at = field_.geometry();
    const int left = at.right() + 1 + note_gap;
    const int room = std::max(0, note_->parentWidget()->width() - note_gap - left);
    note_->setText(note_->fontMetrics().elidedText(rule_, Qt::ElideRight, room));
    note_->setGeometry(left, at.top(), std::min(room, note_->sizeHint().width()), at.height());
    note_->show();
    note_->raise();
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
