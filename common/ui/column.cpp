/*
 * Builds a column in which the gaps are layout items of their own.
 */
#include "common/ui/column.h"

#include <QVBoxLayout>
#include <QWidget>

QVBoxLayout* make_column(QWidget* owner) {
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    return column;
}

void add_spaced(QVBoxLayout* column, QWidget* control, int above, int below) {
    // Zero adds no spacer: with 8 above and 0 below, the column gains two items, not three.
    if (above > 0) {
        column->addSpacing(above);
    }
    column->addWidget(control, 0, Qt::AlignHCenter);
    if (below > 0) {
        column->addSpacing(below);
    }
}
