#pragma once

class QVBoxLayout;
class QWidget;

// Both programs stack a window's controls in one column, each centred, with a space in pixels
// above and below it. The column has no margins and no spacing of its own, so the spaces are
// exactly the ones its controls ask for.
QVBoxLayout* make_column(QWidget* owner);

// Appends `control` to `column`, centred, with `above` and `below` pixels of space around it;
// the spaces of two neighbours add up.
void add_spaced(QVBoxLayout* column, QWidget* control, int above, int below);

// The same space above and below.
inline void add_spaced(QVBoxLayout* column, QWidget* control, int spacing) {
    add_spaced(column, control, spacing, spacing);
}
