#pragma once

class QPushButton;
class QString;
class QWidget;

// A main button of either window: `text` in the standard button look, owned by `parent`.
QPushButton* standard_button(const QString& text, QWidget* parent);
