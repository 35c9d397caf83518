#pragma once

#include <QString>

// Colours and the main button style shared by both windows: the one place for them.

namespace look {

inline constexpr const char* accent = "#993cda";       // header text, hover
inline constexpr const char* button_fill = "#4158D0";  // buttons, checked boxes
inline constexpr const char* light_text = "#e7e7e7";   // light text and borders
inline constexpr const char* dark_fill = "#444444";    // fields and bar
inline constexpr const char* field_text = "#ffffff";
inline constexpr const char* button_text = "#ffffff";  // button text, pressed border
// The border of the button whose focus came from the keyboard: orange stands out against the blue
// fill and against light and dark window backgrounds alike.
inline constexpr const char* focus_mark = "#ffa500";

inline constexpr int button_width = 200;
inline constexpr int button_height = 28;
inline constexpr int button_radius = 6;
inline constexpr int button_border = 2;

// Style sheet for a QPushButton in the standard main-button look, made of the values above; the
// focus mark needs the button to be watched by mark_keyboard_focus.
QString standard_button_style();

}  // namespace look
