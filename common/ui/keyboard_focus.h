#pragma once

class QWidget;

// The dynamic property that is true while a widget holds a focus that came from the keyboard.
inline constexpr const char* keyboard_focus_property = "keyboard_focus";

// Style sheets know only :focus, which a mouse click gives too. This keeps
// keyboard_focus_property on `widget` true while its focus came from the keyboard (Tab,
// Backtab, a shortcut, a key pressed on it) and false after a mouse press or once the focus
// has gone, and re-polishes the widget on every change, so that a rule such as
// `QPushButton[keyboard_focus="true"]` marks the focus for keyboard users only. A focus that
// comes back with its window (or from a closed pop-up) is marked as it was when it left.
void mark_keyboard_focus(QWidget* widget);
