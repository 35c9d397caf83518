#pragma once

class QWidget;

// Opens a further "Code of Conduct Disclaimer" window belonging to `owner` (a top-level window
// of its own, 400 by 300, deleted when closed) and gives it. Object name "disclaimer_window".
QWidget* open_disclaimer_window(QWidget* owner);
